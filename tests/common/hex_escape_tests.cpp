/*
 * Checks the hex and backslash-escape text helpers on small inputs, with no files involved. Both
 * HexDecodeText and UnescapeBackslashes rewrite the caller's text in place, so the tests compare
 * the resulting length as well as the characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/file_utils.h"

namespace {

// Uses the stored length, so characters after an embedded null are compared too.
std::u16string Of(const IDvWideString& s) {
    return std::u16string(s.Text(), size_t(s.length));
}

TEST(HexText, Pairs) {
    EXPECT_EQ(ParseHexPair('4', '1'), 0x41);
    EXPECT_EQ(ParseHexPair('f', 'F'), 0xFF);
    EXPECT_EQ(ParseHexPair('a', '0'), 0xA0);
    EXPECT_EQ(ParseHexPair('G', 'z'), 0x7A);  // not digits: the low four bits
    EXPECT_EQ(ParseHexPairW(u'C', u'3'), 0xC3);
    // The low four bits of U+0131 are 1, giving 0x10.
    EXPECT_EQ(ParseHexPairW(u'\u0131', u'0'), 0x10);
}

TEST(HexText, EncodeAndDecode) {
    IDvWideString s(u"A\u00e9\uFFFF");
    // Four digits per character, so three characters give twelve.
    EXPECT_EQ(std::u16string(HexEncodeText(s)), u"004100E9FFFF");
    EXPECT_EQ(s.length, 12);
    HexDecodeText(s);
    EXPECT_EQ(Of(s), u"A\u00e9\uFFFF");

    IDvWideString empty;
    EXPECT_EQ(std::u16string(HexEncodeText(empty)), u"");

    IDvWideString cut(u"00410042004");  // the trailing digit is dropped
    HexDecodeText(cut);
    EXPECT_EQ(Of(cut), u"AB");

    IDvWideString zero(u"004100000042");
    HexDecodeText(zero);
    EXPECT_EQ(zero.length, 3);
    // The middle group 0000 becomes a real null character: the length is 3, while reading Text()
    // as a plain string stops after "A".
    EXPECT_EQ(Of(zero), std::u16string(u"A\0B", 3));
    EXPECT_EQ(std::u16string(zero.Text()), u"A");
}

TEST(Escapes, Unescape) {
    struct Case {
        std::u16string text;
        std::u16string expected;
    };
    // In "\xzz!", z is 0x7A, whose low four bits are A, so the pair gives 0xAA.
    const Case cases[] = {
        {u"\\q", u"\\q"},
        {u"a\\", u"a"},
        {u"\\x41", u"A"},
        {u"\\x4", u""},  // \x without two characters ends the text before the backslash
        {u"ab\\x", u"ab"},
        {u"\\\\\\b\\e\\n\\r\\t", u"\\\b\x1b\n\r\t"},
        {u"\\xzz!", u"\xAA!"},
        {u"plain", u"plain"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string buffer = c.text;
        const int n = UnescapeBackslashes(buffer.data(), int(buffer.size()));
        EXPECT_EQ(buffer.substr(0, size_t(n)), c.expected);
    }
}

TEST(Escapes, NeverReadsPastTheLength) {
    // The text continues past the given length; nothing there may be used.
    std::u16string buffer = u"ab\\x41";
    // Length 4 ends after "\x" and length 3 after the backslash; both leave "ab".
    EXPECT_EQ(UnescapeBackslashes(buffer.data(), 4), 2);
    EXPECT_EQ(UnescapeBackslashes(buffer.data(), 3), 2);
}

}  // namespace
