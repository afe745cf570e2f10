// Scrolling the view through the history, output hold, view mode and its keys, the wheel.
#include <string>

#include "tests/terminal/screen/screen_view_fixture.h"

namespace {

class ScreenViewScrollTest : public ScreenViewTest {
  protected:
    void SetUp() override {
        ScreenViewTest::SetUp();
        // 60 numbered lines on a view of 20 rows; the cursor waits on the next line.
        std::string text;
        for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\r\n";
        Feed(text);
        Pump();
        ASSERT_EQ(screen->visibleRows, 20);
        bottomTop_ = screen->viewTopIndex;
        ASSERT_EQ(ViewRow(19), u"");
        ASSERT_EQ(ViewRow(18), u"line 59");
        platform::testing::ClearBeeps();
        requests.clear();
    }
    void Wheel(int delta) {
        POINT screenPoint{10, 10};
        ClientToScreen(window, &screenPoint);
        SendMessageW(window, WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(int16_t(delta))) << 16),
                     MAKELPARAM(WORD(screenPoint.x), WORD(screenPoint.y)));
    }
    void Scroll(WORD code) { SendMessageW(window, WM_VSCROLL, code, 0); }

    static std::u16string NumberedLine(int32_t n) {
        std::string text = "line " + std::to_string(n);
        return std::u16string(text.begin(), text.end());
    }

    int32_t bottomTop_ = 0;
};

TEST_F(ScreenViewScrollTest, WheelAwayFromBottomHoldsOutputAndBackReleases) {
    Wheel(120);
    EXPECT_EQ(screen->viewTopIndex, bottomTop_ - 3);
    EXPECT_TRUE(OutputHeld());
    // Output that arrives meanwhile does not move a view scrolled into the history.
    Feed("more\r\n");
    EXPECT_EQ(screen->viewTopIndex, bottomTop_ - 3);
    Wheel(-240);
    EXPECT_EQ(screen->viewTopIndex, screen->AreaTopIndex() + screen->rows - screen->visibleRows);
    EXPECT_FALSE(OutputHeld());
}

TEST_F(ScreenViewScrollTest, ScrollMessagesHoldReleaseAndBeepAtTheEnds) {
    Scroll(SB_LINEDOWN);  // already at the bottom
    EXPECT_EQ(platform::testing::Beeps(), std::vector<UINT>{0});
    EXPECT_FALSE(OutputHeld());
    Scroll(SB_PAGEUP);
    EXPECT_EQ(screen->viewTopIndex, bottomTop_ - 20);
    EXPECT_EQ(ViewRow(0), NumberedLine(bottomTop_ - 20));
    EXPECT_TRUE(OutputHeld());
    Scroll(SB_TOP);
    EXPECT_EQ(screen->viewTopIndex, 0);
    EXPECT_EQ(ViewRow(0), u"line 0");
    platform::testing::ClearBeeps();
    Scroll(SB_LINEUP);
    EXPECT_EQ(platform::testing::Beeps(), std::vector<UINT>{0});
    // A thumb message that moves nothing does not beep.
    platform::testing::ClearBeeps();
    SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
    EXPECT_TRUE(platform::testing::Beeps().empty());
    SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0);
    EXPECT_EQ(screen->viewTopIndex, 5);
    Scroll(SB_PAGEDOWN);
    EXPECT_TRUE(OutputHeld());
    Scroll(SB_BOTTOM);
    EXPECT_EQ(screen->viewTopIndex, bottomTop_);
    EXPECT_FALSE(OutputHeld());
}

