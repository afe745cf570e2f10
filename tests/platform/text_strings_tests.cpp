/*
 * Checks the basic string calls on UTF-16 text: length, copying, comparison, case mapping and
 * number parsing. The cases concentrate on the edges, such as null pointers, zero-sized buffers,
 * letters beyond ASCII and values out of range. Comparison and parsing run from tables, one row
 * per input.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace {

TEST(TextStrings, LengthsAndCopies) {
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    WCHAR buffer[8];
    EXPECT_EQ(std::u16string(lstrcpyW(buffer, u"ab")), u"ab");
    EXPECT_EQ(std::u16string(lstrcatW(buffer, u"cd")), u"abcd");
    // The count includes the terminator, so 4 leaves room for three characters.
    lstrcpynW(buffer, u"abcdef", 4);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    buffer[0] = u'z';
    lstrcpynW(buffer, u"abc", 0);  // no room: nothing written
    EXPECT_EQ(buffer[0], u'z');
    lstrcpynW(buffer, u"abc", 1);
    EXPECT_EQ(buffer[0], 0);
}

TEST(TextStrings, CompareCaseOnlyBreaksTies) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sorted;  // lstrcmpW
        int folded;  // lstrcmpiW
    };
    const Case cases[] = {
        {u"a.txt", u"B.txt", -1, -1},  // not code-unit order, where "B" < "a"
        {u"a", u"A", -1, 0},           {u"A", u"a", 1, 0},
        {u"abc", u"abc", 0, 0},        {u"aB", u"Ab", -1, 0},  // the first case difference decides
        {u"ab", u"abc", -1, -1},       {u"", nullptr, 0, 0},
        {u"_", u"a", -1, -1},          {u"\u00e9", u"\u00c9", -1, 0},
        {u"\u0436", u"\u0416", -1, 0},
    };
    for (const Case& c : cases) {
        // The exact values -1, 0 and 1 are compared, not only the sign. The swapped call below
        // must give the negated result.
        EXPECT_EQ(lstrcmpW(c.a, c.b), c.sorted) << std::string(c.a, c.a + lstrlenW(c.a));
        EXPECT_EQ(lstrcmpW(c.b, c.a), -c.sorted);
        EXPECT_EQ(lstrcmpiW(c.a, c.b), c.folded);
    }
}

TEST(TextStrings, CaseMapping) {
    WCHAR text[] = u"abz\u00e9\u00ff\u0101\u03b1\u03c2\u0436\u0451-1";
    CharUpperW(text);
    // The uppercase of U+00FF is U+0178, outside Latin-1. Final sigma U+03C2 shares its capital
    // U+03A3 with the ordinary sigma, so lowering it again gives U+03C3 and not the original
    // letter.
    EXPECT_EQ(std::u16string(text), u"ABZ\u00c9\u0178\u0100\u0391\u03a3\u0416\u0401-1");
    CharLowerW(text);
    EXPECT_EQ(std::u16string(text), u"abz\u00e9\u00ff\u0101\u03b1\u03c3\u0436\u0451-1");
    // A single unit passed in place of a pointer comes back mapped the same way.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(u'q')))),
              uintptr_t(u'Q'));
    // The multiplication sign U+00D7 sits among the Latin-1 capitals but is no letter. Blindly
    // adding 0x20 would turn it into U+00F7.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerW(reinterpret_cast<LPWSTR>(uintptr_t(u'\u00d7')))), 0xD7u);
}

TEST(TextStrings, ReadsLeadingNumber) {
    struct Case {
        const char16_t* text;
        LONG value;
    };
    // Leading blanks are skipped and a sign must touch its digits, so "- 5" gives 0. Parsing stops
    // at the first character that is no digit, and values out of range stick at the nearest limit
    // instead of wrapping.
    const Case cases[] = {
        {u"12abc", 12},
        {u"  \t-34", -34},
        {u"+7", 7},
        {u"abc", 0},
        {u"- 5", 0},
        {u"", 0},
        {u"2147483647", INT32_MAX},
        {u"99999999999", INT32_MAX},
        {u"-2147483648", INT32_MIN},
        {u"-99999999999", INT32_MIN},
        {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(_wtol(c.text), c.value);
}

}  // namespace
