// The "BUTTON" and "STATIC" controls: check states, radio groups, pen and key clicks,
// dialog codes and notifications.
#include "platform/controls.h"
#include "platform/testing/device_input.h"
#include "tests/platform/user_test_fixture.h"

namespace {

// Gives each test a top-level parent for its controls and logs the WM_COMMAND messages, which is
// how a control notifies its parent.
class ButtonTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        parent_ = TopLevel(0, 0, 240, 320);
        ASSERT_TRUE(parent_);
        Log().Watch({WM_COMMAND});
    }

    // For a child window the menu argument carries the control id, widened to pointer size before
    // the cast. Controls are 20 high, so a test that taps one of several has to pass y values far
    // enough apart.
    HWND Make(const char16_t* className, DWORD style, int id, int y = 10, const char16_t* text = u"Option") {
        HWND w = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 10, y, 120, 20, parent_,
                                 reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
        EXPECT_TRUE(w);
        return w;
    }

    // {control id, notification code} of every WM_COMMAND the parent received, in order.
    static std::vector<std::pair<int, WORD>> Commands() {
        std::vector<std::pair<int, WORD>> commands;
        // Taking the log also empties it, so each call returns only what came since the last one.
        // The id is in the low word and the notification code in the high word.
        for (const Received& r : Log().Take()) commands.emplace_back(LOWORD(r.wParam), HIWORD(r.wParam));
        return commands;
    }

    // Works in screen coordinates, which is what the pen functions are given.
    static POINT Centre(HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    HWND parent_ = nullptr;
};

