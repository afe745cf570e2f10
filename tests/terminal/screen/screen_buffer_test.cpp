// The text screen's writing, wrapping, wide characters, tabs, attributes and saved cursor.
#include <gtest/gtest.h>

#include <string>

#include "tests/terminal/screen/screen_fixture.h"

namespace {

// One UTF-16 unit that fills two columns, so after it a cursor's index in the line and its display
// column differ.
constexpr char16_t kWide = u'\u4E00';  // an East Asian wide character

using ScreenBufferTest = ScreenFixture;

// The wrap is deferred. The 80th character leaves the cursor at column 80, one past the last, with
// LINE_AT_MARGIN set; only the next character starts row 1, and the flag on row 0 then changes
// from LINE_AT_MARGIN to LINE_WRAPPED.
TEST_F(ScreenBufferTest, EightyCharactersWaitAtTheMarginAndTheNextOneWraps) {
    Write(std::string(80, 'a'));
    EXPECT_EQ(screen.cursorRow, 0);
    EXPECT_EQ(screen.CursorColumn(), 80);
    EXPECT_NE(screen.cursorLine->flags & LINE_AT_MARGIN, 0);
    EXPECT_EQ(screen.cursorLine->flags & LINE_WRAPPED, 0);

    Write("b");
    EXPECT_EQ(Row(0), std::u16string(80, u'a'));
    EXPECT_EQ(Row(1), u"b");
    EXPECT_EQ(screen.cursorRow, 1);
    EXPECT_EQ(screen.CursorColumn(), 1);
    EXPECT_NE(screen.LineAtRow(0)->flags & LINE_WRAPPED, 0);
    EXPECT_EQ(screen.LineAtRow(0)->flags & LINE_AT_MARGIN, 0);
    ExpectConsistent();
}

TEST_F(ScreenBufferTest, LongTextWrapsOverSeveralLinesWithItsAttributes) {
    screen.attr.colorFlags = COLOR_FG_SET;
    screen.attr.foreground = 2;
    Write(std::string(200, 'x'));
    // 200 characters make 80 + 80 + 40. Cell 39 of row 2 is the last one written, so its colour
    // shows that the attribute survived both wraps.
    EXPECT_EQ(Row(0).size(), 80u);
    EXPECT_EQ(Row(1).size(), 80u);
    EXPECT_EQ(Row(2), std::u16string(40, u'x'));
    EXPECT_EQ(AttrAt(2, 39).foreground, 2);
    EXPECT_EQ(screen.CursorColumn(), 40);
    ExpectConsistent();
}

TEST_F(ScreenBufferTest, BackspaceFromTheMarginAndFromAContinuationLine) {
    Write(std::string(80, 'a'));
    screen.Backspace();  // from the waiting position past the last column
    // 78, not 79: the waiting position counts as the last column, and the step goes left from
    // there.
    EXPECT_EQ(screen.CursorColumn(), 78);
    EXPECT_EQ(screen.cursorLine->flags & LINE_AT_MARGIN, 0);

    screen.MoveCursor(79, 0);
    Write("zb");  // z in the last column, b wraps
    EXPECT_EQ(screen.cursorRow, 1);
    screen.CursorLeft(1);
    // At the start of a continuation line Backspace goes up to the last cell of the row it
    // continues, here index 79.
    ASSERT_EQ(screen.cursorIndex, 0);
    screen.Backspace();
    EXPECT_EQ(screen.cursorRow, 0);
    EXPECT_EQ(screen.cursorIndex, 79);
    ExpectConsistent();
}

TEST_F(ScreenBufferTest, WideCharactersReplaceWholeCellsAndKeepTheRestInPlace) {
    Write("abcdef");
    screen.MoveCursor(1, 0);
    WriteWide(std::u16string(1, kWide));  // over b and c
    EXPECT_EQ(Row(0), std::u16string(u"a") + kWide + u"def");
    EXPECT_EQ(screen.CursorColumn(), 3);
    // The wide character covers columns 1 and 2 as the single index 1, so d is now index 2 but has
    // not moved on the display.
    EXPECT_EQ(screen.cursorLine->ColumnOf(2), 3);  // d stays in column 3

    screen.MoveCursor(1, 0);
    EXPECT_EQ(screen.cursorIndex, 1);
    Write("x");  // over the first cell of the wide character
    // Overwriting one half destroys the whole character; a blank fills the other half, so that def
    // keeps its columns.
    EXPECT_EQ(Row(0), u"ax def");

    // Writes to the line directly, past the screen's cursor handling. The wide character replaces
    // a and x in columns 0 and 1, so column 1 is its second half: index 0 with halfCell 1.
    screen.cursorLine->Write(0, std::u16string(1, kWide).data(), 1, DEFAULT_ATTRIBUTE_INDEX, nullptr, false);
    screen.MoveCursor(1, 0);
    EXPECT_EQ(screen.cursorIndex, 0);
    EXPECT_EQ(screen.halfCell, 1);
    EXPECT_EQ(screen.CursorColumn(), 1);
    ExpectConsistent();
}

TEST_F(ScreenBufferTest, WideCharacterThatDoesNotFitTheLastColumnWraps) {
    Write(std::string(79, 'a'));
    WriteWide(std::u16string(1, kWide));
    // Only column 79 was free and the character needs two. It moves down whole, and the free
    // column is not padded.
    EXPECT_EQ(Row(0), std::u16string(79, u'a'));
    EXPECT_EQ(Row(1), std::u16string(1, kWide));
    EXPECT_EQ(screen.CursorColumn(), 2);
}

TEST_F(ScreenBufferTest, CursorMotionStepsOverWideCharactersByCells) {
    WriteWide(std::u16string(u"a") + kWide + u"b");
    screen.MoveCursor(0, 0);
    // The a is in column 0, the wide character in 1 and 2, b in 3. Two steps reach column 2, the
    // second half of index 1; one more reaches b at index 2.
    screen.CursorRight(2);  // into the middle of the wide character
    EXPECT_EQ(screen.cursorIndex, 1);
    EXPECT_EQ(screen.halfCell, 1);
    screen.CursorRight(1);
    EXPECT_EQ(screen.cursorIndex, 2);
    screen.CursorRight(100);  // past the end by plain columns, never past the last column
    EXPECT_EQ(screen.CursorColumn(), 79);
    screen.CursorLeft(76);
    EXPECT_EQ(screen.CursorColumn(), 3);
    // A negative count goes to the start of the line instead of moving right.
    screen.CursorLeft(-1);
    EXPECT_EQ(screen.cursorIndex, 0);
}

TEST_F(ScreenBufferTest, TabAtTheEndIsStoredAndInsideTextMovesTheCursor) {
    Write("ab");
    screen.HorizontalTab();
    // At the end of the text the tab is stored as a character, which keeps the gap in the line;
    // inside the text it only moves the cursor.
    EXPECT_EQ(Row(0), u"ab\t");
    Write("cd");
    screen.MoveCursor(0, 0);
    screen.HorizontalTab();
    EXPECT_EQ(Row(0), u"ab\tcd");  // nothing written
    // A stored tab counts as one cell, so column 8 lies three columns past the end of "ab\tcd".
    EXPECT_EQ(screen.CursorColumn(), 8);
    // The index may lie past the text, which is 5 units long here.
    EXPECT_EQ(screen.cursorIndex, 8);
}

TEST_F(ScreenBufferTest, TabStopsAfterAWideCharacterUseTheDisplayColumn) {
    WriteWide(std::u16string(1, kWide));
    screen.SetTabStop();
    // The cursor is at index 1 but in column 2, and the stop is kept by column.
    EXPECT_TRUE(screen.tabStops.Has(2));
    EXPECT_NE(screen.mode & MODE_REPAINT_ALL, 0);
    Write("xxxxxxxxxx");
    screen.MoveCursor(0, 0);
    screen.HorizontalTab();
    EXPECT_EQ(screen.CursorColumn(), 2);
    screen.HorizontalTab();  // no explicit stop left: the interval stop
    EXPECT_EQ(screen.CursorColumn(), 8);
    screen.MoveCursor(2, 0);
    screen.ClearTabStop();
    EXPECT_FALSE(screen.tabStops.Has(2));
}

TEST_F(ScreenBufferTest, TabStopsBeyondTheLastColumnStopAtIt) {
    screen.SetTerminalSize(20, 5);
    Write(std::string(20, 'a'));
    screen.MoveCursor(17, 0);
    screen.HorizontalTab();
    // From column 17 no stop is left within the 20 columns, so the cursor goes to the last one,
    // and a second tab stays there.
    EXPECT_EQ(screen.CursorColumn(), 19);
    screen.HorizontalTab();
    EXPECT_EQ(screen.CursorColumn(), 19);
}

TEST_F(ScreenBufferTest, LineKeepsAtMost255AttributesAndFallsBackToTheDefault) {
    screen.SetTerminalSize(300, 5);
    // Each i gives a different pair of colours, i % 16 in front and i / 16 behind. Cell 254 has 14
    // and 15 and takes the last of the 255 entries; cell 255 finds no room and is stored with the
    // default attribute.
    for (int i = 0; i < 256; ++i) {
        screen.attr =
            IDvCellAttribute{uint8_t(COLOR_FG_SET | COLOR_BG_SET), 0, uint8_t(i % 16), uint8_t(i / 16), 0};
        Write("x");
    }
    IDvScreenLine* line = screen.LineAtRow(0);
    EXPECT_EQ(line->attrCount, 255);
    EXPECT_EQ(AttrAt(0, 254).background, 15);
    EXPECT_EQ(AttrAt(0, 254).foreground, 14);
    EXPECT_TRUE(AttrAt(0, 255).IsDefault());

    // Once cells are overwritten, their entries are taken back for new attributes.
    screen.attr = IDvCellAttribute{};
    screen.MoveCursor(0, 0);
    // Puts default cells over the first 200 attributes, so their entries are no longer used and
    // the bold one below finds a place.
    Write(std::string(200, ' '));
    screen.attr = IDvCellAttribute{COLOR_FG_SET, ATTR_BOLD, 3, 0, 0};
    Write("y");
    EXPECT_EQ(AttrAt(0, 200).attributes, ATTR_BOLD);
    EXPECT_LE(line->attrCount, 255);
    ExpectConsistent();
}

TEST_F(ScreenBufferTest, WrappingOntoALineWithManyAttributesNeverOverflowsItsTable) {
    // Spreads i over three fields so that the two ranges used below never meet: 5 gives foreground
    // 5 with no attribute bits, 261 gives foreground 5 with attribute bits 1.
    auto attribute = [](int i) {
        return IDvCellAttribute{uint8_t(COLOR_FG_SET | COLOR_BG_SET), uint8_t(i / 256), uint8_t(i % 16),
                                uint8_t((i / 16) % 16), 0};
    };
    screen.SetTerminalSize(400, 5);
    // Starts at column 101 to leave room on row 1 for the 100 cells that will be carried over and
    // for the z after them.
    screen.MoveCursor(101, 1);
    for (int i = 0; i < 254; ++i) {
        screen.attr = attribute(i);
        Write("n");
    }
    screen.MoveCursor(0, 0);
    screen.attr = IDvCellAttribute{};
    Write(std::string(200, '-'));
    for (int i = 0; i < 100; ++i) {
        screen.attr = attribute(256 + i);
        Write("m");
    }
    // A narrower screen leaves 100 cells of 100 attributes past the margin of row 0; the next
    // character carries them onto row 1, whose table holds 254 entries still in use.
    screen.SetTerminalSize(200, 5);
    screen.attr = IDvCellAttribute{};
    Write("z");
    IDvScreenLine* next = screen.LineAtRow(1);
    EXPECT_LE(next->attrCount, 255);
    // The narrowed row keeps the 200 default dashes; all 100 m cells have left it.
    EXPECT_EQ(Row(0), std::u16string(200, u'-'));
    EXPECT_EQ(Row(1).substr(0, 101), std::u16string(100, u'm') + u"z");
    // 100 carried cells and the z fill columns 0 to 100, followed by the 99 n cells that still fit
    // in 200 columns.
    EXPECT_EQ(Row(1).size(), 200u);
    // 254 entries in use leave room for one more. The first carried cell gets it, and the other 99
    // fall back to the default, which the z has anyway.
    EXPECT_TRUE(AttrAt(1, 0) == attribute(256));
    for (int i = 1; i < 101; ++i) EXPECT_TRUE(AttrAt(1, i).IsDefault()) << i;
    // The n cells did not move: column 101 still has attribute 0 and column 199 has attribute 98.
    for (int i = 101; i < 200; ++i) EXPECT_TRUE(AttrAt(1, i) == attribute(i - 101)) << i;
    ExpectConsistent();
}

TEST_F(ScreenBufferTest, WrappingKeepsTheAttributesOfTheMovedCells) {
    screen.SetTerminalSize(10, 5);
    Write("0123456789");
    // Narrowing alone moves nothing. The next character written takes 6789 down to row 1 and then
    // follows them.
    screen.SetTerminalSize(6, 5);
    screen.attr = IDvCellAttribute{COLOR_FG_SET, 0, 3, 0, 0};
    Write("x");
    EXPECT_EQ(Row(0), u"012345");
    EXPECT_EQ(Row(1), u"6789x");
    // Cell 3 is the carried 9, which keeps the default although the current attribute has changed;
    // cell 4 is the new x.
    EXPECT_TRUE(AttrAt(1, 3).IsDefault());
    EXPECT_EQ(AttrAt(1, 4).foreground, 3);
}

TEST_F(ScreenBufferTest, InsertModePushesTextAndLosesWhatPassesTheMargin) {
    Write(std::string(80, 'a'));
    screen.MoveCursor(0, 0);
    const char16_t x = u'x';
    screen.WriteCells(&x, 1, screen.attr, true, true, true);
    EXPECT_EQ(Row(0), u"x" + std::u16string(79, u'a'));
    // The a pushed over the margin is dropped, so no second line comes into being.
    EXPECT_EQ(screen.LineAtRow(1), nullptr);
    EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST_F(ScreenBufferTest, WithoutAutowrapTheLastColumnIsOverwritten) {
    // The cast is there because ~ works on int, which is wider than the mode field.
    screen.mode &= uint16_t(~MODE_AUTOWRAP);
    Write(std::string(79, 'a') + "bcd");
    // The b, c and d all land in column 79 and the last one stays. The cursor stays there too,
    // instead of waiting at column 80.
    EXPECT_EQ(Row(0), std::u16string(79, u'a') + u"d");
    EXPECT_EQ(screen.CursorColumn(), 79);
    EXPECT_EQ(screen.cursorRow, 0);
}

TEST_F(ScreenBufferTest, MoveCursorClampsAndCreatesMissingLines) {
    screen.MoveCursor(500, 500);
    EXPECT_EQ(screen.cursorRow, 23);
    EXPECT_EQ(screen.CursorColumn(), 79);
    // Lines are created only when needed: going to row 23 adds the ones up to it, which makes 24.
    EXPECT_EQ(screen.lineCount, 24);
    screen.MoveCursor(-5, -5);
    EXPECT_EQ(screen.cursorRow, 0);
    EXPECT_EQ(screen.CursorColumn(), 0);
    ExpectConsistent();
}

TEST_F(ScreenBufferTest, SavedCursorRestoresPositionSetsAndAttributeBitsButNotColours) {
    WriteWide(std::u16string(1, kWide));
    screen.g0 = CHARSET_DEC_GRAPHICS;
    screen.attr = IDvCellAttribute{COLOR_FG_SET, ATTR_BOLD, 1, 0, CHARSET_DEC_GRAPHICS};
    // From here each saved value is changed, so that RestoreCursor has something to bring back.
    // Foreground 5 is set after saving and must survive, since colours are not part of the saved
    // state.
    screen.SaveCursor();
    screen.MoveCursor(10, 5);
    screen.attr = IDvCellAttribute{COLOR_FG_SET, ATTR_UNDERLINE, 5, 0, 0};
    screen.g0 = 0;
    screen.mode &= uint16_t(~MODE_AUTOWRAP);
    screen.RestoreCursor();
    EXPECT_EQ(screen.cursorRow, 0);
    EXPECT_EQ(screen.CursorColumn(), 2);
    EXPECT_EQ(screen.attr.attributes, ATTR_BOLD);
    EXPECT_EQ(screen.attr.charset, CHARSET_DEC_GRAPHICS);
    EXPECT_EQ(screen.attr.foreground, 5);
    EXPECT_EQ(screen.g0, CHARSET_DEC_GRAPHICS);
    EXPECT_NE(screen.mode & MODE_AUTOWRAP, 0);
}

TEST_F(ScreenBufferTest, TitleGivesTheRemoteFolder) {
    struct Case {
        std::u16string title;
        std::u16string folder;
    };
    // A ~ counts as the home folder, written as a dot, only at the end or before a slash. In "x
    // ~y/z" it does neither, so the folder starts at the slash.
    const Case cases[] = {
        {u"host: ~/src", u"./src"}, {u"host:/var/log", u"/var/log"},
        {u"no folder here", u""},   {u"user@host:~", u"."},
        {u"x ~y/z", u"/z"},         {u"x ~/z", u"./z"},
        {u" host:/tmp ", u"/tmp"},
    };
    for (const Case& c : cases) {
        IDvWideString title(c.title.c_str());
        screen.SetTitleFolder(title, false);
        EXPECT_EQ(std::u16string(screen.remoteFolder.Text()), c.folder)
            << std::string(c.title.begin(), c.title.end());
    }
    IDvWideString fixed(u"/fixed");
    // A folder set with true is pinned: titles that come later with false no longer change it.
    screen.SetTitleFolder(fixed, true);
    IDvWideString later(u"host:/other");
    screen.SetTitleFolder(later, false);
    EXPECT_EQ(std::u16string(screen.remoteFolder.Text()), u"/fixed");
}

TEST_F(ScreenBufferTest, NewlineTextFollowsTheModes) {
    struct Case {
        uint16_t newline;
        uint16_t mode;
        const char* text;
    };
    // Without NEWLINE_REMOTE_SET the mode decides, and MODE_NEWLINE shortens the text to a single
    // \r. With it, the CR and LF bits name the characters.
    const Case cases[] = {
        {0, 0, "\r\n"},
        {0, MODE_NEWLINE, "\r"},
        {NEWLINE_REMOTE_SET | NEWLINE_REMOTE_CR, 0, "\r"},
        {NEWLINE_REMOTE_SET | NEWLINE_REMOTE_LF, 0, "\n"},
        {NEWLINE_REMOTE_SET | NEWLINE_REMOTE_CR | NEWLINE_REMOTE_LF, 0, "\r\n"},
    };
    for (const Case& c : cases) {
        screen.newlineMode = c.newline;
        screen.mode = c.mode;
        EXPECT_STREQ(screen.NewlineText(), c.text);
    }
}

TEST_F(ScreenBufferTest, OutputHoldChangesOnlyWhenItsStateChanges) {
    // The result tells whether the call changed anything, so repeating a state gives false.
    EXPECT_FALSE(screen.HoldOutput(false, false));  // flowing already
    EXPECT_TRUE(screen.HoldOutput(true, false));
    EXPECT_FALSE(screen.HoldOutput(true, false));
    // A wait of 0 only polls: the event is unsignalled while output is held and signalled while it
    // flows.
    EXPECT_EQ(WaitForSingleObject(screen.outputHold, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(screen.HoldOutput(false, false));
    EXPECT_EQ(WaitForSingleObject(screen.outputHold, 0), WAIT_OBJECT_0);
    screen.HoldOutput(true, false);
    screen.SetConnected(false);  // releases and closes it
    EXPECT_EQ(screen.outputHold, nullptr);
    // Holding works again after the handle was closed, because a new event is made;
    // InitTerminalState then lets the output flow.
    EXPECT_TRUE(screen.HoldOutput(true, false));
    screen.InitTerminalState();
    EXPECT_EQ(WaitForSingleObject(screen.outputHold, 0), WAIT_OBJECT_0);
}

}  // namespace
