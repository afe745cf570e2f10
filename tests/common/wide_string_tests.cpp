/*
 * Checks IDvWideString's text together with its buffer: length, capacity, terminator and, where it
 * matters, whether the same buffer is kept. Capacity counts the characters without the terminator,
 * so data[capacity] is a valid slot. Many cases pass -1 for a length, which makes Assign, Prepend
 * and SetLength count up to the terminator, while Append takes it as nothing to add. The last
 * tests cover the free functions that copy text and release pairs of strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/strings.h"

namespace {

// Goes by the stored length and not by the terminator, so a wrong length shows up as wrong text.
std::u16string Of(const IDvWideString& s) {
    return std::u16string(s.Text(), size_t(s.length));
}

TEST(WideString, NewStringReadsEmptyAndGrowWritesTerminator) {
    IDvWideString s;
    EXPECT_EQ(s.data, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(s.Text()), "");
    s.Grow(10);
    ASSERT_NE(s.data, nullptr);
    EXPECT_EQ(s.capacity, 10);
    EXPECT_EQ(s.data[0], 0);

    IDvWideString t;
    WCHAR* buffer = t.GetBuffer(5);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(t.SetLength(-1), 0);

    IDvWideString u;
    // A request for no characters still gives a real buffer, with room for one.
    ASSERT_NE(u.GetBuffer(0), nullptr);
    EXPECT_EQ(u.capacity, 1);
    EXPECT_EQ(u.data[0], 0);
    IDvWideString none;
    EXPECT_EQ(none.SetLength(-1), 0);
}

TEST(WideString, GetBufferThenRecountedLength) {
    IDvWideString s;
    WCHAR* p = s.GetBuffer(10);
    p[0] = u'x';
    p[1] = u'y';
    p[2] = u'z';
    p[3] = 0;
    // Writing through the pointer does not update the length, so it has to be recounted before the
    // text is used.
    EXPECT_EQ(s.SetLength(-1), 3);
    EXPECT_EQ(Of(s), u"xyz");
    EXPECT_EQ(s.capacity, 10);
}

TEST(WideString, RecountNeverRunsPastTheBuffer) {
    IDvWideString s;
    WCHAR* p = s.GetBuffer(4);
    // Index 4 is the terminator's slot, so the loop fills the whole allocation. The recount must
    // stop at 4 and put the zero back there.
    for (int i = 0; i <= 4; ++i) p[i] = u'a';  // no terminator anywhere
    EXPECT_EQ(s.SetLength(-1), 4);
    EXPECT_EQ(s.data[4], 0);
}

TEST(WideString, AppendGrowsExactly) {
    IDvWideString s(u"ab");
    EXPECT_EQ(s.capacity, 2);
    s.Append(u"cde", 3);
    EXPECT_EQ(Of(s), u"abcde");
    EXPECT_EQ(s.capacity, 5);
    EXPECT_EQ(s.data[5], 0);
    // A zero count, a null text and a negative count each leave text and capacity alone.
    s.Append(u"x", 0);
    s.Append(nullptr, 5);
    s.Append(u"x", -1);
    EXPECT_EQ(Of(s), u"abcde");
    EXPECT_EQ(s.capacity, 5);
}

TEST(WideString, AppendOfItsOwnText) {
    IDvWideString s(u"abc");
    // The source lies in the very buffer that has to grow from 3 to 6, so its text must survive
    // the move.
    s.Append(s.data, s.length);
    EXPECT_EQ(Of(s), u"abcabc");
}

TEST(WideString, AssignOfAPartOfItself) {
    IDvWideString s(u"abcdef");
    // Source and target overlap here: four characters move down by two within one buffer.
    s.Assign(s.data + 2, -1);
    EXPECT_EQ(Of(s), u"cdef");
    s.Assign(s.data, 2);
    EXPECT_EQ(Of(s), u"cd");
    EXPECT_EQ(s.data[2], 0);
}

TEST(WideString, AppendRefusesALengthBeyond32Bits) {
    IDvWideString s(u"ab");
    // 2 + 2147483646 is 2147483648, one more than a signed 32-bit length can hold. The call must
    // give up before it reads the source, which is far shorter than the count.
    s.Append(u"x", INT32_MAX - 1);
    EXPECT_EQ(Of(s), u"ab");
    EXPECT_EQ(s.capacity, 2);
}

TEST(WideString, AssignKeepsBufferResetFreesIt) {
    IDvWideString s(u"hello");
    WCHAR* buffer = s.data;
    // Assigning null empties the text but keeps the buffer, and the later short texts fit in its
    // five characters, so the pointer stays the same.
    s.Assign(nullptr, -1);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(s.data[0], 0);
    s.Assign(u"hi there", 2);
    EXPECT_EQ(Of(s), u"hi");
    s.Assign(u"hey", -1);
    EXPECT_EQ(Of(s), u"hey");
    EXPECT_EQ(s.data, buffer);

    // Unlike Assign, Reset fits the capacity to the new text, and null releases the buffer.
    EXPECT_EQ(std::u16string(s.Reset(u"new")), u"new");
    EXPECT_EQ(s.capacity, 3);
    s.Reset(nullptr);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.capacity, 0);
    EXPECT_EQ(s.length, 0);
}

TEST(WideString, SetLengthGrowsAndTerminates) {
    IDvWideString s(u"abc");
    EXPECT_EQ(s.SetLength(1), 1);
    EXPECT_EQ(Of(s), u"a");
    EXPECT_EQ(s.data[1], 0);
    // Only the length, capacity and terminator are checked, not the characters between the old end
    // and the new one.
    EXPECT_EQ(s.SetLength(6), 6);
    EXPECT_EQ(s.capacity, 6);
    EXPECT_EQ(s.data[6], 0);
}

TEST(WideString, Prepend) {
    IDvWideString s(u"cd");
    s.Prepend(0, u"ab", -1);
    EXPECT_EQ(Of(s), u"abcd");
    EXPECT_EQ(s.capacity, 4);
    EXPECT_EQ(s.data[4], 0);

    IDvWideString empty;
    empty.Prepend(0, u"ab", -1);
    EXPECT_EQ(Of(empty), u"ab");

    IDvWideString same(u"x");
    same.Prepend(0, nullptr, 3);
    same.Prepend(0, u"", -1);
    same.Prepend(0, u"yz", 0);
    EXPECT_EQ(Of(same), u"x");
    // The count limits what is taken: only the y goes in front.
    same.Prepend(0, u"yz", 1);
    EXPECT_EQ(Of(same), u"yx");
}

TEST(WideString, EnsureTrailingChar) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    for (const Case& c :
         {Case{u"C:\\dir", u"C:\\dir\\"}, Case{u"C:\\dir\\", u"C:\\dir\\"}, Case{u"", u"\\"}}) {
        IDvWideString s(c.text);
        // The result is the new length: 6 becomes 7 for the first text, while the second already
        // ends in the character and stays at 7.
        EXPECT_EQ(s.EnsureTrailingChar(u'\\'), int32_t(std::u16string(c.expected).size()));
        EXPECT_EQ(Of(s), c.expected);
    }
}

TEST(WideString, Trim) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    // Control characters such as 0x01 and 0x1F are trimmed like blanks, but a space inside the
    // text stays.
    for (const Case& c : {Case{u" \t\r\n ", u""}, Case{u" a b ", u"a b"}, Case{u"\x01x\x1f", u"x"},
                          Case{u"ab", u"ab"}, Case{u"", u""}}) {
        IDvWideString s(c.text);
        s.Trim();
        EXPECT_EQ(Of(s), c.expected);
        if (s.data) {
            EXPECT_EQ(s.data[s.length], 0);
        }
    }
}

TEST(WideString, MultiByteConversions) {
    IDvWideString s(u"x");
    // Five UTF-8 bytes become three characters. The result counts only those added, and the
    // capacity is 1 + 3.
    EXPECT_EQ(s.AppendMultiByte("\xC3\xA9t\xC3\xA9", 5, 65001), 3);
    EXPECT_EQ(Of(s), u"x\u00e9t\u00e9");
    EXPECT_EQ(s.capacity, 4);
    EXPECT_EQ(s.AppendMultiByte(nullptr, 3, 65001), 0);
    EXPECT_EQ(s.AppendMultiByte("abc", 0, 65001), 0);
    EXPECT_EQ(Of(s), u"x\u00e9t\u00e9");

    // Invalid bytes do not lose the text: they become U+FFFD.
    IDvWideString bad;
    // The literal is in two pieces because b is a hex digit and would otherwise be read as part of
    // the \xFF escape.
    EXPECT_EQ(bad.AppendMultiByte("a\xFF"
                                  "b",
                                  3, 65001),
              3);
    EXPECT_EQ(Of(bad), u"a\uFFFDb");

    // In code page 1252 the single byte E9 is a whole character, and the assignment replaces the
    // earlier text.
    s.AssignMultiByte("\xE9", 1252);
    EXPECT_EQ(Of(s), u"\u00e9");
    s.AssignMultiByte(nullptr, 1252);
    EXPECT_EQ(s.length, 0);
}

TEST(WideString, DuplicateWideText) {
    // The copy ends after three characters with its own terminator, and the caller must release it
    // with free.
    LPWSTR copy = DuplicateWideText(u"abcdef", 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"abc");
    std::free(copy);
    copy = DuplicateWideText(u"xy", -1);
    EXPECT_EQ(std::u16string(copy), u"xy");
    std::free(copy);
    EXPECT_EQ(DuplicateWideText(nullptr, 4), nullptr);
}

TEST(WideString, FreeStringPairOfMixedMembers) {
    struct Prompt {
        IDvWideString prompt;
        IDvByteString response;
    } pair;
    pair.prompt.Assign(u"Password:", -1);
    pair.response.Assign("secret", -1);
    // One call releases a wide and a byte string together, whatever their order of types in the
    // struct.
    FreeStringPair(pair.prompt, pair.response);
    EXPECT_EQ(pair.prompt.data, nullptr);
    EXPECT_EQ(pair.response.data, nullptr);
}

}  // namespace
