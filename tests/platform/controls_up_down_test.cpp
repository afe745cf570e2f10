// The "msctls_updown32" control: its place beside the buddy, the position shown in the buddy,
// the range and its ends, pen and arrow-key steps, and the notifications in order.
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/testing/device_input.h"
#include "tests/platform/user_test_fixture.h"

namespace {

using platform::testing::RunUntilIdle;

// Pairs an up-down control with a numeric edit and checks its placement, its steps and what the
// parent hears. SetUp creates the edit; Make creates the arrows, attaches them to it and sets
// range and position. Tests then step with TapHalf, a held pen or arrow keys and read the result
// from EditText, since the control writes its position into the edit. Pumping the messages comes
// between input and check.
class UpDownTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        parent_ = TopLevel(0, 0, 240, 320);
        ASSERT_TRUE(parent_);
        // The edit spans x 10 to 110 before the arrows take their share.
        edit_ = CreateWindowExW(0, WC_EDIT, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_NUMBER, 10, 10, 100,
                                20, parent_, reinterpret_cast<HMENU>(uintptr_t(kEditId)), nullptr, nullptr);
        ASSERT_TRUE(edit_);
    }

    // The buddy comes first, so that the position set last appears in it. The range precedes the
    // position, because a position outside the range is pulled to an end. The height of 0 is
    // replaced by the buddy's when the control is attached.
    HWND Make(DWORD style, int lower, int upper, int position) {
        HWND upDown =
            CreateWindowExW(0, UPDOWN_CLASS, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 30, 0, parent_,
                            reinterpret_cast<HMENU>(uintptr_t(kUpDownId)), nullptr, nullptr);
        EXPECT_TRUE(upDown);
        SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
        SendMessageW(upDown, UDM_SETRANGE32, WPARAM(lower), LPARAM(upper));
        SendMessageW(upDown, UDM_SETPOS32, 0, position);
        EXPECT_TRUE(RunUntilIdle());
        return upDown;
    }
    // Taps the left (or lower) half, or the right (or upper) half.
    static void TapHalf(HWND upDown, bool upper, bool horizontal) {
        RECT r{};
        GetWindowRect(upDown, &r);
        // Aims a few pixels inside the chosen end and at the middle of the other axis. Arrows from
        // x 80 to 110 are tapped at 107 for the right half and 83 for the left.
        const int x = horizontal ? (upper ? r.right - 3 : r.left + 3) : (r.left + r.right) / 2;
        const int y = horizontal ? (r.top + r.bottom) / 2 : (upper ? r.top + 2 : r.bottom - 2);
        platform::testing::Tap(x, y);
        EXPECT_TRUE(RunUntilIdle());
    }
    std::u16string EditText() const {
        WCHAR text[32];
        // The returned length bounds the string, so an empty edit gives an empty string.
        return std::u16string(text, size_t(GetWindowTextW(edit_, text, 32)));
    }

    static constexpr int kEditId = 110;
    static constexpr int kUpDownId = 111;
    // Arrows side by side at the buddy's right edge, which write the number into it and listen to
    // its arrow keys.
    static constexpr DWORD kSpinStyle =
        WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_HORZ;
    HWND parent_ = nullptr;
    HWND edit_ = nullptr;
};

TEST_F(UpDownTest, SitsAtTheBuddysRightEdgeAndShowsThePosition) {
    HWND upDown = Make(kSpinStyle, 0, 255, 7);
    RECT edit{}, arrows{};
    GetWindowRect(edit_, &edit);
    GetWindowRect(upDown, &arrows);
    // The arrows take their 30 pixels from the edit's 100: it now spans 10 to 80 and they span 80
    // to 110.
    EXPECT_EQ(edit.right - edit.left, 70);
    EXPECT_EQ(arrows.left, edit.right);
    EXPECT_EQ(arrows.right, 110);
    EXPECT_EQ(arrows.top, edit.top);
    EXPECT_EQ(arrows.bottom, edit.bottom);
    EXPECT_EQ(EditText(), u"7");
    EXPECT_EQ(SendMessageW(upDown, UDM_GETBUDDY, 0, 0), reinterpret_cast<LRESULT>(edit_));
    // Starting at -1 shows that both values are really written.
    int lower = -1, upper = -1;
    SendMessageW(upDown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 255);
    // A position outside the range is pulled to its end.
    EXPECT_EQ(SendMessageW(upDown, UDM_SETPOS32, 0, 300), 7);
    EXPECT_EQ(EditText(), u"255");
}

TEST_F(UpDownTest, PenStepsStopOrWrapAtTheEndsOfTheRange) {
    // One tap: the style to add, the range and start, the half to tap and the text then shown.
    struct StepCase {
        DWORD extraStyle;
        bool horizontal;
        int lower, upper, start;
        bool upperHalf;
        const char16_t* shown;
    };
    // From 255 a step up stays at 255, or goes to 0 with UDS_WRAP; from 0 a step down mirrors
    // this.
    const StepCase cases[] = {
        {0, true, 0, 255, 7, true, u"8"},
        {0, true, 0, 255, 7, false, u"6"},
        {0, true, 0, 255, 255, true, u"255"},
        {0, true, 0, 255, 0, false, u"0"},
        {UDS_WRAP, true, 0, 255, 255, true, u"0"},
        {UDS_WRAP, true, 0, 255, 0, false, u"255"},
        // Vertical arrows; with the range upside down the up arrow counts down.
        {0, false, 0, 10, 5, true, u"6"},
        {0, false, 10, 0, 5, true, u"4"},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lower << ".." << c.upper << " from " << c.start);
        const DWORD style = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | c.extraStyle | (c.horizontal ? UDS_HORZ : 0);
        // Attaching the arrows narrowed the edit to 70, so its full width is restored for each
        // case.
        MoveWindow(edit_, 10, 10, 100, 20, TRUE);
        HWND upDown = Make(style, c.lower, c.upper, c.start);
        TapHalf(upDown, c.upperHalf, c.horizontal);
        EXPECT_EQ(EditText(), c.shown);
        // Gone before the next case attaches a new control to the same edit.
        DestroyWindow(upDown);
    }
}

