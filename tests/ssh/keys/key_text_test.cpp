// The text layer under the key and known-hosts files: base64 both ways, the field and line
// reader over a file handle, and armoured bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "ssh/crypto/ssh_limits.h"
#include "ssh/keys/armour_reader.h"
#include "ssh/keys/base64.h"
#include "tests/common/temp_device_root.h"

namespace {

TEST(Base64, EncodesRfc4648VectorsAndRefusesWhatDoesNotFit) {
    // RFC 4648 §10.
    const struct {
        const char* bytes;
        const char* text;
    } kVectors[] = {{"", ""},
                    {"f", "Zg=="},
                    {"fo", "Zm8="},
                    {"foo", "Zm9v"},
                    {"foob", "Zm9vYg=="},
                    {"fooba", "Zm9vYmE="},
                    {"foobar", "Zm9vYmFy"}};
    for (const auto& v : kVectors) {
        char out[16];
        const int32_t n = int32_t(std::strlen(v.bytes));
        EXPECT_EQ(EncodeBase64(out, sizeof out, reinterpret_cast<const BYTE*>(v.bytes), n),
                  int32_t(std::strlen(v.text)));
        EXPECT_STREQ(out, v.text);

        // And back, in place.
        BYTE in[16];
        std::memcpy(in, v.text, std::strlen(v.text));
        Base64DecodeState state;
        ASSERT_EQ(DecodeBase64InPlace(in, int32_t(std::strlen(v.text)), state), n) << v.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(in), size_t(n)), v.bytes);
    }
    char exact[9];
    EXPECT_EQ(EncodeBase64(exact, 9, reinterpret_cast<const BYTE*>("foobar"), 6), 8);
    char small[8] = "unused";
    EXPECT_EQ(EncodeBase64(small, 8, reinterpret_cast<const BYTE*>("foobar"), 6), -1);  // no room for the NUL
    EXPECT_STREQ(small, "unused");
}

TEST(Base64, DecodesLineByLineSkippingPunctuationAndStopsAtControlBytes) {
    // A body split in the middle of a group continues with the carried state.
    std::string first = "Zm9v", second = "Ym", third = "Fy";
    Base64DecodeState state;
    std::string out;
    for (std::string* line : {&first, &second, &third}) {
        BYTE* b = reinterpret_cast<BYTE*>(line->data());
        const int32_t n = DecodeBase64InPlace(b, int32_t(line->size()), state);
        out.append(reinterpret_cast<char*>(b), size_t(n));
    }
    EXPECT_EQ(out, "foobar");

    // '=' and the punctuation between letters and digits are skipped; a blank ends the text.
    std::string mixed = "Zm=9v[Ym]Fy Zm9v";
    Base64DecodeState fresh;
    const int32_t n =
        DecodeBase64InPlace(reinterpret_cast<BYTE*>(mixed.data()), int32_t(mixed.size()), fresh);
    EXPECT_EQ(mixed.substr(0, size_t(n)), "foobar");
}

class KeyTextReader : public TempDeviceRoot {
  protected:
    HANDLE Open(const std::string& bytes) {
        WriteHostFile("\\t.txt", bytes);
        return CreateFileW(u"\\t.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    // Every token of the file, joined by '|'.
    static std::string Tokens(HANDLE file, bool wholeLine) {
        IDvByteBuffer buffer;
        std::string out;
        int32_t length;
        while (const BYTE* data = ReadFileToken(file, buffer, 0, &length, wholeLine)) {
            if (!out.empty()) out += '|';
            out.append(reinterpret_cast<const char*>(data), size_t(length));
        }
        return out;
    }
};

TEST_F(KeyTextReader, SplitsFieldsAndLinesAtControlBytes) {
    const std::string text = "\r\n  srv\tssh-rsa  AAAA\r\n\n[srv]:2222 x\x01y\nlast";
    HANDLE file = Open(text);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Tokens(file, false), "srv|ssh-rsa|AAAA|[srv]:2222|x|y|last");
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    // In whole-line mode only blanks belong to the text.
    EXPECT_EQ(Tokens(file, true), "srv|ssh-rsa  AAAA|[srv]:2222 x|y|last");
    CloseHandle(file);

    // Lines of fields end only at CR or LF.
    file = Open(text);
    IDvByteBuffer buffer;
    int32_t length;
    std::string lines;
    while (const BYTE* data = ReadFileLine(file, buffer, &length, nullptr))
        lines += std::string(reinterpret_cast<const char*>(data), size_t(length)) + "|";
    EXPECT_EQ(lines, "srv\tssh-rsa  AAAA|[srv]:2222 x\x01y|last|");
}

TEST_F(KeyTextReader, LeavesThePositionBehindEachTokenAndCutsOverlongOnes) {
    // Tokens across the reader's chunks, one longer than the limit.
    std::string text =
        "a\n" + std::string(700, 'b') + "\n" + std::string(size_t(kMaxFileTokenBytes) + 100, 'c') + " d\n";
    HANDLE file = Open(text);
    IDvByteBuffer buffer;
    int32_t length = 0;
    ASSERT_NE(ReadFileToken(file, buffer, 0, &length, true), nullptr);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 2u);
    // Written behind what is already in the buffer.
    ASSERT_NE(ReadFileToken(file, buffer, 1, &length, true), nullptr);
    EXPECT_EQ(length, 700);
    EXPECT_EQ(buffer.data[0], 'a');
    EXPECT_EQ(buffer.data[700], 'b');
    ASSERT_NE(ReadFileToken(file, buffer, 0, &length, false), nullptr);
    EXPECT_EQ(length, kMaxFileTokenBytes);
    ASSERT_NE(ReadFileToken(file, buffer, 0, &length, false), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), size_t(length)), "d");
    EXPECT_EQ(ReadFileToken(file, buffer, 0, &length, false), nullptr);
    CloseHandle(file);
}

TEST_F(KeyTextReader, ReadsHeadersAndTheArmouredBody) {
    HANDLE file = Open(
        "Comment: \"a long \\\n"
        "comment: continued\"\n"
        "x-other: 1\n"
        "Zm9v\n"
        "YmFy\r\n"
        "IQ==\n"
        "---- END ----\n"
        "Zm9v\n");
    IDvByteBuffer buffer;
    std::string seen;
    auto onHeader = [](const BYTE* line, int32_t length, void* context) {
        *static_cast<std::string*>(context) += std::string(reinterpret_cast<const char*>(line), 2) + ";";
        return length > 0;
    };
    const int32_t first = ReadArmourHeaders(file, buffer, onHeader, &seen);
    EXPECT_EQ(seen, "Co;x-;");  // the continuation line is no header of its own
    ASSERT_EQ(first, 4);
    const int32_t n = ReadArmouredBody(file, buffer, first);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), size_t(n)), "foobar!");
    CloseHandle(file);

    // Headers up to the end of the file: no body.
    file = Open("a: b\nc: d\\\n");
    EXPECT_EQ(ReadArmourHeaders(file, buffer, nullptr, nullptr), -1);
    CloseHandle(file);
}

}  // namespace
