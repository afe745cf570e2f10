// Line feeds, scroll regions, erasing, line and character insertion and deletion, the line
// limit, the reset and the view's following of the cursor at the end of a chunk.
#include <gtest/gtest.h>

#include <string>

#include "tests/terminal/screen/screen_fixture.h"

namespace {

using ScreenEditingTest = ScreenFixture;

// Writes "row N" on every row of the terminal area.
void FillRows(ScreenEditingTest* test, IDvScreenData_TextTerm& s, int32_t rows) {
    // Rows are reached with MoveCursor rather than line feeds, so nothing scrolls while filling.
    // The cursor ends just after the text of the last filled row; with 24 rows that is row 23,
    // which the bottom line feed test relies on.
    for (int32_t r = 0; r < rows; ++r) {
        s.MoveCursor(0, r);
        std::string text = "row " + std::to_string(r);
        s.WriteText(text.data(), int32_t(text.size()));
    }
    (void)test;
}

// Widens byte by byte, which is enough because the text is plain ASCII. It must build the same
// string as FillRows, or the row comparisons lose their meaning.
std::u16string RowName(int r) {
    std::string s = "row " + std::to_string(r);
    return std::u16string(s.begin(), s.end());
}

// FillRows leaves the cursor on row 23, so one feed has to add a line: the count goes from 24 to
// 25, the area starts one line lower, and "row 0" stays in the list above it.
TEST_F(ScreenEditingTest, LineFeedAtTheBottomKeepsTheLineInTheHistory) {
    FillRows(this, screen, 24);
    screen.LineFeed(1, true, true);
    EXPECT_EQ(screen.cursorRow, 23);
    EXPECT_EQ(Row(0), RowName(1));
    EXPECT_EQ(Row(23), u"");
    EXPECT_EQ(screen.lineCount, 25);
    // Row() counts from the top of the terminal area and cannot reach the history, so the oldest
    // line is read through firstLine.
    EXPECT_EQ(std::u16string(screen.firstLine->text, size_t(screen.firstLine->length)), RowName(0));
    ExpectConsistent();
}

// The region is zero-based and includes both ends, here rows 2 to 10. A feed on row 10 removes
// "row 2", moves rows 3 to 10 up by one and blanks row 10. The count stays at 24 because a line
// leaving a region does not go to the history.
TEST_F(ScreenEditingTest, LineFeedInsideARegionDeletesTheLineLeavingItsTop) {
    FillRows(this, screen, 24);
    screen.SetScrollRegion(2, 10);
    screen.MoveCursor(3, 10);
    screen.LineFeed(1, true, true);
    EXPECT_EQ(screen.cursorRow, 10);
    EXPECT_EQ(screen.CursorColumn(), 3);
    EXPECT_EQ(Row(1), RowName(1));
    EXPECT_EQ(Row(2), RowName(3));
    EXPECT_EQ(Row(9), RowName(10));
    EXPECT_EQ(Row(10), u"");
    EXPECT_EQ(Row(11), RowName(11));
    EXPECT_EQ(screen.lineCount, 24);
    ExpectConsistent();
}

// The mirror case: at row 2 the line on row 10 is dropped, rows 2 to 9 move down to 3 to 10, and
// row 2 becomes blank. Row 11 lies outside the region and must not move.
TEST_F(ScreenEditingTest, ReverseIndexAtTheRegionTopPushesOutItsLastLine) {
    FillRows(this, screen, 24);
    screen.SetScrollRegion(2, 10);
    screen.MoveCursor(0, 2);
    screen.ReverseLineFeed(1, true, true);
    EXPECT_EQ(screen.cursorRow, 2);
    EXPECT_EQ(Row(2), u"");
    EXPECT_EQ(Row(3), RowName(2));
    EXPECT_EQ(Row(10), RowName(9));
    EXPECT_EQ(Row(11), RowName(11));
    ExpectConsistent();
}

TEST_F(ScreenEditingTest, CursorMovesWithoutScrollingStopAtTheRegionAndTheScreen) {
    screen.SetScrollRegion(2, 10);
    screen.MoveCursor(0, 5);
    // With scrolling off the move is clamped: 5 + 20 would be row 25, but a cursor that starts
    // inside the region stops at its bottom, row 10.
    EXPECT_TRUE(screen.LineFeed(20, false, true));
    EXPECT_EQ(screen.cursorRow, 10);
    screen.MoveCursor(0, 15);
    // Row 15 is below the region, so the limit is the last row of the screen, 23, instead of the
    // region's bottom.
    screen.LineFeed(20, false, true);
    EXPECT_EQ(screen.cursorRow, 23);
    // Going up from 23 by 20 gives row 3: the region's bottom at row 10 does not stop a cursor
    // that comes from below. The next move starts inside the region and stops at its top, row 2.
    screen.ReverseLineFeed(20, false, true);
    EXPECT_EQ(screen.cursorRow, 3);
    screen.ReverseLineFeed(20, false, true);
    EXPECT_EQ(screen.cursorRow, 2);
    screen.MoveCursor(0, 1);
    // Scrolling is allowed here, yet the cursor on row 1 is above the region, so the move just
    // stops at row 0.
    screen.ReverseLineFeed(5, true, true);
    EXPECT_EQ(screen.cursorRow, 0);
    ExpectConsistent();
}

TEST_F(ScreenEditingTest, InsertAndDeleteLinesWorkInsideTheRegionOnly) {
    FillRows(this, screen, 24);
    screen.SetScrollRegion(2, 10);
    screen.MoveCursor(0, 15);
    // Row 15 is outside the region, so both calls must do nothing. Had they acted, the pair would
    // not cancel out: the deleted "row 15" would come back as a blank line.
    screen.DeleteLines(1);
    screen.InsertLines(1);
    for (int r = 0; r < 24; ++r) EXPECT_EQ(Row(r), RowName(r)) << r;

    screen.MoveCursor(4, 5);
    // Rows 5 to 8 move to 7 to 10, and the old rows 9 and 10 are pushed out at the region's
    // bottom.
    screen.InsertLines(2);
    EXPECT_EQ(Row(5), u"");
    EXPECT_EQ(Row(6), u"");
    EXPECT_EQ(Row(7), RowName(5));
    EXPECT_EQ(Row(10), RowName(8));
    EXPECT_EQ(Row(11), RowName(11));
    EXPECT_EQ(screen.cursorRow, 5);

    // Removes the two blank lines and "row 5" from rows 5 to 7. "row 6" to "row 8" move up into
    // their place, and blanks fill rows 8 to 10, so the line count does not change.
    screen.DeleteLines(3);
    EXPECT_EQ(Row(5), RowName(6));
    EXPECT_EQ(Row(7), RowName(8));
    EXPECT_EQ(Row(8), u"");
    EXPECT_EQ(Row(10), u"");
    EXPECT_EQ(Row(11), RowName(11));
    EXPECT_EQ(screen.lineCount, 24);
    ExpectConsistent();
}

TEST_F(ScreenEditingTest, EraseInLineCutsOrFillsWithTheBackground) {
    Write("abcdefgh");
    screen.MoveCursor(3, 0);
    // With the default attribute the line is simply cut at the cursor, leaving a length of 3
    // rather than trailing blanks.
    screen.EraseInLine(0);
    EXPECT_EQ(Row(0), u"abc");

    screen.attr = IDvCellAttribute{COLOR_BG_SET, 0, 0, 4, 0};
    // A set background has to be stored in cells, so the same erase now writes real spaces from
    // column 3 to the margin: 3 + 77 = 80. Column 2 keeps its default attribute.
    screen.EraseInLine(0);
    EXPECT_EQ(Row(0), u"abc" + std::u16string(77, u' '));
    EXPECT_EQ(AttrAt(0, 79).background, 4);
    EXPECT_TRUE(AttrAt(0, 2).IsDefault());

    screen.attr = IDvCellAttribute{};
    screen.MoveCursor(1, 0);
    // Mode 1 includes the cursor's own cell, so columns 0 and 1 are blanked and "c" stays. The
    // fourth character is a space left by the coloured erase above.
    screen.EraseInLine(1);
    EXPECT_EQ(Row(0).substr(0, 4), u"  c ");
    screen.EraseInLine(2);
    EXPECT_EQ(Row(0), u"");
}

TEST_F(ScreenEditingTest, EraseBelowTheCursorOnTheFirstRowKeepsTheTextLeftOfIt) {
    Write("abcdefgh");
    screen.MoveCursor(0, 1);
    Write("second");
    // Column 5 is not the home position, so the erase works in place: row 0 is cut after "abcde"
    // and the rows below are emptied.
    screen.MoveCursor(5, 0);
    screen.EraseInDisplay(0);
    EXPECT_EQ(Row(0), u"abcde");
    EXPECT_EQ(Row(1), u"");
    EXPECT_EQ(screen.lineCount, 24);  // lines exist down to the last row
    ExpectConsistent();
}

TEST_F(ScreenEditingTest, EraseDisplayStartsAFreshPageAndKeepsTheOldOneInTheHistory) {
    FillRows(this, screen, 5);
    screen.MoveCursor(0, 0);
    screen.EraseInDisplay(0);  // at home: the same as mode 2
    EXPECT_EQ(Row(0), u"");
    // The five filled lines have indexes 0 to 4, so the fresh page starts at index 5 and the view
    // moves there with it.
    EXPECT_EQ(screen.AreaTopIndex(), 5);
    EXPECT_EQ(screen.viewTopIndex, 5);
    EXPECT_EQ(std::u16string(screen.firstLine->text, size_t(screen.firstLine->length)), RowName(0));

    screen.MoveCursor(7, 3);
    Write("x");
    screen.EraseInDisplay(2);  // keeps the cursor's row and column
    EXPECT_EQ(screen.cursorRow, 3);
    EXPECT_EQ(screen.CursorColumn(), 8);
    EXPECT_EQ(Row(3), u"");
    ExpectConsistent();
}

TEST_F(ScreenEditingTest, EraseAboveTheCursorAndColouredFreshPage) {
    FillRows(this, screen, 4);
    screen.MoveCursor(2, 2);
    screen.EraseInDisplay(1);
    EXPECT_EQ(Row(0), u"");
    EXPECT_EQ(Row(1), u"");
    // The cursor cell is erased too, so columns 0 to 2 become blanks and " 2" remains of "row 2".
    EXPECT_EQ(Row(2), u"   " + RowName(2).substr(3));
    EXPECT_EQ(Row(3), RowName(3));

    screen.attr = IDvCellAttribute{COLOR_BG_SET, 0, 0, 1, 0};
    // A coloured page cannot consist of empty lines: all 24 rows must exist with 80 blank cells
    // that carry the background.
    screen.EraseInDisplay(2);
    for (int r = 0; r < 24; ++r) {
        EXPECT_EQ(Row(r), std::u16string(80, u' ')) << r;
        EXPECT_EQ(AttrAt(r, 40).background, 1);
    }
    ExpectConsistent();
}

TEST_F(ScreenEditingTest, CharactersAreInsertedAndDeletedByCells) {
    Write("abcdef");
    screen.MoveCursor(2, 0);
    screen.InsertBlanks(3);
    EXPECT_EQ(Row(0), u"ab   cdef");
    EXPECT_EQ(screen.CursorColumn(), 2);
    // Removes the three inserted blanks and "c". The cursor has stayed at column 2, so "def"
    // closes up behind "ab".
    screen.DeleteChars(4);
    EXPECT_EQ(Row(0), u"abdef");

    screen.attr = IDvCellAttribute{COLOR_BG_SET, 0, 0, 2, 0};
    // "d" and "e" go and "f" moves to column 2. The two vacated cells at the old end of the text
    // become blanks with the current background, so the length stays 5.
    screen.DeleteChars(2);
    EXPECT_EQ(Row(0), u"abf  ");
    EXPECT_EQ(AttrAt(0, 4).background, 2);

    screen.attr = IDvCellAttribute{};
    screen.MoveCursor(0, 1);
    Write(std::string(80, 'q'));
    screen.MoveCursor(78, 1);
    screen.InsertBlanks(5);  // what passes the margin is lost
    EXPECT_EQ(Row(1), std::u16string(78, u'q') + u"  ");
    ExpectConsistent();
}

TEST_F(ScreenEditingTest, AlignmentFillCoversTheScreenAndHomesTheCursor) {
    // Starts away from the home position so that the final checks can tell that the fill moved the
    // cursor.
    screen.MoveCursor(5, 5);
    screen.FillScreen(u'E');
    for (int r = 0; r < 24; ++r) EXPECT_EQ(Row(r), std::u16string(80, u'E')) << r;
    EXPECT_EQ(screen.cursorRow, 0);
    EXPECT_EQ(screen.CursorColumn(), 0);
}

TEST_F(ScreenEditingTest, LineLimitFreesTheOldestLinesButNeverTheTerminalArea) {
    struct Case {
        int32_t limit;
        int32_t kept;
    };
    // A limit of 10 is smaller than the 24 rows of the terminal area, so 24 lines are kept; a
    // limit of 100 is met exactly.
    for (Case c : {Case{100, 100}, Case{10, 24}}) {
        IDvScreenData_TextTerm s(nullptr);
        s.SetTerminalSize(80, 24);
        s.SetLineLimit(c.limit);
        for (int i = 0; i < 500; ++i) {
            EnterCriticalSection(&s.lock);
            IDvUpdateRecord record;
            s.BeginUpdate(&record);
            std::string text = "line " + std::to_string(i);
            s.WriteText(text.data(), int32_t(text.size()));
            // Puts the cursor on the line's first character, as a carriage return would, before
            // the line feed.
            s.cursorIndex = 0;
            s.LineFeed(1, true, false);
            s.EndUpdate(record, true);
            // Checked on every pass, because the limit must already hold when EndUpdate returns,
            // not just after the last line.
            ASSERT_LE(s.lineCount, c.kept);
        }
        EXPECT_EQ(s.lineCount, c.kept);
        ScreenFixture::ExpectScreenConsistent(s);
    }
}

TEST_F(ScreenEditingTest, SelectionIsDroppedWhenItsLineLeavesTheHistory) {
    FillRows(this, screen, 24);
    IDvScreenLine* first = screen.firstLine;
    IDvScreenLine* third = first->next->next;
    screen.selectionAnchor.line = first;
    screen.selectionEnd.line = third;
    for (IDvScreenLine* line = first; line != third->next; line = line->next) line->flags |= LINE_SELECTED;
    // The list holds exactly 24 lines here. The feed makes it 25, so applying the limit removes
    // the line with the selection anchor. After that "first" must not be used; the loop below
    // starts from the new firstLine. The flags of the two selected lines that survive must be
    // cleared too.
    screen.SetLineLimit(24);
    screen.LineFeed(1, true, true);
    screen.ApplyHistoryLimit();
    EXPECT_FALSE(screen.HasSelectionLines());
    for (IDvScreenLine* line = screen.firstLine; line != nullptr; line = line->next) {
        EXPECT_EQ(line->flags & LINE_SELECTED, 0);
    }
    ExpectConsistent();
}

TEST_F(ScreenEditingTest, ViewFollowsTheCursorUnlessScrolledBack) {
    auto chunk = [&](int lines) {
        EnterCriticalSection(&screen.lock);
        IDvUpdateRecord record;
        screen.BeginUpdate(&record);
        for (int i = 0; i < lines; ++i) {
            Write("text");
            screen.cursorIndex = 0;
            screen.LineFeed(1, true, false);
        }
        screen.EndUpdate(record, true);
    };
    chunk(30);
    EXPECT_EQ(screen.viewTopIndex, screen.AreaTopIndex());
    chunk(100);  // more than a page in one chunk
    EXPECT_EQ(screen.viewTopIndex, screen.AreaTopIndex());

    screen.viewTop = screen.firstLine;  // the user scrolls back to the top of the history
    // viewTop and viewTopIndex describe the same line and have to be set together;
    // ExpectConsistent compares them.
    screen.viewTopIndex = 0;
    chunk(5);
    EXPECT_EQ(screen.viewTopIndex, 0);
    ExpectConsistent();
}

TEST_F(ScreenEditingTest, ResetStartsBelowTheTextAndFullResetRestoresTheModes) {
    FillRows(this, screen, 3);
    // savedMode and mode differ on purpose: the plain reset must keep MODE_INSERT, and the full
    // reset must bring back MODE_AUTOWRAP.
    screen.savedMode = MODE_AUTOWRAP;
    screen.mode = MODE_INSERT;
    screen.SetScrollRegion(1, 2);
    screen.attr.attributes = ATTR_BOLD;
    screen.Reset(false);
    EXPECT_EQ(screen.cursorRow, 0);
    // The three filled lines stay above, so the new page starts at index 3.
    EXPECT_EQ(screen.AreaTopIndex(), 3);
    EXPECT_EQ(screen.viewTopIndex, 3);
    EXPECT_EQ(screen.mode, MODE_INSERT);
    EXPECT_EQ(screen.attr.attributes, ATTR_BOLD);

    screen.Reset(true);
    EXPECT_EQ(screen.AreaTopIndex(), 3);  // nothing written since: no new line
    EXPECT_EQ(screen.mode, MODE_AUTOWRAP);
    EXPECT_TRUE(screen.attr.IsDefault());
    EXPECT_FALSE(screen.GetScrollRegion(nullptr, nullptr));
    EXPECT_EQ(std::u16string(screen.firstLine->text, size_t(screen.firstLine->length)), RowName(0));
    ExpectConsistent();
}

}  // namespace