TEST_F(UpDownTest, AStepAsksTheParentFirstThenReportsThePosition) {
    HWND upDown = Make(kSpinStyle, 0, 255, 7);
    std::vector<std::pair<UINT, int>> seen;  // message, position or delta
    bool refuse = false;
    Log().handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
        if (message == WM_NOTIFY) {
            const auto* notice = reinterpret_cast<const NMUPDOWN*>(lParam);
            if (notice->hdr.code != UDN_DELTAPOS || notice->hdr.hwndFrom != upDown) return false;
            EXPECT_EQ(notice->hdr.idFrom, UINT_PTR(kUpDownId));
            // The question comes before the step, so it still carries the old position.
            EXPECT_EQ(notice->iPos, 7);
            seen.emplace_back(message, notice->iDelta);
            *result = refuse;
            return true;
        }
        // Horizontal arrows report through WM_HSCROLL, with their own handle in lParam.
        if (message == WM_HSCROLL && reinterpret_cast<HWND>(lParam) == upDown) {
            // A position comes in the high word. Other codes are stored negated, which keeps
            // SB_ENDSCROLL, itself 8, apart from position 8.
            seen.emplace_back(message,
                              LOWORD(wParam) == SB_THUMBPOSITION ? int(HIWORD(wParam)) : -LOWORD(wParam));
            return true;
        }
        return false;
    };
    // From 7 the parent hears the question with delta 1, then position 8, then the end of the
    // scroll.
    TapHalf(upDown, true, true);
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, int>>{
                        {WM_NOTIFY, 1}, {WM_HSCROLL, 8}, {WM_HSCROLL, -int(SB_ENDSCROLL)}}));
    // A nonzero answer keeps the position.
    SendMessageW(upDown, UDM_SETPOS32, 0, 7);
    // Cleared after the reset to 7, so the record holds the refused step alone.
    seen.clear();
    refuse = true;
    TapHalf(upDown, true, true);
    EXPECT_EQ(EditText(), u"7");
    // No position is reported for a refused step, but the end of the scroll still is.
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, int>>{{WM_NOTIFY, 1}, {WM_HSCROLL, -int(SB_ENDSCROLL)}}));
}

TEST_F(UpDownTest, AHeldArrowRepeatsUntilThePenLifts) {
    HWND upDown = Make(kSpinStyle, 0, 255, 10);
    RECT r{};
    GetWindowRect(upDown, &r);
    // Touching the arrow steps at once, before any time passes.
    platform::testing::PenDown(r.right - 3, (r.top + r.bottom) / 2);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(EditText(), u"11");
    // The first repeat is checked after 500 ms, the next after a further 100.
    platform::AdvanceManualClock(500);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(EditText(), u"12");
    platform::AdvanceManualClock(100);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(EditText(), u"13");
    platform::testing::PenUp(r.right - 3, (r.top + r.bottom) / 2);
    ASSERT_TRUE(RunUntilIdle());
    // A full second without another step shows that lifting the pen ended the repeats.
    platform::AdvanceManualClock(1000);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(EditText(), u"13");
}

TEST_F(UpDownTest, ArrowKeysInTheBuddyStepFromTheTypedNumber) {
    HWND upDown = Make(kSpinStyle, 0, 255, 7);
    SetFocus(edit_);
    // The text changes behind the control's back. Reaching 43 and not 8 proves that the step
    // starts from the typed number.
    SetWindowTextW(edit_, u"42");
    platform::testing::PressKey(VK_UP);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(EditText(), u"43");
    // Two steps down from 43 give 41, the position the bad texts below must leave in place.
    platform::testing::PressKey(VK_DOWN);
    platform::testing::PressKey(VK_DOWN);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(EditText(), u"41");
    // Text that is no number of the range is an error; the last good position stays.
    for (const char16_t* text : {u"300", u"", u"4x"}) {
        SetWindowTextW(edit_, text);
        // Starts as the opposite of the expected value, so the check fails if the control leaves
        // it alone.
        BOOL error = FALSE;
        EXPECT_EQ(SendMessageW(upDown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 41);
        EXPECT_TRUE(error);
        // UDM_GETPOS has no error pointer and reports failure through a nonzero high word.
        EXPECT_NE(HIWORD(SendMessageW(upDown, UDM_GETPOS, 0, 0)), 0);
    }
    SetWindowTextW(edit_, u"255");
    BOOL error = TRUE;
    // The upper end belongs to the range, and valid text replaces the kept 41.
    EXPECT_EQ(SendMessageW(upDown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 255);
    EXPECT_FALSE(error);
}

}  // namespace
