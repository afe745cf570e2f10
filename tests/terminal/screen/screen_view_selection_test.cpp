// Pen selection and copy, word taps, double taps, mouse reports, find and the screen text.
#include <string>

#include "terminal/screen/screen_settings.h"
#include "tests/terminal/screen/screen_view_fixture.h"

namespace {

std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

class ScreenViewSelectionTest : public ScreenViewTest {
  protected:
    void SetUp() override {
        ScreenViewTest::SetUp();
        options_.clickMode = new int32_t(0);
        options_.loadFlags = 1;  // copy on pen lift
        screen->options = &options_;
    }
    void DragCells(int fromColumn, int fromRow, int toColumn, int toRow) {
        Drag(CellX(fromColumn), CellY(fromRow), CellX(toColumn), CellY(toRow));
    }
    void UsePanTaps(int32_t action) {
        *options_.clickMode = action;
        screen->SetViewFlags(VIEW_PAN_MODE, true);
    }
    std::u16string SentText() const {
        std::u16string all;
        for (const ViewRequest& r : requests) {
            if (r.code == TERMREQ_SEND_TEXT) all += r.text;
            if (r.code == TERMREQ_SEND_ENTER) all += u"<enter>";
        }
        return all;
    }

    IDvSessionBlock options_;
};

TEST_F(ScreenViewSelectionTest, PenLiftCopiesAcrossLinesAndDropsTheHighlight) {
    Feed("first line\r\nsecond line\r\nthird");
    DragCells(6, 0, 3, 1);
    EXPECT_EQ(Clipboard(), u"line\r\nseco");
    EXPECT_FALSE(screen->HasSelection());
    for (IDvScreenLine* line = screen->firstLine; line != nullptr; line = line->next)
        EXPECT_EQ(line->flags & LINE_SELECTED, 0);
    // Dragged upwards the ends are put in order.
    DragCells(2, 2, 7, 0);
    EXPECT_EQ(Clipboard(), u"ine\r\nsecond line\r\nthi");
}

TEST_F(ScreenViewSelectionTest, BlockOfWholeLinesAndWrappedLinesCopyWithCrLf) {
    // 35 characters on 30 columns wrap onto a second line.
    Feed("abcdefghijklmnopqrstuvwxyz012345678\r\nlast");
    ASSERT_NE(screen->LineAtRow(0)->flags & LINE_WRAPPED, 0);
    DragCells(0, 0, 29, 2);
    EXPECT_EQ(Clipboard(), u"abcdefghijklmnopqrstuvwxyz0123\r\n45678\r\nlast");
    // A tap past the end of a line selects nothing and leaves the clipboard alone.
    Tap(CellX(20), CellY(2));
    EXPECT_EQ(Clipboard(), u"abcdefghijklmnopqrstuvwxyz0123\r\n45678\r\nlast");
}

TEST_F(ScreenViewSelectionTest, SelectAllAndCopySelection) {
    screen->options = nullptr;  // no copy on pen lift: the selection stays
    Feed("one\r\n\ttab\r\nthree");
    screen->SelectAll();
    ASSERT_TRUE(screen->HasSelection());
    EXPECT_TRUE(screen->CopySelection());
    EXPECT_EQ(Clipboard(), u"one\r\n\ttab\r\nthree");
}

TEST_F(ScreenViewSelectionTest, DoubleTapSelectsTheWordOrTheLine) {
    screen->options = nullptr;
    Feed("say hello-world. now\r\n   ");
    Pen(WM_LBUTTONDBLCLK, CellX(6), CellY(0), MK_LBUTTON);
    EXPECT_EQ(screen->SelectionText(), u"hello-world");
    // On blanks there is no word: the whole line.
    Pen(WM_LBUTTONDBLCLK, CellX(1), CellY(1), MK_LBUTTON);
    EXPECT_EQ(screen->SelectionText(), u"   ");
}

TEST_F(ScreenViewSelectionTest, WordsUnderThePen) {
    struct Case {
        const char16_t* line;
        int32_t t;
        const char16_t* word;  // null: no word
    };
    const Case cases[] = {
        {u"see http://example.com/x. ok", 10, u"http://example.com/x"},
        {u"see http://example.com/x. ok", 5, u"http"},
        {u"key=value;", 6, u"value"},
        {u"key=value;", 1, u"key"},
        {u"a)b", 2, u"b"},
        {u"(user@host.)", 3, u"user@host"},
        {u"[a]:b", 1, u"a"},
        {u"[a]:b", 4, u"b"},
        {u"x 7 y", 2, u"7"},
        {u"x - y", 2, nullptr},
        {u"a  b", 1, nullptr},
        {u"\u00e9t\u00e9 x", 1, u"\u00e9t\u00e9"},
        {u"--opt--", 3, u"opt"},
    };
    for (const Case& c : cases) {
        std::u16string line(c.line);
        int32_t start = -1, end = -1;
        bool found = FindWordAt(line.data(), int32_t(line.size()), c.t, &start, &end);
        std::u16string word = found ? line.substr(size_t(start), size_t(end - start)) : u"<none>";
        EXPECT_EQ(word, c.word != nullptr ? c.word : u"<none>") << "at " << c.t << " in " << Utf8(line);
    }
}

TEST_F(ScreenViewSelectionTest, WordTapSendsTheAddressAndEnter) {
    Feed("see http://example.com/x. ok\r\nport 7 open");
    UsePanTaps(1);
    Tap(CellX(12), CellY(0));
    EXPECT_EQ(SentText(), u"http://example.com/x<enter>");
    EXPECT_FALSE(screen->HasSelection());
    // A single digit with tap action 1 goes without Enter; action 2 always adds it.
    requests.clear();
    Tap(CellX(5), CellY(1));
    EXPECT_EQ(SentText(), u"7");
    *options_.clickMode = 2;
    requests.clear();
    Tap(CellX(5), CellY(1));
    EXPECT_EQ(SentText(), u"7<enter>");
    // The text stops at '=' or ')'.
    requests.clear();
    Feed("\r\nname=value)");
    Tap(CellX(1), CellY(2));
    EXPECT_EQ(SentText(), u"name<enter>");
}

TEST_F(ScreenViewSelectionTest, WordTapNeedsFocusAndConnection) {
    Feed("word");
    UsePanTaps(1);
    screen->SetConnected(false);
    Tap(CellX(1), CellY(0));
    EXPECT_EQ(SentText(), u"");
    screen->SetConnected(true);
    SetFocus(nullptr);
    Tap(CellX(1), CellY(0));
    EXPECT_EQ(SentText(), u"");
    SetFocus(window);
    Tap(CellX(1), CellY(0));
    EXPECT_EQ(SentText(), u"word<enter>");
}

TEST_F(ScreenViewSelectionTest, MouseReportsForTapsAndDoubleTaps) {
    Feed("\x1b[?1000h");
    Tap(CellX(0), CellY(0));
    EXPECT_EQ(SentBytes(), std::string("\x1b[M\x20\x21\x21\x1b[M\x23\x21\x21", 12));
    requests.clear();
    Feed("ab\xe4\xb8\x80z");  // a wide character takes columns 2 and 3
    Pen(WM_LBUTTONDBLCLK, CellX(4), CellY(0), MK_LBUTTON);
    EXPECT_EQ(SentBytes(), std::string("\x1b[M\x23\x25\x21\x1b[M\x20\x25\x21", 12));
    requests.clear();
    // Past the end of the line whole cells count, limited to the last column.
    Tap(CellX(29) + 100, CellY(1));
    EXPECT_EQ(SentBytes().substr(4, 2), std::string("\x3e\x22"));
    // In view mode the pen selects instead.
    requests.clear();
    screen->SetViewFlags(VIEW_BROWSE_MODE, true);
    Tap(CellX(0), CellY(0));
    EXPECT_EQ(SentBytes(), "");
}

TEST_F(ScreenViewSelectionTest, FindMovesThroughMatches) {
    screen->options = nullptr;
    Feed("alpha one\r\nbeta gamma\r\nAlpha betamax");
    EXPECT_TRUE(screen->FindText(u"alpha", FIND_FORWARD));
    EXPECT_EQ(screen->selectionAnchor.line, screen->LineAtRow(0));
    EXPECT_EQ(screen->SelectionText(), u"alpha");
    // The next search starts after a selection that is a match.
    EXPECT_TRUE(screen->FindText(u"alpha", FIND_FORWARD));
    EXPECT_EQ(screen->selectionAnchor.line, screen->LineAtRow(2));
    EXPECT_EQ(screen->SelectionText(), u"Alpha");
    // No further match: the match stays selected.
    EXPECT_FALSE(screen->FindText(u"alpha", FIND_FORWARD));
    EXPECT_EQ(screen->SelectionText(), u"Alpha");
    // Case-sensitively "Alpha" is no match for "alpha": the search starts over.
    EXPECT_TRUE(screen->FindText(u"alpha", FIND_FORWARD | FIND_CASE_SENSITIVE));
    EXPECT_EQ(screen->selectionAnchor.line, screen->LineAtRow(0));
    EXPECT_FALSE(screen->FindText(u"Gamma", FIND_FORWARD | FIND_CASE_SENSITIVE));
    EXPECT_FALSE(screen->HasSelection());  // the old selection was no match for "Gamma"
    // Backward from the end, whole words: "betamax" is passed over.
    EXPECT_TRUE(screen->FindText(u"beta", FIND_WHOLE_WORD));
    EXPECT_EQ(screen->selectionAnchor.line, screen->LineAtRow(1));
    EXPECT_FALSE(screen->FindText(u"beta", 0));  // nothing before the match
    EXPECT_EQ(screen->selectionAnchor.line, screen->LineAtRow(1));
    EXPECT_TRUE(screen->FindText(u"beta", FIND_FORWARD));
    EXPECT_EQ(screen->selectionAnchor.line, screen->LineAtRow(2));
    EXPECT_EQ(screen->selectionAnchor.index, 6);
    EXPECT_TRUE(screen->FindText(u"ma", 0));
    EXPECT_EQ(screen->selectionAnchor.line, screen->LineAtRow(2));
    EXPECT_EQ(screen->selectionAnchor.index, 10);
}

TEST_F(ScreenViewSelectionTest, FindScrollsTheMatchIntoView) {
    screen->options = nullptr;
    std::string text;
    for (int i = 0; i < 60; ++i) text += (i == 5 || i == 50 ? "needle\r\n" : "hay\r\n");
    Feed(text);
    ASSERT_GT(screen->viewTopIndex, 5);
    EXPECT_TRUE(screen->FindText(u"needle", FIND_FORWARD));
    EXPECT_EQ(screen->viewTopIndex, 4);  // on the second row
    SendMessageW(window, WM_VSCROLL, SB_TOP, 0);
    screen->DropSelection();
    EXPECT_TRUE(screen->FindText(u"needle", 0));
    EXPECT_EQ(screen->viewTopIndex, 50 - (screen->visibleRows - 2));  // on the second-last row
}

TEST_F(ScreenViewSelectionTest, ScreenTextShowsLineDrawing) {
    Feed("plain jq\r\n\x1b(0lqk\x1b(B x\r\n");
    IDvStringArray rows;
    screen->GetScreenText(&rows);
    ASSERT_EQ(rows.count, 3);
    EXPECT_EQ(std::u16string(rows.items[0]), u"plain jq");
    EXPECT_EQ(std::u16string(rows.items[1]), u"\u250C\u2500\u2510 x");
    EXPECT_EQ(std::u16string(rows.items[2]), u"");
}

TEST_F(ScreenViewSelectionTest, NewTextDropsTheSelectionAtTheNextPaint) {
    screen->options = nullptr;
    Feed("keep this");
    DragCells(0, 0, 3, 0);
    ASSERT_EQ(screen->SelectionText(), u"keep");
    Pump();
    EXPECT_TRUE(screen->HasSelection());
    Feed(" and more");
    Pump();
    EXPECT_FALSE(screen->HasSelection());
}

TEST_F(ScreenViewSelectionTest, DraggingNearTheBottomScrollsAndExtends) {
    screen->options = nullptr;
    std::string text;
    for (int i = 0; i < 40; ++i) text += "l" + std::to_string(i) + "\r\n";
    Feed(text);
    SendMessageW(window, WM_VSCROLL, SB_PAGEUP, 0);
    const int32_t top = screen->viewTopIndex;
    Post(WM_LBUTTONDOWN, CellX(0), CellY(2), MK_LBUTTON);
    Post(WM_MOUSEMOVE, CellX(1), kHeight - 1, MK_LBUTTON);
    Pump();
    ASSERT_TRUE(screen->autoScrollRunning);
    device_.AdvanceClock(kAutoScrollPeriodMs);
    Pump();
    EXPECT_EQ(screen->viewTopIndex, top + 1);
    device_.AdvanceClock(kAutoScrollPeriodMs);
    Pump();
    EXPECT_EQ(screen->viewTopIndex, top + 2);
    // The selection follows to the line now under the pen.
    EXPECT_EQ(screen->selectionEnd.line, ViewLine(19));
    Pen(WM_LBUTTONUP, CellX(1), kHeight - 1);
    EXPECT_FALSE(screen->autoScrollRunning);
    device_.AdvanceClock(kAutoScrollPeriodMs * 4);
    Pump();
    EXPECT_EQ(screen->viewTopIndex, top + 2);
}

TEST_F(ScreenViewSelectionTest, PanDragScrollsByIconSteps) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "p" + std::to_string(i) + "\r\n";
    Feed(text);
    screen->SetViewFlags(VIEW_PAN_MODE, true);
    const int32_t top = screen->viewTopIndex;
    const int step = GetSystemMetrics(SM_CYSMICON);
    // Two icon heights down pull the view back by 2 x 2 lines, and hold the output.
    Drag(100, 100, 100, 100 + 2 * step);
    EXPECT_EQ(screen->viewTopIndex, top - 4);
    EXPECT_TRUE(OutputHeld());
    EXPECT_FALSE(screen->HasSelection());
    // Up again, as far as the bottom: the output flows.
    Drag(100, 200, 100, 200 - 4 * step);
    EXPECT_EQ(screen->viewTopIndex, top);
    EXPECT_FALSE(OutputHeld());
}

}  // namespace
