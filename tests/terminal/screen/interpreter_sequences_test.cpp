// Sequences in, screen out: text, cursor, attributes and modes for each accepted sequence and
// for the ways a sequence is abandoned, whole and split at every byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/screen/interpreter_fixture.h"

namespace {

// One input for a new 80 x 24 terminal and the screen it must leave. Empty rows at the end are not
// listed, so a lone cursor move has empty rows.
struct ScreenCase {
    const char* name;
    std::string input;
    std::u16string rows;  // terminal-area rows joined by '|'
    // Counts from 0 and may be 80: after a character in the last column the cursor waits there
    // until the next one wraps.
    int32_t column;
    int32_t row;
};

// One UTF-16 unit that takes two columns. Saving the cursor after it, restoring and writing "x"
// therefore ends at column 3.
const std::u16string kWide = u"\u4E00";

// Builds parameter lists of an exact length: "3;5" and 30 times ";1" are 32 parameters.
std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// A case for a sequence that is dropped puts a letter after it, so both a leaked byte and a
// swallowed letter show up in the rows. Both tests below use this list, so a new case is also
// tried split at each byte.
std::vector<ScreenCase> ScreenCases() {
    // In "cursor moves" the cursor starts at row 9, column 9, counted from 0; up 2 and down 3 give
    // row 10, right 4 and left 5 give column 8. VT52 addresses are characters offset by 32: the
    // quote (34) is row 2 and "%" (37) is column 5, so "x" leaves the cursor at column 6. With a
    // tab stop at column 3 the "X" replaces "d"; without it the tab runs on to column 8, even
    // after all set stops are cleared.
    return {
        {"text", "hello", u"hello", 5, 0},
        {"cr lf", "ab\r\ncd", u"ab|cd", 2, 1},
        {"backspace", "abc\bX", u"abX", 3, 0},
        {"bell has no screen effect", "a\007b", u"ab", 2, 0},
        {"cursor position", "\033[3;5Hx", u"||    x", 5, 2},
        {"cursor position f and defaults", "\033[5;5f\033[Hx", u"x", 1, 0},
        {"cursor position clamped", "\033[99;999Hx",
         u"|||||||||||||||||||||||" + std::u16string(79, u' ') + u"x", 80, 23},
        {"cursor moves", "\033[10;10H\033[2A\033[3B\033[4C\033[5D", u"", 8, 10},
        {"zero count is one", "\033[0Cx", u" x", 2, 0},
        {"saturated count", "\033[99999999Cx", std::u16string(79, u' ') + u"x", 80, 0},
        {"erase display keeps the cursor", "abc\033[2Jx", u"   x", 4, 0},
        {"erase to end of line", "abcdef\033[3D\033[K", u"abc", 3, 0},
        {"erase to start of line", "abcdef\033[3D\033[1K", u"    ef", 3, 0},
        {"insert blanks", "abcdef\r\033[2C\033[2@", u"ab  cdef", 2, 0},
        {"delete characters", "abcdef\r\033[2C\033[2P", u"abef", 2, 0},
        {"insert line", "a\r\nb\r\nc\033[2;1H\033[L", u"a||b|c", 0, 1},
        {"delete line", "a\r\nb\r\nc\033[1;1H\033[M", u"b|c", 0, 0},
        // Sequences with a marker or intermediate that nothing here implements leave no trace.
        {"secondary attributes request", "A\033[>cB", u"AB", 2, 0},
        {"secondary attributes request 0", "A\033[>0cB", u"AB", 2, 0},
        {"key modifier options", "A\033[>4;1mB", u"AB", 2, 0},
        {"tertiary attributes request", "A\033[=1;2cB", u"AB", 2, 0},
        {"less-than marker", "A\033[<1uB", u"AB", 2, 0},
        {"soft reset", "A\033[!pB", u"AB", 2, 0},
        {"alternate screen is not kept", "A\033[?1049hB", u"AB", 2, 0},
        {"mode request", "A\033[1$pB", u"AB", 2, 0},
        {"cursor style", "A\033[2 qB", u"AB", 2, 0},
        {"private cursor report request", "A\033[?6nB", u"AB", 2, 0},
        {"private erase is not an erase", "AB\033[?2J", u"AB", 2, 0},
        {"marker after a parameter", "A\033[1?hB", u"AB", 2, 0},
        {"parameter after an intermediate", "A\033[!1pB", u"AB", 2, 0},
        {"two intermediates", "A\033[1 !pB", u"AB", 2, 0},
        {"delete inside a sequence", "ab\033[1\1772Dx", u"xb", 1, 0},
        {"sub-parameters outside renditions", "A\033[2:1CB", u"AB", 2, 0},
        {"byte outside the syntax", "A\033[1\200B", u"AB", 2, 0},
        {"unknown final is dropped", "\033[5Xz", u"z", 1, 0},
        {"escape drops a line feed", "a\033\nb", u"ab", 2, 0},
        {"control inside parameters", "ab\033[\b2Dx", u"xb", 1, 0},
        {"index", "ab\033Dc", u"ab|  c", 3, 1},
        {"next line", "ab\033Ecd", u"ab|cd", 2, 1},
        {"reverse index", "\033[2;1Hx\033Mx", u" x|x", 2, 0},
        {"vt52 cursor address", "\033[?2l\033Y\"%x", u"||     x", 6, 2},
        {"vt52 index is cursor left", "\033[?2labc\033Dx", u"abx", 3, 0},
        {"vt52 home", "\033[?2l\033[3;3H\033Hx", u"x", 1, 0},
        {"vt52 arrows", "\033[?2l\033[5;5H\033A\033A\033B\033Cx", u"|||     x", 6, 3},
        {"insert mode", "abc\r\033[4hX\033[4l", u"Xabc", 1, 0},
        {"newline mode", "\033[20hab\rcd", u"ab|cd", 2, 1},
        {"no autowrap", "\033[?7l" + std::string(85, 'a') + "z", std::u16string(79, u'a') + u"z", 79, 0},
        {"tab stop", "abcdefgh\033[1;4H\033H\r\tX", u"abcXefgh", 4, 0},
        {"tab stop cleared", "abcdefgh\033[1;4H\033H\033[g\r\tX", u"abcdefghX", 9, 0},
        {"all tab stops cleared", "abcdefghij\033[1;4H\033H\033[3g\r\tX", u"abcdefghXj", 9, 0},
        {"restore after a wide character", Utf8(kWide) + "\0337\033[1;1H\0338x", kWide + u"x", 3, 0},
        {"title ended by bell", "\033]0;t\007x", u"x", 1, 0},
        // Escape sequences with intermediates and control strings are read to their end.
        {"character set announcer", "A\033%GB", u"AB", 2, 0},
        {"two intermediates after escape", "A\033 #!FB", u"AB", 2, 0},
        {"designator of two bytes", "A\033(%5B", u"AB", 2, 0},
        {"line attribute not implemented", "A\033#3B", u"AB", 2, 0},
        {"control inside an escape sequence acts", "A\033%\rG", u"A", 0, 0},
        {"device control string", "A\033P1$r0m\033\\B", u"AB", 2, 0},
        {"device control string with controls", "A\033P0;1|17/ab\r\n\t\033\\B", u"AB", 2, 0},
        {"device control string ended by bell", "A\033P+q544e\007B", u"AB", 2, 0},
        {"privacy message", "A\033^secret\033\\B", u"AB", 2, 0},
        {"application command", "A\033_Gf=24;AAAA\033\\B", u"AB", 2, 0},
        {"start of string", "A\033Xany\033\\B", u"AB", 2, 0},
        {"cancel ends a device control string", "A\033Pxyz\030B", u"AB", 2, 0},
        {"substitute ends a device control string", "A\033Pxyz\032B", u"AB", 2, 0},
        {"escape ends a string and starts a sequence", "A\033Pxyz\033[2CB", u"A  B", 4, 0},
        {"long device control string", "A\033P" + std::string(5000, 'q') + "\033\\B", u"AB", 2, 0},
        {"cancel ends a title", "A\033]0;t\030B", u"AB", 2, 0},
        {"controls inside a title are ignored", "A\033]0;t\r\nu\007B", u"AB", 2, 0},
        {"cancel ends a control sequence", "A\033[1\030B", u"AB", 2, 0},
        {"title ended by string terminator", "\033]2;title\033\\x", u"x", 1, 0},
        {"reset keeps text and cursor", "abc\033[1m\033cX", u"abcX", 4, 0},
        {"too many parameters",
         "ab\033[" +
             [] {
                 // Forty times "1;" and the final "3" make 41 parameters, above the 32 taken, so
                 // the whole sequence is dropped and "x" follows "ab" directly.
                 std::string p;
                 for (int i = 0; i < 40; ++i) p += "1;";
                 return p;
             }() +
             "3Hx",
         u"abx", 3, 0},
        {"overlong parameter", "\033[" + std::string(300, '1') + "Cx", u"x", 1, 0},
        // The limits themselves: 32 parameters and 255 parameter bytes are taken, one more is not.
        {"thirty-two parameters", "\033[3;5" + Repeat(";1", 30) + "Hx", u"||    x", 5, 2},
        {"thirty-three parameters", "\033[3;5" + Repeat(";1", 31) + "Hx", u"x", 1, 0},
        {"longest parameters", "\033[" + std::string(254, '0') + "3Cx", u"   x", 4, 0},
        {"parameters one byte too long", "\033[" + std::string(255, '0') + "3Cx", u"x", 1, 0},
        {"scroll region without bottom reaches the last row", "top\033[5r\033[24;1Hbottom\n",
         u"top" + std::u16string(22, u'|') + u"bottom", 6, 23},
        {"origin mode", "\033[5;10r\033[?6h\033[1;1Hx", u"||||x", 1, 4},
        {"origin mode limited to the region", "\033[5;10r\033[?6h\033[20;1Hx", u"|||||||||x", 1, 9},
        {"region moves the cursor home", "\033[5;5H\033[3;10r", u"", 0, 0},
        {"split utf-8 character", Utf8(u"\u00e9"), u"\u00e9", 1, 0},
        {"control drops a half character", "\xC3\r\xA9", u"\uFFFD", 1, 0},
        {"local print swallows its data", "a\033[5iprinted\033[4ib", u"ab", 2, 0},
        {"local print ends after a broken end", "\033[5ix\033\033[4iy", u"y", 1, 0},
        {"local print ends after a repeated start", "\033[5ix\033[\033[4iy", u"y", 1, 0},
        {"local print takes a second start as data", "\033[5i\033[5ix\033[4iy", u"y", 1, 0},
    };
}

// Compares text, column and row. The rows are turned into UTF-8 so that a failure prints readable
// text, and the last argument tells how the input was fed.
void ExpectCase(const ScreenCase& c, const TestTerminal& t, const std::string& how) {
    EXPECT_EQ(Utf8(t.Rows()), Utf8(c.rows)) << c.name << how;
    EXPECT_EQ(t.screen.CursorColumn(), c.column) << c.name << how;
    EXPECT_EQ(t.screen.cursorRow, c.row) << c.name << how;
}

TEST(InterpreterSequencesTest, EachSequenceGivesItsScreen) {
    for (const ScreenCase& c : ScreenCases()) {
        // A new terminal for each case, since modes, tab stops and scroll regions would otherwise
        // carry over into the next.
        TestTerminal t;
        t.Feed(c.input);
        ExpectCase(c, t, "");
    }
}

TEST(InterpreterSequencesTest, SplittingTheInputAnywhereGivesTheSameScreen) {
    for (const ScreenCase& c : ScreenCases()) {
        // Starts at 1 and stops before the size, so neither part is empty: "hello" is split at 1,
        // 2, 3 and 4. The parser and the decoder must keep a half sequence or half character
        // between the two calls.
        for (size_t at = 1; at < c.input.size(); ++at) {
            TestTerminal t;
            t.Feed(c.input.substr(0, at));
            t.Feed(c.input.substr(at));
            ExpectCase(c, t, " split at " + std::to_string(at));
        }
    }
}

// One input and the drawing state it must leave. The attribute is compared whole, so a case also
// fails when a sequence sets something it should not.
struct StateCase {
    const char* name;
    std::string input;
    // In order: colour flags, attributes, foreground, background, character set.
    IDvCellAttribute attr;
    // Stays -1 until a set is invoked, then 0 for G0 or 1 for G1. Designating G1 alone leaves it
    // at -1, and so do the VT52 graphics, which change only the attribute.
    int32_t activeSet;
    // Picks the mode bits a case looks at, and modeValue says which of them must be on. A bit in
    // the mask but not in the value must be off; a mask of 0 checks no mode.
    uint16_t modeMask;
    uint16_t modeValue;
};

std::vector<StateCase> StateCases() {
    // The flags are needed because 0 is a real colour index: after "\033[100m" only the flag tells
    // foreground 0 from no colour set.
    constexpr uint8_t FG = COLOR_FG_SET;
    constexpr uint8_t BG = COLOR_BG_SET;
    // Skipping a colour must take its arguments along. In "1;38;5;4;4" the first 4 is the colour
    // index and only the second is underline; in "48;2;1;2;8" a wrong skip would give bold, dim or
    // hidden. Autowrap is on from the start, so "modes" lists it in the mask and leaves it out of
    // the value. In "only the first mode counts", 1000 is in the mask for the same reason: it must
    // stay off.
    return {
        {"renditions",
         "\033[1;4;5;7;8m",
         {0, ATTR_BOLD | ATTR_UNDERLINE | ATTR_BLINK | ATTR_REVERSE | ATTR_HIDDEN, 0, 0, 0},
         -1,
         0,
         0},
        {"bold off leaves dim", "\033[1;2m\033[22m", {0, ATTR_DIM, 0, 0, 0}, -1, 0, 0},
        {"dim off", "\033[2m\033[21m", {}, -1, 0, 0},
        {"renditions off", "\033[4;5;7;8m\033[24;25;27;28m", {}, -1, 0, 0},
        {"colours", "\033[31;42m", {FG | BG, 0, 1, 2, 0}, -1, 0, 0},
        {"default colours", "\033[31;42m\033[39;49m", {}, -1, 0, 0},
        {"program colour 0 is a foreground", "\033[100m", {FG, 0, 0, 0, 0}, -1, 0, 0},
        {"program colour 1 is index 4", "\033[101m", {FG, 0, 4, 0, 0}, -1, 0, 0},
        {"program background colour", "\033[209m", {BG, 0, 0, 12, 0}, -1, 0, 0},
        {"indexed colour is skipped", "\033[38;5;8m", {}, -1, 0, 0},
        {"direct colour is skipped", "\033[48;2;1;2;8m", {}, -1, 0, 0},
        {"attributes around an extended colour",
         "\033[1;38;5;4;4m",
         {0, ATTR_BOLD | ATTR_UNDERLINE, 0, 0, 0},
         -1,
         0,
         0},
        {"zero clears", "\033[1;31m\033[0m", {}, -1, 0, 0},
        {"empty clears", "\033[1;31m\033[m", {}, -1, 0, 0},
        {"double zero clears", "\033[1;31m\033[00m", {}, -1, 0, 0},
        {"unknown renditions", "\033[3;6;9;90;300m", {}, -1, 0, 0},
        {"designate and invoke g0", "\033(0", {0, 0, 0, 0, CHARSET_DEC_GRAPHICS}, 0, 0, 0},
        {"designate g1 only", "\033)0", {}, -1, 0, 0},
        {"shift out", "\033)0\016", {0, 0, 0, 0, CHARSET_DEC_GRAPHICS}, 1, 0, 0},
        {"shift in", "\033)0\033(B\016\017", {0, 0, 0, 0, CHARSET_US_ASCII}, 0, 0, 0},
        {"rendition reset ends line drawing", "\033(0\033[m", {}, 0, 0, 0},
        {"unknown designator", "\033(B\033(x", {0, 0, 0, 0, CHARSET_US_ASCII}, 0, 0, 0},
        {"vt52 graphics", "\033F", {0, 0, 0, 0, CHARSET_VT52_GRAPHICS}, -1, 0, 0},
        {"vt52 graphics off", "\033F\033G", {}, -1, 0, 0},
        {"only the first mode counts",
         "\033[?1;1000h",
         {},
         -1,
         MODE_CURSOR_APP | MODE_MOUSE_NORMAL,
         MODE_CURSOR_APP},
        {"mouse modes exclude each other",
         "\033[?1000h\033[?1002h",
         {},
         -1,
         MODE_MOUSE_NORMAL | MODE_MOUSE_BUTTON,
         MODE_MOUSE_BUTTON},
        {"keypad", "\033=", {}, -1, MODE_KEYPAD_APP, MODE_KEYPAD_APP},
        {"keypad off", "\033=\033>", {}, -1, MODE_KEYPAD_APP, 0},
        {"vt52 on", "\033[?2l", {}, -1, MODE_VT52, MODE_VT52},
        {"vt52 off", "\033[?2l\033<", {}, -1, MODE_VT52, 0},
        {"vt52 set does nothing", "\033[?2h", {}, -1, MODE_VT52, 0},
        {"modes",
         "\033[?6h\033[?7l\033[4h\033[20h",
         {},
         -1,
         MODE_ORIGIN | MODE_AUTOWRAP | MODE_INSERT | MODE_NEWLINE,
         MODE_ORIGIN | MODE_INSERT | MODE_NEWLINE},
        {"ampersand modes are ignored", "\033[&4h", {}, -1, MODE_INSERT, 0},
        {"marked renditions are ignored", "\033[>4;1m", {}, -1, 0, 0},
        {"sub-parameters are not renditions",
         "\033[38:5:1;4:3;1m",
         {0, ATTR_BOLD | ATTR_UNDERLINE, 0, 0, 0},
         -1,
         0,
         0},
        {"marked modes are ignored", "\033[>4h\033[=1h", {}, -1, MODE_INSERT | MODE_CURSOR_APP, 0},
        {"132 columns",
         "\033[?3h",
         {},
         -1,
         MODE_COLUMNS_132 | MODE_COLUMNS_SET,
         MODE_COLUMNS_132 | MODE_COLUMNS_SET},
        {"reset", "\033[1;31m\033(0\033[4h\033c", {}, -1, MODE_INSERT | MODE_AUTOWRAP, MODE_AUTOWRAP},
    };
}

TEST(InterpreterSequencesTest, EachSequenceSetsItsAttributeAndModes) {
    for (const StateCase& c : StateCases()) {
        TestTerminal t;
        t.Feed(c.input);
        const IDvCellAttribute& a = t.screen.attr;
        // The fields are cast to int because byte-sized ones would print as characters.
        EXPECT_TRUE(a == c.attr) << c.name << ": flags " << int(a.colorFlags) << " attributes "
                                 << int(a.attributes) << " fg " << int(a.foreground) << " bg "
                                 << int(a.background) << " charset " << int(a.charset);
        EXPECT_EQ(t.screen.activeSet, c.activeSet) << c.name;
        // Bits outside the mask are removed first, so modes that are on by default do not disturb
        // a case.
        EXPECT_EQ(t.screen.mode & c.modeMask, c.modeValue) << c.name;
    }
}

TEST(InterpreterSequencesTest, TextCarriesTheAttributeItWasWrittenWith) {
    TestTerminal t;
    t.Feed("a\033[1;32mb\033[0mc");
    IDvScreenLine* line = t.screen.LineAtRow(0);
    ASSERT_EQ(line->length, 3);
    // Text written without any rendition has no attribute record, so null is the expected result
    // here and for "c" after the reset.
    EXPECT_EQ(line->AttributeOf(0), nullptr);
    // An ASSERT, because the next two lines read through the pointer.
    ASSERT_NE(line->AttributeOf(1), nullptr);
    EXPECT_EQ(line->AttributeOf(1)->attributes, ATTR_BOLD);
    EXPECT_EQ(line->AttributeOf(1)->foreground, 2);
    EXPECT_EQ(line->AttributeOf(2), nullptr);
}

TEST(InterpreterSequencesTest, AlignmentFillAndScrollRegionEdits) {
    TestTerminal t;
    t.Feed("\033#8");
    // The fill covers all 80 columns of all 24 rows on a screen that was empty before.
    for (int r = 0; r < 24; ++r) EXPECT_EQ(t.Row(r), std::u16string(80, u'E')) << r;

    TestTerminal region;
    // Writes each row's own number into it, so a row that moves is noticed. Positions in the
    // sequence count from 1, hence r + 1.
    for (int r = 0; r < 24; ++r) region.Feed("\033[" + std::to_string(r + 1) + ";1H" + std::to_string(r));
    // The region covers rows 2 to 10 counted from 0, and the cursor is put on row 15, below it.
    // Deleting and inserting a line there must do nothing.
    region.Feed("\033[3;11r\033[16;1H\033[M\033[L");  // outside the region: nothing changes
    for (int r = 0; r < 24; ++r) EXPECT_EQ(Utf8(region.Row(r)), std::to_string(r)) << r;
}

TEST(InterpreterSequencesTest, NewlineChoicesOfTheSession) {
    TestTerminal lfOnly;
    lfOnly.screen.newlineMode = NEWLINE_REMOTE_SET | NEWLINE_REMOTE_LF;
    // A plain LF keeps the column and would put "cd" under column 2; with this choice it also
    // returns to column 0.
    lfOnly.Feed("ab\ncd");
    EXPECT_EQ(Utf8(lfOnly.Rows()), "ab|cd");

    TestTerminal crOnly;
    crOnly.screen.newlineMode = NEWLINE_REMOTE_SET | NEWLINE_REMOTE_CR;
    // A CR alone ends the line here, so CR LF moves down twice: "cd" is on row 1, the LF adds the
    // empty row 2 and "ef" lands on row 3.
    crOnly.Feed("ab\rcd\r\nef");
    EXPECT_EQ(Utf8(crOnly.Rows()), "ab|cd||ef");
}

TEST(InterpreterSequencesTest, TextIsDecodedInTheScreensCodePage) {
    struct Case {
        int32_t codePage;
        std::string input;
        std::u16string row;
    };
    const Case cases[] = {
        {1252, "caf\xe9 \x80", u"caf\u00e9 \u20ac"},
        {65000, "a+AKM-b", u"a\u00a3b"},  // ASCII bytes that are not themselves in UTF-7
        {932, "x\x82\xa0y", u"x\u3042y"},
        {65001, "\xe2\x94\x80", u"\u2500"},
    };
    for (const Case& c : cases) {
        TestTerminal t;
        // Replaces the UTF-8 rules chosen by the fixture, and has to come before the first byte is
        // fed.
        t.screen.decoder.SelectRules(c.codePage);
        t.Feed(c.input);
        EXPECT_EQ(Utf8(t.Row(0)), Utf8(c.row)) << c.codePage;
    }
}

TEST(InterpreterSequencesTest, HexDumpShowsTheBytesInsteadOfInterpretingThem) {
    TestTerminal t;
    t.processor.hexDump = 1;
    t.Feed("AB");
    // The dump begins on a line of its own: row 0 stays free, the header is on row 1 and the bytes
    // start on row 2.
    std::string header = Utf8(t.Row(1));
    EXPECT_EQ(header.rfind("<RCVD> ", 0), 0u) << header;
    // The time differs on each run, so only the length is compared; the date here is just a sample
    // of the same width.
    EXPECT_EQ(header.size(), std::string("<RCVD> 2026-01-01 00:00:00 (2 bytes)").size()) << header;
    EXPECT_NE(header.find(" (2 bytes)"), std::string::npos);
    // A full row of 16 bytes takes 48 columns, with one more space in its middle. The text column
    // starts at 53, and a short row is padded to it: 5 characters of hex and 48 spaces.
    EXPECT_EQ(Utf8(t.Row(2)), "41 42" + std::string(48, ' ') + "AB");

    TestTerminal plain;
    plain.processor.hexDump = 1;
    // Turns off the text column, so the rows end after the last byte without padding.
    plain.processor.hexAscii = 0;
    // The length is given because the data begins with a zero byte, at which a plain literal would
    // end. 17 bytes fill one row of 16 and leave one for the next.
    plain.Feed(std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 17));
    EXPECT_EQ(Utf8(plain.Row(2)), "00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(Utf8(plain.Row(3)), "10");
}

TEST(InterpreterSequencesTest, LocalTextStandsOnLinesOfItsOwn) {
    TestTerminal t;
    t.Feed("prompt");
    // The cursor stands behind "prompt", so the break before moves to row 1, and the break after
    // leaves it on row 2.
    t.processor.ShowLocalText("status", 6, LOCAL_TEXT_BREAK_BEFORE | LOCAL_TEXT_BREAK_AFTER);
    EXPECT_EQ(Utf8(t.Rows()), "prompt|status");
    EXPECT_EQ(t.screen.cursorRow, 2);
    // The cursor is already at the start of a line, so the break before adds nothing and only the
    // one after moves it, from row 2 to row 3.
    t.processor.ShowLocalText("", 0, LOCAL_TEXT_BREAK_BEFORE | LOCAL_TEXT_BREAK_AFTER);  // one empty line
    EXPECT_EQ(t.screen.cursorRow, 3);
    t.processor.hexDump = 1;
    // Local text is shown as it is even while received bytes are dumped, and the dump setting must
    // be the same afterwards.
    t.processor.ShowLocalText("x", 1, 0);
    EXPECT_EQ(Utf8(t.Row(3)), "x");
    EXPECT_EQ(t.processor.hexDump, 1);
}

}  // namespace