TEST_F(ButtonTest, CheckStatesAndDialogCodesByStyle) {
    // BST_INDETERMINATE is 2. Two-state boxes and radio buttons bring it down to BST_CHECKED,
    // three-state boxes keep it, and push buttons and group boxes stay unchecked.
    struct Case {
        DWORD style;
        LRESULT dialogCode;
        UINT afterIndeterminate;  // BM_SETCHECK BST_INDETERMINATE, then BM_GETCHECK
    };
    const Case cases[] = {
        {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON, BST_UNCHECKED},
        {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON, BST_UNCHECKED},
        {BS_CHECKBOX, DLGC_BUTTON, BST_CHECKED},
        {BS_AUTOCHECKBOX, DLGC_BUTTON, BST_CHECKED},
        {BS_3STATE, DLGC_BUTTON, BST_INDETERMINATE},
        {BS_AUTO3STATE, DLGC_BUTTON, BST_INDETERMINATE},
        {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON, BST_CHECKED},
        {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON, BST_CHECKED},
        {BS_GROUPBOX, DLGC_STATIC, BST_UNCHECKED},
    };
    int id = 100;
    for (const Case& c : cases) {
        // The controls lie on top of each other at the default y, which does no harm because this
        // test only sends messages and uses no pen.
        HWND b = Make(WC_BUTTON, c.style, ++id);
        EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), c.dialogCode) << c.style;
        EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED)) << c.style;
        SendMessageW(b, BM_SETCHECK, BST_INDETERMINATE, 0);
        EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), LRESULT(c.afterIndeterminate)) << c.style;
        EXPECT_TRUE(Commands().empty()) << c.style;  // setting a state notifies nobody
    }
    // BM_SETSTYLE switches a push button to the default one (the dialog manager does so).
    HWND push = Make(WC_BUTTON, BS_PUSHBUTTON, 1);
    SendMessageW(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessageW(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    // The new type must also show in the window style, not only in the dialog code.
    EXPECT_EQ(GetWindowLongW(push, GWL_STYLE) & BS_TYPEMASK, LONG(BS_DEFPUSHBUTTON));

    // Three-state boxes cycle unchecked, checked, indeterminate when clicked.
    HWND three = Make(WC_BUTTON, BS_AUTO3STATE, 2);
    std::vector<LRESULT> states;
    // The fourth click shows that the cycle starts over: from 0 the states go 1, 2, 0 and then 1
    // again.
    for (int i = 0; i < 4; ++i) {
        SendMessageW(three, BM_CLICK, 0, 0);
        states.push_back(SendMessageW(three, BM_GETCHECK, 0, 0));
    }
    EXPECT_EQ(states, (std::vector<LRESULT>{1, 2, 0, 1}));
    EXPECT_EQ(Commands().size(), 4u);
}

TEST_F(ButtonTest, PenClickNeedsThePenLiftedOnTheButton) {
    HWND box = Make(WC_BUTTON, BS_AUTOCHECKBOX, 7);
    const POINT c = Centre(box);
    platform::testing::PenDown(c.x, c.y);
    // Pen and key input is handled by the message loop, so the state can be checked only after the
    // loop has run dry.
    platform::testing::RunUntilIdle();
    // Capture keeps pen messages coming to the button after the pen has left it, so it can see the
    // release outside.
    EXPECT_EQ(GetCapture(), box);
    EXPECT_EQ(GetFocus(), box);
    EXPECT_EQ(SendMessageW(box, BM_GETSTATE, 0, 0), LRESULT(BST_PUSHED | BST_FOCUS));
    platform::testing::PenMove(c.x, c.y + 100);  // off the button: no longer pushed
    platform::testing::RunUntilIdle();
    EXPECT_EQ(SendMessageW(box, BM_GETSTATE, 0, 0), LRESULT(BST_FOCUS));
    // Lifting the pen 100 below the centre, well off a control 20 high, gives up capture without a
    // check or a notification.
    platform::testing::PenUp(c.x, c.y + 100);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    EXPECT_TRUE(Commands().empty());

    platform::testing::Tap(c.x, c.y);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, WORD>>{{7, BN_CLICKED}}));

    // Space clicks the focused button when it is released.
    platform::testing::KeyDown(VK_SPACE);
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(SendMessageW(box, BM_GETSTATE, 0, 0) & BST_PUSHED);
    platform::testing::KeyUp(VK_SPACE);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, WORD>>{{7, BN_CLICKED}}));
    // This second completed click turns the automatic check box back from checked to unchecked.
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));

    // A disabled button takes no pen.
    EnableWindow(box, FALSE);
    platform::testing::Tap(c.x, c.y);
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ButtonTest, AutoRadioButtonsCheckOneOfTheirGroup) {
    // Groups in creation order: {1, 2, 3} and {4, 5}.
    HWND r1 = Make(WC_BUTTON, BS_AUTORADIOBUTTON | WS_GROUP, 1, 10);
    HWND r2 = Make(WC_BUTTON, BS_AUTORADIOBUTTON, 2, 40);
    HWND r3 = Make(WC_BUTTON, BS_AUTORADIOBUTTON, 3, 70);
    // WS_GROUP starts a new group here and so ends the first one at r3.
    HWND r4 = Make(WC_BUTTON, BS_AUTORADIOBUTTON | WS_GROUP, 4, 100);
    HWND r5 = Make(WC_BUTTON, BS_AUTORADIOBUTTON, 5, 130);
    SendMessageW(r1, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(r4, BM_SETCHECK, BST_CHECKED, 0);
    const POINT c3 = Centre(r3);
    // Only the first group may change: r1 loses its check to r3, while r4 keeps its own.
    platform::testing::Tap(c3.x, c3.y);
    platform::testing::RunUntilIdle();
    auto checks = [&] {
        std::vector<LRESULT> states;
        for (HWND r : {r1, r2, r3, r4, r5}) states.push_back(SendMessageW(r, BM_GETCHECK, 0, 0));
        return states;
    };
    EXPECT_EQ(checks(), (std::vector<LRESULT>{0, 0, 1, 1, 0}));
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, WORD>>{{3, BN_CLICKED}}));
    // Tab enters a group at its checked button.
    EXPECT_FALSE(GetWindowLongW(r1, GWL_STYLE) & WS_TABSTOP);
    // The tab stop has moved from r1 along with the check.
    EXPECT_TRUE(GetWindowLongW(r3, GWL_STYLE) & WS_TABSTOP);
    // Now the second group changes, from r4 to r5, and r3 stays checked.
    SendMessageW(r5, BM_CLICK, 0, 0);
    EXPECT_EQ(checks(), (std::vector<LRESULT>{0, 0, 1, 0, 1}));
    // A plain radio button leaves checking to its owner.
    HWND manual = Make(WC_BUTTON, BS_RADIOBUTTON | WS_GROUP, 6, 160);
    SendMessageW(manual, BM_CLICK, 0, 0);
    // The click sets no check by itself, unlike the automatic style used above.
    EXPECT_EQ(SendMessageW(manual, BM_GETCHECK, 0, 0), 0);
}

TEST_F(ButtonTest, StaticTextAndItsClickNotification) {
    HWND label = Make(WC_STATIC, SS_LEFT, 20, 10, u"Label");
    HWND notifying = Make(WC_STATIC, SS_NOTIFY, 21, 40, u"Tap me");
    WCHAR name[16];
    GetClassNameW(label, name, 16);
    // The class name comes back in upper case, and the lower-case name used for the helper below
    // finds the same class.
    EXPECT_EQ(std::u16string(name), u"STATIC");
    EXPECT_EQ(SendMessageW(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    SetWindowTextW(label, u"Changed");
    WCHAR text[16];
    GetWindowTextW(label, text, 16);
    EXPECT_EQ(std::u16string(text), u"Changed");
    for (HWND w : {label, notifying}) {
        const POINT c = Centre(w);
        platform::testing::Tap(c.x, c.y);
    }
    platform::testing::RunUntilIdle();
    // Both controls were tapped, but only the one with SS_NOTIFY reports it; the plain label stays
    // silent.
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, WORD>>{{21, STN_CLICKED}}));
    // A static window without a parent works as a hidden helper window.
    HWND helper = CreateWindowExW(0, u"static", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(helper);
    EXPECT_FALSE(IsWindowVisible(helper));
    // The helper has no parent whose destruction would take it along, so the test destroys it
    // itself.
    DestroyWindow(helper);
}

}  // namespace
