// Layout on resize, the virtual size, the caret and its delayed update, the blink timer and a
// paint that finds the screen lock taken.
#include <string>

#include "tests/terminal/screen/screen_view_fixture.h"

namespace {

class ScreenViewLayoutTest : public ScreenViewTest {
  protected:
    // Paints what is pending, then lets the delayed caret update run.
    void SettleCaret() {
        Pump();
        // The caret waits for 100 ms without a request, so 200 ms is past that wait and the second
        // Pump can run the update.
        device_.AdvanceClock(200);
        Pump();
    }
};

TEST_F(ScreenViewLayoutTest, ColumnsAndRowsFromTheWindowAndTheColumnModes) {
    ASSERT_EQ(screen->cellWidth, 8);
    ASSERT_EQ(screen->cellHeight, 16);
    struct Case {
        uint16_t modes;
        int32_t virtualColumns;
        int32_t virtualRows;
        int32_t columns;
        int32_t rows;
    };
    // A window of 100 x 160 pixels holds 100 / 8 = 12 whole columns and 160 / 16 = 10 rows.
    // MODE_COLUMNS_132 gives 132 columns with or without MODE_COLUMNS_SET, and MODE_COLUMNS_SET
    // alone gives 80. The virtual size 40 x 30 counts because it exceeds the window; 5 x 5 is
    // below it, so the window's 12 x 10 stays.
    const Case cases[] = {
        {0, 0, 0, 12, 10},
        {MODE_COLUMNS_132, 0, 0, 132, 10},
        {MODE_COLUMNS_132 | MODE_COLUMNS_SET, 0, 0, 132, 10},
        {MODE_COLUMNS_SET, 0, 0, 80, 10},
        {0, 40, 30, 40, 30},
        {0, 5, 5, 12, 10},
    };
    for (const Case& c : cases) {
        screen->virtualColumns = c.virtualColumns;
        screen->virtualRows = c.virtualRows;
        // The mode is assigned whole, so no column bit carries over from the case before.
        screen->mode = uint16_t(MODE_AUTOWRAP | c.modes);
        screen->OnResize(100, 160);
        SIZE cells{}, pixels{};
        screen->GetSize(&cells, &pixels);
        EXPECT_EQ(cells.cx, c.columns) << "modes " << c.modes << " virtual " << c.virtualColumns;
        EXPECT_EQ(cells.cy, c.rows) << "modes " << c.modes << " virtual " << c.virtualColumns;
        EXPECT_EQ(pixels.cx, c.columns * 8);
        EXPECT_EQ(pixels.cy, c.rows * 16);
        // The visible counts stay those of the window even when the terminal is wider or taller
        // than it.
        EXPECT_EQ(screen->visibleColumns, 12);
        EXPECT_EQ(screen->visibleRows, 10);
        EXPECT_EQ(screen->tabStops.limit, c.columns);
    }
    // The point is converted in place: 20 / 8 and 40 / 16 both round down to 2.
    POINT point{20, 40};
    EXPECT_TRUE(screen->PixelToCell(&point));
    EXPECT_EQ(point.x, 2);
    EXPECT_EQ(point.y, 2);
}

TEST_F(ScreenViewLayoutTest, VirtualSizeChangesOnlyWhenItDiffers) {
    EXPECT_TRUE(screen->SetVirtualSize(40, 30));
    EXPECT_FALSE(screen->SetVirtualSize(40, 30));
    int c = 0, r = 0;
    screen->GetVirtualSize(&c, &r);
    EXPECT_EQ(c, 40);
    EXPECT_EQ(r, 30);
    // A forced column mode makes the same size a change, and is cleared by it.
    Feed("\x1b[?3h");
    EXPECT_EQ(screen->columns, 132);
    EXPECT_TRUE(screen->SetVirtualSize(40, 30));
    EXPECT_EQ(screen->mode & (MODE_COLUMNS_132 | MODE_COLUMNS_SET), 0);
    // Zero sizes lay the screen out again without a new window size: the columns go from 132 to
    // the virtual 40.
    screen->OnResize(0, 0);
    EXPECT_EQ(screen->columns, 40);
}

TEST_F(ScreenViewLayoutTest, ColumnModeTellsTheHostAndResetTerminalUndoesIt) {
    // Each call empties the list, so it counts only the requests made since the call before.
    auto sizeRequests = [&] {
        int n = 0;
        for (const ViewRequest& r : requests) n += r.code == TERMREQ_TERMINAL_RESET ? 1 : 0;
        requests.clear();
        return n;
    };
    // The host learns every width the screen wraps at.
    Feed("\x1b[?3l");
    EXPECT_EQ(screen->columns, 80);
    EXPECT_EQ(sizeRequests(), 1);
    Feed("\x1b[?3h");
    EXPECT_EQ(screen->columns, 132);
    EXPECT_EQ(sizeRequests(), 1);
    // Reset Terminal gives a new session's state: the window's width, autowrap back on.
    Feed("\x1b[?7l");
    // At this point 132 columns are forced and autowrap is off, so the checks below can pass only
    // if Reset changed both.
    screen->Reset(true);
    EXPECT_EQ(screen->columns, kWidth / 8);
    EXPECT_EQ(screen->mode & (MODE_COLUMNS_132 | MODE_COLUMNS_SET), 0);
    EXPECT_NE(screen->mode & MODE_AUTOWRAP, 0);
    EXPECT_EQ(sizeRequests(), 1);
    // Two characters more than the window is wide. They reach row 1 only with autowrap on and the
    // 132 columns gone; otherwise the cursor would stay on row 0.
    Feed(std::string(kWidth / 8 + 2, 'x'));
    EXPECT_EQ(screen->cursorRow, 1) << "the text wraps at the window's width";
}

TEST_F(ScreenViewLayoutTest, ShrinkingKeepsTheCursorAndTheCaretInView) {
    std::string text;
    for (int i = 0; i < 15; ++i) text += "row " + std::to_string(i) + "\r\n";
    Feed(text + "abc");
    ASSERT_EQ(screen->cursorRow, 15);
    // A height of 160 leaves 10 rows, so row 15 no longer exists and the cursor must end on the
    // last row, 9.
    screen->OnResize(240, 160);
    EXPECT_EQ(screen->rows, 10);
    EXPECT_EQ(screen->cursorRow, 9);
    EXPECT_TRUE(screen->CaretInView());
    SettleCaret();
    POINT caret{};
    GetCaretPos(&caret);
    // The caret stands after "abc": 3 cells of 8 pixels.
    EXPECT_EQ(caret.x, 24);
    EXPECT_EQ(caret.y, 9 * 16);
    EXPECT_TRUE(screen->renderer.caret.shown);
}

TEST_F(ScreenViewLayoutTest, CaretFollowsAfterItSettlesAndNeedsFocusOutsideViewMode) {
    Feed("ab");
    SettleCaret();
    POINT caret{};
    GetCaretPos(&caret);
    ASSERT_EQ(caret.x, 16);
    // While output flows the caret waits until no request came for 100 ms.
    Feed("cd");
    Pump();
    device_.AdvanceClock(60);
    Pump();
    // This request starts the wait again. At the next check 120 ms have passed since the first
    // paint but only 60 since this call, so the caret is still at 16.
    screen->Refresh();
    device_.AdvanceClock(60);
    Pump();
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, 16);
    device_.AdvanceClock(120);
    Pump();
    GetCaretPos(&caret);
    // Four characters now, 4 * 8 = 32.
    EXPECT_EQ(caret.x, 32);
    EXPECT_TRUE(screen->renderer.caret.shown);
    // Without the focus the caret goes, unless it is wanted without focus.
    SetFocus(nullptr);
    screen->Refresh();
    SettleCaret();
    EXPECT_FALSE(screen->renderer.caret.shown);
    screen->SetViewFlags(VIEW_CARET_WITHOUT_FOCUS, true);
    screen->Refresh();
    SettleCaret();
    EXPECT_TRUE(screen->renderer.caret.shown);
    // Not connected, no caret update is scheduled.
    screen->HideCursor();
    // VIEW_CARET_WITHOUT_FOCUS is still set, so it is the missing connection, not the missing
    // focus, that keeps the caret away.
    screen->SetConnected(false);
    screen->Refresh();
    SettleCaret();
    EXPECT_FALSE(screen->renderer.caret.shown);
}

