/*
 * Builds small bitmap files in memory and checks which ones the decoder accepts and which
 * 0xAARRGGBB pixels it yields, top row first. U16, U32 and Bmp assemble the headers, table and
 * rows, and Decode hands the bytes over. Damaged inputs come from patching kRgb24 or from giving
 * Bmp values that contradict each other. The last test goes through SHLoadImageFile and
 * SHLoadImageResource and checks bitmap sizes and error codes.
 */
#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/shell/bmp_decoder.h"
#include "tests/platform/files_fixture.h"

namespace {

using Bytes = std::string;

// Least significant byte first: 40 becomes 28 00 00 00 in hex. The braces pick the list
// constructor, which keeps zero bytes.
Bytes U32(uint32_t v) {
    return Bytes{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
Bytes U16(uint16_t v) {
    return Bytes{char(v), char(v >> 8)};
}

// A bitmap file: headers, then `table` (palette or masks), then the rows as given.
Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& table,
          const Bytes& rows, uint32_t colorsUsed = 0) {
    // The fields add up to the 40 bytes announced in the first one. A negative height passes
    // through as two's complement, so -2 is stored as 0xFFFFFFFE.
    Bytes info = U32(40) + U32(uint32_t(width)) + U32(uint32_t(height)) + U16(1) + U16(bits) +
                 U32(compression) + U32(uint32_t(rows.size())) + U32(2835) + U32(2835) + U32(colorsUsed) +
                 U32(0);
    // The file header takes 14 bytes, so rows start at 54 without a table and at 66 behind three
    // 4-byte masks.
    uint32_t offset = uint32_t(14 + info.size() + table.size());
    return "BM" + U32(uint32_t(offset + rows.size())) + U32(0) + U32(offset) + info + table + rows;
}

bool Decode(const Bytes& bytes, platform::Image& image) {
    return platform::shell::DecodeBmp(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), image);
}

// 2 x 2, bottom-up 24-bit rows padded to 8 bytes: bottom row blue, green; top row red, white.
const Bytes kRgb24 =
    Bmp(2, 2, 24, 0, "", Bytes("\xFF\x00\x00\x00\xFF\x00\0\0", 8) + Bytes("\x00\x00\xFF\xFF\xFF\xFF\0\0", 8));
// Files store blue, green, red: the bytes FF 00 00 are blue, here 0xFF0000FF with full alpha.
const std::vector<uint32_t> kTopRedWhiteBottomBlueGreen = {0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00};

TEST(ShellBmp, DecodesEveryDepthItReads) {
    // Entry 0 is black and entry 1 white, four bytes each.
    Bytes palette = Bytes("\x00\x00\x00\x00", 4) + Bytes("\xFF\xFF\xFF\x00", 4);
    Bytes masks565 = U32(0xF800) + U32(0x07E0) + U32(0x001F);
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<uint32_t> pixels;
    };
    // Leftmost pixels sit in the high bits: 0xA0 is 1010 0000, so three 1-bit pixels read white,
    // black, white, and 0x1F gives indexes 1 and 15. The 5-5-5 bytes 00 7C form 0x7C00, all red
    // bits set. The 32-bit bytes 10 20 30 are blue, green, red, hence 0xFF302010. A mask covering
    // all 32 bits must still scale down to one 8-bit channel.
    for (const Case& c : {
             Case{"24-bit bottom-up", kRgb24, kTopRedWhiteBottomBlueGreen},
             Case{"24-bit top-down",
                  Bmp(2, -2, 24, 0, "",
                      Bytes("\x00\x00\xFF\xFF\xFF\xFF\0\0", 8) + Bytes("\xFF\x00\x00\x00\xFF\x00\0\0", 8)),
                  kTopRedWhiteBottomBlueGreen},
             Case{"1-bit",
                  Bmp(3, 1, 1, 0, palette, Bytes("\xA0\0\0\0", 4)),
                  {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
             Case{"4-bit, short palette",
                  Bmp(2, 1, 4, 0, palette, Bytes("\x1F\0\0\0", 4), 2),
                  {0xFFFFFFFF, 0xFF000000}},  // index 15 is beyond the table: black
             Case{"8-bit", Bmp(1, 1, 8, 0, palette, Bytes("\x01\0\0\0", 4), 2), {0xFFFFFFFF}},
             Case{"16-bit 5-5-5", Bmp(1, 1, 16, 0, "", Bytes("\x00\x7C\0\0", 4)), {0xFFFF0000}},
             Case{"16-bit 5-6-5 masks", Bmp(1, 1, 16, 3, masks565, Bytes("\xE0\x07\0\0", 4)), {0xFF00FF00}},
             Case{"32-bit, alpha ignored", Bmp(1, 1, 32, 0, "", Bytes("\x10\x20\x30\x00", 4)), {0xFF302010}},
             Case{"32-bit, a 32-bit mask",
                  Bmp(1, 1, 32, 3, U32(0xFFFFFFFF) + U32(0) + U32(0), Bytes("\xFF\xFF\xFF\xFF", 4)),
                  {0xFFFF0000}},
         }) {
        SCOPED_TRACE(c.name);
        platform::Image image;
        ASSERT_TRUE(Decode(c.bytes, image));
        EXPECT_EQ(image.width * image.height, int(c.pixels.size()));
        EXPECT_EQ(image.pixels, c.pixels);
    }
}

TEST(ShellBmp, RefusesDamagedAndHostileHeaders) {
    Bytes palette(8, '\0');
    Bytes pixelOffsetBeyond = kRgb24;
    // Byte 10 holds the pixel offset. Adding the 16 row bytes to 0xFFFFFFF0 gives exactly 2^32,
    // which wraps to 0 in 32-bit arithmetic and would pass a careless bounds check.
    pixelOffsetBeyond.replace(10, 4, U32(0xFFFFFFF0u));
    Bytes hugeHeader = kRgb24;
    hugeHeader.replace(14, 4, U32(0x7FFFFFFF));
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Rows aim at one reason each. The 5000-pixel row has its full 15000 bytes, so only the width
    // can be refused; INT32_MIN has no positive counterpart in 32 bits; three colours exceed the
    // two that 1-bit pixels can index.
    for (const Case& c : {
             Case{"pixel offset beyond the data", pixelOffsetBeyond},
             Case{"header length beyond the data", hugeHeader},
             Case{"too wide", Bmp(5000, 1, 24, 0, "", Bytes(15000, '\0'))},
             Case{"rows missing", Bmp(1000, 1000, 24, 0, "", Bytes(16, '\0'))},
             Case{"zero width", Bmp(0, 1, 24, 0, "", "")},
             Case{"most negative height", Bmp(1, INT32_MIN, 24, 0, "", Bytes(4, '\0'))},
             Case{"palette larger than the depth", Bmp(1, 1, 1, 0, palette, Bytes(4, '\0'), 3)},
             Case{"palette beyond the data", Bmp(1, 1, 8, 0, palette, "", 200)},
             Case{"run-length compressed", Bmp(1, 1, 8, 1, palette, Bytes(4, '\0'), 2)},
             Case{"bit fields on 24 bits", Bmp(1, 1, 24, 3, Bytes(12, '\0'), Bytes(4, '\0'))},
             Case{"2 bits", Bmp(1, 1, 2, 0, palette, Bytes(4, '\0'), 2)},
         }) {
        SCOPED_TRACE(c.name);
        platform::Image image;
        EXPECT_FALSE(Decode(c.bytes, image));
        EXPECT_TRUE(image.pixels.empty());
    }
    platform::Image image;
    // Cuts the 70-byte file at each length from 0 to 69, so headers and rows ending early must
    // both be refused.
    for (size_t n = 0; n < kRgb24.size(); ++n) EXPECT_FALSE(Decode(kRgb24.substr(0, n), image)) << n;
}

class ShellImageTest : public DeviceRootTest {};

TEST_F(ShellImageTest, LoadsFilesAndGifResourcesAsBitmaps) {
    WriteHost(Host("My Documents/p.bmp"), kRgb24);
    // Only the signature, with no size or image behind it, so the file is found but cannot be
    // decoded.
    WriteHost(Host("My Documents/bad.gif"), "GIF89a");
    platform::Image gif;
    // Decoding the resource directly supplies the expected size, so the test need not state it.
    ASSERT_TRUE(platform::LoadResourceImage(nullptr, MAKEINTRESOURCEW(2050), RT_GIF, gif));
    struct Case {
        HBITMAP bitmap;
        int width, height;
    };
    // Both bitmaps are made while the list is built; each pass then deletes its own.
    for (Case c : {Case{SHLoadImageFile(u"\\My Documents\\p.bmp"), 2, 2},
                   Case{SHLoadImageResource(GetModuleHandleW(nullptr), 2050), gif.width, gif.height}}) {
        ASSERT_NE(c.bitmap, nullptr);
        BITMAP info{};
        ASSERT_NE(GetObjectW(c.bitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        DeleteObject(c.bitmap);
    }
    EXPECT_EQ(SHLoadImageFile(u"\\My Documents\\bad.gif"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(SHLoadImageFile(u"\\My Documents\\none.gif"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHLoadImageResource(GetModuleHandleW(nullptr), 9999), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

}  // namespace