TEST_F(ScreenViewScrollTest, ViewModeHoldsOutputAndItsKeysBrowse) {
    screen->SetViewFlags(VIEW_BROWSE_MODE, true);
    EXPECT_TRUE(OutputHeld());
    EXPECT_EQ(screen->GetViewFlags() & (VIEW_BROWSE_MODE | VIEW_NO_SIZE_CHANGES),
              VIEW_BROWSE_MODE | VIEW_NO_SIZE_CHANGES);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().code, TERMREQ_HIDE_CURSOR);

    // Arrows step one line, and after Enter a page.
    EXPECT_TRUE(screen->OnViewKey(VK_UP, true));
    EXPECT_EQ(screen->viewTopIndex, bottomTop_ - 1);
    EXPECT_TRUE(screen->OnViewKey(VK_RETURN, true));
    EXPECT_EQ(platform::testing::Beeps(), std::vector<UINT>{MB_ICONEXCLAMATION});
    EXPECT_NE(screen->GetViewFlags() & VIEW_ARROWS_PAGE, 0);
    EXPECT_TRUE(screen->OnViewKey(VK_UP, true));
    EXPECT_EQ(screen->viewTopIndex, bottomTop_ - 21);
    EXPECT_TRUE(screen->OnViewKey(VK_HOME, true));
    EXPECT_EQ(screen->viewTopIndex, 0);
    // Scrolling in view mode keeps the output held, also at the bottom.
    EXPECT_TRUE(screen->OnViewKey(VK_ESCAPE, true));
    EXPECT_EQ(screen->viewTopIndex, bottomTop_);
    EXPECT_TRUE(OutputHeld());
    // Other keys are the window's (and release the hold).
    EXPECT_FALSE(screen->OnViewKey('A', true));
    EXPECT_FALSE(OutputHeld());

    screen->SetViewFlags(VIEW_BROWSE_MODE, true);
    EXPECT_EQ(screen->GetViewFlags() & VIEW_ARROWS_PAGE, 0);  // entering clears paging
    requests.clear();
    screen->SetViewFlags(VIEW_BROWSE_MODE, false);
    EXPECT_FALSE(OutputHeld());
    EXPECT_EQ(screen->GetViewFlags() & VIEW_NO_SIZE_CHANGES, 0);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].code, TERMREQ_HIDE_CURSOR);
    EXPECT_EQ(requests[1].code, TERMREQ_REDRAW);
}

TEST_F(ScreenViewScrollTest, ConnectedKeysReturnToTheCursor) {
    Scroll(SB_PAGEUP);
    ASSERT_TRUE(OutputHeld());
    // Escape brings the cursor back into view and is consumed.
    EXPECT_TRUE(screen->OnViewKey(VK_ESCAPE, true));
    EXPECT_TRUE(screen->CaretInView());
    EXPECT_FALSE(OutputHeld());
    // With the view at the cursor and nothing held, Escape goes to the host.
    EXPECT_FALSE(screen->OnViewKey(VK_ESCAPE, true));
    // A typed key releases a hold but is not consumed.
    Scroll(SB_LINEUP);
    ASSERT_TRUE(OutputHeld());
    EXPECT_FALSE(screen->OnViewKey('X', true));
    EXPECT_FALSE(OutputHeld());
    // Not connected, the keys browse.
    EXPECT_TRUE(screen->OnViewKey(VK_PRIOR, false));
    EXPECT_EQ(screen->viewTopIndex, bottomTop_ - 21);
    EXPECT_TRUE(screen->OnViewKey(VK_SPACE, false));
    EXPECT_EQ(screen->viewTopIndex, bottomTop_);
    EXPECT_FALSE(screen->OnViewKey(VK_BACK, false));
}

TEST_F(ScreenViewScrollTest, WheelIsReportedInMouseMode) {
    Feed("\x1b[?1000h");
    Wheel(120);
    EXPECT_EQ(screen->viewTopIndex, bottomTop_);
    EXPECT_FALSE(OutputHeld());
    // (10, 10) is column 1, row 0 of the view, which is row 0 of the terminal area here.
    const int32_t row = screen->viewTopIndex - screen->AreaTopIndex();
    ASSERT_GE(row, 0);
    EXPECT_EQ(SentBytes(), std::string("\x1b[M") + char(32 + 64) + char(33 + 1) + char(33 + row));
}

TEST_F(ScreenViewScrollTest, HeldOutputWaitsOnTheLinkThread) {
    Scroll(SB_PAGEUP);
    ASSERT_TRUE(OutputHeld());
    // The receive path of a link thread waits on the hold before each chunk.
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Context {
        IDvScreenProcessor_XTERM* processor;
        HANDLE started;
    } context{processor, started};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* c = static_cast<Context*>(p);
            SetEvent(c->started);
            c->processor->OnReceive("after\r\n", 7);
            return 0;
        },
        &context, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(started, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    Scroll(SB_BOTTOM);
    ASSERT_FALSE(OutputHeld());
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) Pump();
    CloseHandle(thread);
    CloseHandle(started);
    IDvScreenLine* line = screen->LineAtRow(screen->cursorRow - 1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u16string(line->text, size_t(line->length)), u"after");
}

}  // namespace
