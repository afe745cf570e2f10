/*
 * Checks a byte string that carries its length, so zero bytes may stand inside it, and still keeps
 * a terminating zero after the text. Text is put in as bytes or converted from UTF-16 to a given
 * code page, then compared by length and content. Capacities and buffer addresses are checked too,
 * since they show whether a call reused the memory or grew it to the exact size.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/strings.h"

namespace {

std::string Of(const IDvByteString& s) {
    return std::string(s.Text(), size_t(s.length));
}

TEST(ByteString, GrowKeepsContentAndTerminator) {
    IDvByteString s;
    s.Grow(3);
    // Growing an empty string must leave a readable empty text.
    EXPECT_EQ(s.data[0], 0);
    s.Append("ab", 2);
    s.Grow(8);
    EXPECT_EQ(Of(s), "ab");
    EXPECT_EQ(s.capacity, 8);
    EXPECT_EQ(s.data[2], 0);
    s.Grow(1);  // below the length: refused
    EXPECT_EQ(s.capacity, 8);
}

TEST(ByteString, HoldsRawBytes) {
    IDvByteString s;
    s.Append("a\0b", 3);
    EXPECT_EQ(s.length, 3);
    EXPECT_EQ(Of(s), std::string("a\0b", 3));
    EXPECT_EQ(s.data[3], 0);
    // Minus one measures the text up to its first zero byte, so "a\0b" shrinks to 1.
    s.SetLength(-1);
    EXPECT_EQ(s.length, 1);
}

TEST(ByteString, AppendRepeated) {
    IDvByteString s;
    s.Assign("x", -1);
    s.AppendRepeated('\t', 3);
    EXPECT_EQ(Of(s), "x\t\t\t");
    // Exactly 1 + 3 bytes of text; the terminator is not counted in the capacity.
    EXPECT_EQ(s.capacity, 4);
    s.AppendRepeated('y', 0);
    s.AppendRepeated('y', -2);
    EXPECT_EQ(Of(s), "x\t\t\t");
}

TEST(ByteString, AssignAndReset) {
    IDvByteString s;
    s.Assign("hello", -1);
    char* buffer = s.data;
    s.Assign(nullptr, 3);
    EXPECT_EQ(s.length, 0);
    // Assigning null empties the string but keeps its buffer, unlike Reset(nullptr) below.
    EXPECT_EQ(s.data, buffer);
    s.Reset("ab");
    EXPECT_EQ(Of(s), "ab");
    EXPECT_EQ(s.capacity, 2);
    s.Reset(nullptr);
    EXPECT_EQ(s.data, nullptr);
}

TEST(ByteString, AssignWide) {
    IDvByteString s;
    EXPECT_EQ(s.AssignWide(u"\u00e9", 1, 65001), 2);
    EXPECT_EQ(Of(s), "\xC3\xA9");
    EXPECT_EQ(s.data[2], 0);

    // The present buffer is used when it is large enough, else the string grows exactly.
    IDvByteString big;
    big.Grow(16);
    char* buffer = big.data;
    EXPECT_EQ(big.AssignWide(u"abc", -1, 65001), 3);
    EXPECT_EQ(big.data, buffer);
    EXPECT_EQ(big.AssignWide(u"0123456789abcdefghij", -1, 65001), 20);
    EXPECT_EQ(big.capacity, 20);
    EXPECT_EQ(Of(big), "0123456789abcdefghij");

    EXPECT_EQ(big.AssignWide(nullptr, -1, 65001), 0);
    EXPECT_EQ(big.length, 0);
    // Puts text back first, so that the emptying by a count of 0 shows.
    big.Assign("x", -1);
    EXPECT_EQ(big.AssignWide(u"abc", 0, 65001), 0);
    EXPECT_EQ(big.length, 0);

    // Unmappable characters take the code page's default character.
    EXPECT_EQ(s.AssignWide(u"a\u4e00", 2, 1252), 2);
    EXPECT_EQ(Of(s), "a?");
}

TEST(ByteString, AppendWide) {
    IDvByteString s;
    s.Assign("<", 1);
    // The result counts the appended bytes alone: two for U+00E9 and one for x.
    EXPECT_EQ(s.AppendWide(u"\u00e9x", 2, 65001), 3);
    EXPECT_EQ(Of(s), "<\xC3\xA9x");
    EXPECT_EQ(s.capacity, 4);
    EXPECT_EQ(s.AppendWide(u"abc", -1, 65001), 0);  // the count must be given
    EXPECT_EQ(s.AppendWide(nullptr, 2, 65001), 0);
    EXPECT_EQ(Of(s), "<\xC3\xA9x");
}

}  // namespace
