#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/file_utils.h"
#include "platform/files.h"
#include "tests/common/temp_device_root.h"

namespace {

using TextFiles = TempDeviceRoot;

struct ByteLine {
    std::string text;
    int final;
    bool operator==(const ByteLine&) const = default;
};

struct WideLine {
    std::u16string text;
    int ended;
    bool operator==(const WideLine&) const = default;
};

struct Collected {
    std::vector<ByteLine> bytes;
    std::vector<WideLine> wide;
    size_t stopAfter = SIZE_MAX;
};

int CollectBytes(const char* line, int count, int final, void* context) {
    auto* c = static_cast<Collected*>(context);
    c->bytes.push_back({std::string(line, size_t(count)), final});
    return c->bytes.size() < c->stopAfter;
}

int CollectWide(LPCWSTR line, int count, int ended, void* context) {
    auto* c = static_cast<Collected*>(context);
    c->wide.push_back({std::u16string(line, size_t(count)), ended});
    return c->wide.size() < c->stopAfter;
}

std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

TEST_F(TextFiles, ForEachFileLineSkipsBlankStarts) {
    WriteHostFile("\\kh", "host1 key\r\n\r\n   \tindented\nlast");
    Collected c;
    EXPECT_EQ(ForEachFileLine(u"\\kh", CollectBytes, &c), 1);
    EXPECT_EQ(c.bytes, (std::vector<ByteLine>{{"host1 key", 0}, {"indented", 0}, {"last", 1}}));
}

TEST_F(TextFiles, ForEachFileLineAcrossBlocks) {
    // A CR LF pair split by the 1024-byte block edge gives no empty line, and a line that
    // crosses the edge arrives whole.
    const std::string first(1023, 'a');
    const std::string second(1500, 'b');
    WriteHostFile("\\kh", first + "\r\n" + second + "\n\n");
    Collected c;
    EXPECT_EQ(ForEachFileLine(u"\\kh", CollectBytes, &c), 1);
    EXPECT_EQ(c.bytes, (std::vector<ByteLine>{{first, 0}, {second, 0}}));

    Collected stopped;
    stopped.stopAfter = 1;
    EXPECT_EQ(ForEachFileLine(u"\\kh", CollectBytes, &stopped), 1);
    EXPECT_EQ(stopped.bytes.size(), 1u);
    EXPECT_EQ(ForEachFileLine(u"\\missing", CollectBytes, &stopped), 0);
}

TEST_F(TextFiles, LoadTextFileEncodingsGiveTheSameLines) {
    const std::u16string text = u"caf\u00e9\r\n\r\nline \u4e00\rlast";
    const std::vector<WideLine> expected = {{u"caf\u00e9", 1}, {u"", 1}, {u"line \u4e00", 1}, {u"last", 0}};
    WriteHostFile("\\le.txt", Utf16(text, false));
    WriteHostFile("\\be.txt", Utf16(text, true));
    WriteHostFile("\\u8.txt", "caf\xC3\xA9\r\n\nline \xE4\xB8\x80\rlast");
    for (const char16_t* path : {u"\\le.txt", u"\\be.txt", u"\\u8.txt"}) {
        Collected c;
        EXPECT_EQ(LoadTextFile(path, CollectWide, &c), 1);
        EXPECT_EQ(c.wide, expected) << std::string(path + 1, path + 7);
    }
}

TEST_F(TextFiles, LoadTextFileEdges) {
    WriteHostFile("\\empty.txt", "");
    Collected c;
    EXPECT_EQ(LoadTextFile(u"\\empty.txt", CollectWide, &c), 1);
    EXPECT_TRUE(c.wide.empty());
    EXPECT_EQ(LoadTextFile(u"\\missing.txt", CollectWide, &c), 0);

    // A UTF-8 mark is not special: it reaches the first line as U+FEFF.
    WriteHostFile("\\bom.txt", "\xEF\xBB\xBFx\n");
    EXPECT_EQ(LoadTextFile(u"\\bom.txt", CollectWide, &c), 1);
    EXPECT_EQ(c.wide, (std::vector<WideLine>{{u"\uFEFFx", 1}}));

    // Callback stop gives 0.
    WriteHostFile("\\two.txt", "a\nb\n");
    Collected stopped;
    stopped.stopAfter = 1;
    EXPECT_EQ(LoadTextFile(u"\\two.txt", CollectWide, &stopped), 0);
    EXPECT_EQ(stopped.wide.size(), 1u);
}

TEST_F(TextFiles, LinesSplitAcrossBlocks) {
    // UTF-16 blocks are 1020 bytes (510 units); UTF-8 blocks 1024 bytes. Put a CR LF pair and
    // a multi-byte character on each edge.
    std::u16string text(509, u'x');
    text += u"\r\n" + std::u16string(600, u'y') + u"\r\n";
    WriteHostFile("\\le.txt", Utf16(text, false));
    Collected c;
    EXPECT_EQ(LoadTextFile(u"\\le.txt", CollectWide, &c), 1);
    EXPECT_EQ(c.wide,
              (std::vector<WideLine>{{std::u16string(509, u'x'), 1}, {std::u16string(600, u'y'), 1}}));

    // The two bytes of "\u00e9" straddle the first UTF-8 block edge.
    const std::string utf8 = std::string(1023, 'a') + "\xC3\xA9\r\n\xC3\xA9";
    WriteHostFile("\\u8.txt", utf8);
    Collected d;
    EXPECT_EQ(LoadTextFile(u"\\u8.txt", CollectWide, &d), 1);
    EXPECT_EQ(d.wide, (std::vector<WideLine>{{std::u16string(1023, u'a') + u"\u00e9", 1}, {u"\u00e9", 0}}));
}

TEST_F(TextFiles, OverlongLinesAreCut) {
    // A file without line ends is read in bounded memory: the line keeps its first 1 MiB.
    WriteHostFile("\\long", std::string(3 << 20, 'z') + "\nnext");
    Collected c;
    EXPECT_EQ(ForEachFileLine(u"\\long", CollectBytes, &c), 1);
    ASSERT_EQ(c.bytes.size(), 2u);
    EXPECT_EQ(c.bytes[0].text.size(), size_t(1) << 20);
    EXPECT_EQ(c.bytes[1], (ByteLine{"next", 1}));
}

TEST(Utf16Units, FindUtf16Unit) {
    const BYTE bytes[] = {0x0A, 0x00, 0x00, 0x0A, 0x0D, 0x00};
    EXPECT_EQ(FindUtf16Unit(bytes, 6, 0x000A, FALSE), bytes);
    EXPECT_EQ(FindUtf16Unit(bytes, 6, 0x000A, TRUE), bytes + 2);
    EXPECT_EQ(FindUtf16Unit(bytes, 6, 0x0D00, TRUE), bytes + 4);
    EXPECT_EQ(FindUtf16Unit(bytes + 1, 5, 0x0A00, FALSE), nullptr);  // 00 0A lies at an odd offset there
    EXPECT_EQ(FindUtf16Unit(bytes, 5, 0x000D, FALSE), nullptr);      // the last unit is cut off
}

}  // namespace
