/*
 * Checks the printf-style formatting of UTF-16 text by comparing whole results with literals. Most
 * cases go through one variadic helper, which also verifies that the returned length matches the
 * text. The two bounded calls, wsprintfW and _snwprintf, are tested on buffers prefilled with '#',
 * so that a write past the limit or a missing terminator becomes visible.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace {

// Forwards its arguments to wvsprintfW. The compiler does not check them against the format, so
// each must have the width its specifier reads. The length check does not stop the caller's own
// comparison.
std::u16string Format(LPCWSTR format, ...) {
    WCHAR out[WSPRINTF_LIMIT];
    va_list args;
    va_start(args, format);
    const int n = wvsprintfW(out, format, args);
    va_end(args);
    EXPECT_EQ(n, lstrlenW(out));
    return out;
}

TEST(TextFormat, Integers) {
    EXPECT_EQ(Format(u"%d|%i|%u", -5, 42, 4000000000u), u"-5|42|4000000000");
    EXPECT_EQ(Format(u"%x|%X|%#x|%08X", 255, 255, 255, 0xABCu), u"ff|FF|0xff|00000ABC");
    EXPECT_EQ(Format(u"[%5d][%-5d][%05d][%+d][% d]", 42, 42, 42, 42, 42), u"[   42][42   ][00042][+42][ 42]");
    EXPECT_EQ(Format(u"%ld %lu %lx", LONG(-1), DWORD(7), DWORD(0xFFFFFFFF)), u"-1 7 ffffffff");
    EXPECT_EQ(Format(u"%I64d %lld %I64u", int64_t(-1) << 40, int64_t(1) << 40, ~uint64_t(0)),
              u"-1099511627776 1099511627776 18446744073709551615");
    // The h prefix keeps the low 16 bits: 70000 - 65536 = 4464, which is the same signed and
    // unsigned.
    EXPECT_EQ(Format(u"%hd %hu", 70000, 70000), u"4464 4464");
    // Each star takes its width from the arguments, so 4 pads the 1 and 3 pads the 2.
    EXPECT_EQ(Format(u"%*d|%-*d|%.3d", 4, 1, 3, 2, 5), u"   1|2  |005");
    EXPECT_EQ(Format(u"(%04d/%02d/%02d)", 2026, 1, 9), u"(2026/01/09)");
}

TEST(TextFormat, TextArguments) {
    EXPECT_EQ(Format(u"'%s' %ls", u"wide", u"long"), u"'wide' long");
    EXPECT_EQ(Format(u"%S|%hs", "narrow", "half"), u"narrow|half");
    EXPECT_EQ(Format(u"%S", "caf\xE9"), u"caf\u00e9");  // 8-bit text is the system code page
    EXPECT_EQ(Format(u"[%6s][%-6s][%.2s]", u"ab", u"ab", u"abcdef"), u"[    ab][ab    ][ab]");
    EXPECT_EQ(Format(u"%c%c%hc", u'\u00e9', u'x', 'y'), u"\u00e9xy");
    EXPECT_EQ(Format(u"%s", static_cast<LPCWSTR>(nullptr)), u"(null)");
    // An unknown specifier loses its percent sign and its letter is printed as text.
    EXPECT_EQ(Format(u"100%% %q"), u"100% q");
}

TEST(TextFormat, FloatingPoint) {
    EXPECT_EQ(Format(u"%f|%.2f|%.0f|%8.3f", 1.5, 1.5, 999.4, 3.14159), u"1.500000|1.50|999|   3.142");
}

TEST(TextFormat, WsprintfStopsAt1024Units) {
    std::u16string longText(2000, u'a');
    // The 8 units beyond the limit are a guard area.
    WCHAR out[WSPRINTF_LIMIT + 8];
    for (WCHAR& c : out) c = u'#';
    EXPECT_EQ(wsprintfW(out, u"%s", longText.c_str()), WSPRINTF_LIMIT - 1);
    EXPECT_EQ(out[WSPRINTF_LIMIT - 1], 0);
    EXPECT_EQ(out[WSPRINTF_LIMIT], u'#');
}

TEST(TextFormat, SnwprintfReportsCutText) {
    WCHAR out[8];
    for (WCHAR& c : out) c = u'#';
    EXPECT_EQ(_snwprintf(out, 8, u"%d", 1234), 4);
    EXPECT_EQ(std::u16string(out), u"1234");
    for (WCHAR& c : out) c = u'#';
    EXPECT_EQ(_snwprintf(out, 4, u"%d", 1234), 4);  // fits exactly: no terminator
    // The string is built with an explicit length because no terminator was written. The fifth
    // unit must still be the filler.
    EXPECT_EQ(std::u16string(out, 5), u"1234#");
    // Five digits do not fit in four units, so the result is -1 instead of a length. The first
    // four digits equal what the buffer already held, and the filler after them must survive.
    EXPECT_EQ(_snwprintf(out, 4, u"%d", 12345), -1);
    EXPECT_EQ(std::u16string(out, 5), u"1234#");
}

}  // namespace