TEST_F(ScreenViewLayoutTest, BlinkTimerRunsWhileBlinkingTextIsShown) {
    Feed("\x1b[5mblink\x1b[0m plain");
    Pump();
    ASSERT_TRUE(screen->blinkTimerRunning);
    // The starting phase is read rather than assumed: one blink period must flip the bit and a
    // second must flip it back.
    const uint8_t phase = screen->renderer.flags & RENDER_BLINK_HIDDEN;
    device_.AdvanceClock(GetCaretBlinkTime());
    Pump();
    EXPECT_NE(screen->renderer.flags & RENDER_BLINK_HIDDEN, phase);
    device_.AdvanceClock(GetCaretBlinkTime());
    Pump();
    EXPECT_EQ(screen->renderer.flags & RENDER_BLINK_HIDDEN, phase);
    // Once no blinking text is shown, the next tick stops the timer.
    Feed("\x1b[2K");
    Pump();
    device_.AdvanceClock(GetCaretBlinkTime());
    Pump();
    EXPECT_FALSE(screen->blinkTimerRunning);
}

TEST_F(ScreenViewLayoutTest, HorizontalScrollWithinTheWidestLine) {
    // With 50 columns the 45 characters stay on one line, wider than the 30 columns in view. The
    // height of 0 sets no virtual rows.
    screen->SetVirtualSize(50, 0);
    screen->OnResize(0, 0);
    Feed(std::string(45, 'w'));
    Pump();
    ASSERT_EQ(screen->widestLine, 45);
    SendMessageW(window, WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(screen->horizontalOffset, 1);
    SendMessageW(window, WM_HSCROLL, SB_RIGHT, 0);
    // The right end follows the widest line, not the 50 columns: 45 - 30 = 15.
    EXPECT_EQ(screen->horizontalOffset, 45 - 30);
    // Emptied here so that the list holds just the beep for the page move that finds the view at
    // its right end.
    platform::testing::ClearBeeps();
    SendMessageW(window, WM_HSCROLL, SB_PAGERIGHT, 0);
    EXPECT_EQ(platform::testing::Beeps(), std::vector<UINT>{0});
    SendMessageW(window, WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(screen->horizontalOffset, 0);
}

TEST_F(ScreenViewLayoutTest, PaintNeverWaitsForTheLock) {
    Feed("text");
    Pump();
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Context {
        CRITICAL_SECTION* lock;
        HANDLE entered;
        HANDLE release;
    } context{&screen->lock, entered, release};
    // A critical section lets its owner enter again, so a lock held by the window's own thread
    // would not refuse the paint. A second thread holds it until the release event is set.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* c = static_cast<Context*>(p);
            EnterCriticalSection(c->lock);
            SetEvent(c->entered);
            WaitForSingleObject(c->release, INFINITE);
            LeaveCriticalSection(c->lock);
            return 0;
        },
        &context, 0, nullptr);
    // Without this wait the paint could run before the thread has the lock, and would then
    // succeed.
    ASSERT_EQ(WaitForSingleObject(entered, INFINITE), WAIT_OBJECT_0);
    InvalidateRect(window, nullptr, FALSE);
    Pump();  // the paint is refused and the window validated
    // That Pump returned at all shows the paint did not wait, since the lock is freed only after
    // the SetEvent below. The counter remembers the refused paint.
    EXPECT_EQ(screen->repaintPending.load(), 1);
    SetEvent(release);
    // Once the thread has ended, the lock is free for the next paint and nothing uses the context
    // on this stack any more.
    WaitForSingleObject(thread, INFINITE);
    // A partial paint after a refused one asks for the whole window instead.
    RECT part{0, 0, 10, 10};
    InvalidateRect(window, &part, FALSE);
    Pump();
    EXPECT_EQ(screen->repaintPending.load(), 0);
    RECT update{};
    // No update region is left, so the same Pump has also handled the request for the whole
    // window.
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    CloseHandle(thread);
    CloseHandle(entered);
    CloseHandle(release);
}

}  // namespace
