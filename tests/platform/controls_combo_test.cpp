// The "COMBOBOX" control: its items, its edit field, the dropped list, and the notifications
// in order.
#include "platform/controls.h"
#include "platform/testing/device_input.h"
#include "tests/platform/user_test_fixture.h"

namespace {

using Codes = std::vector<WORD>;

// Every test gets a fresh top-level parent and reads the combo's behaviour from two sides: the
// state it answers to CB_ messages, and the WM_COMMAND messages it sends to the parent. The log
// gathers the latter until Notifications() takes them, so a test's expected lists depend on where
// the previous take was.
class ComboTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        parent_ = TopLevel(0, 0, 240, 320);
        ASSERT_TRUE(parent_);
        Log().Watch({WM_COMMAND});
    }

    // `height` covers the box together with its dropped list, so the default of 100 leaves room
    // for items below a one-line box. WS_CHILD and WS_VISIBLE are added to any style passed in.
    HWND Make(DWORD style, int height = 100) {
        HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 150, height,
                                     parent_, reinterpret_cast<HMENU>(uintptr_t(kId)), nullptr, nullptr);
        EXPECT_TRUE(combo);
        // Whatever creation sent is dropped, so the first Notifications() of a test starts from an
        // empty log.
        Log().Take();
        return combo;
    }

    // Items go in through CB_ADDSTRING: at the end, or at their sorted place in a CBS_SORT box.
    // The results are not checked here.
    static void Add(HWND combo, std::initializer_list<const char16_t*> items) {
        for (const char16_t* item : items)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }

    // Returns the codes since the last take and empties the log; a bare call discards them. In
    // WM_COMMAND the low word of wParam is the control's ID and the high word the code, so other
    // controls' messages are filtered out by ID.
    Codes Notifications() {
        Codes codes;
        for (const Received& r : Log().Take()) {
            if (LOWORD(r.wParam) == kId) codes.push_back(HIWORD(r.wParam));
        }
        return codes;
    }

    // Reads at most 127 characters and the NUL; a longer text comes back cut.
    static std::u16string Text(HWND window) {
        WCHAR text[128];
        GetWindowTextW(window, text, 128);
        return text;
    }

    static std::u16string Item(HWND combo, int index) {
        WCHAR text[128] = {};
        // A missing item gives a marker instead of an empty string, so that it cannot pass for an
        // item with no text.
        if (SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text)) == CB_ERR)
            return u"(none)";
        return text;
    }

    // `start` is the index before the first one examined; -1 makes the search begin at item 0.
    static LRESULT Find(HWND combo, UINT message, int start, const char16_t* text) {
        return SendMessageW(combo, message, WPARAM(start), reinterpret_cast<LPARAM>(text));
    }

    // The screen point of item `index` in the dropped list.
    static POINT ListItem(HWND combo, int index) {
        // The dropped list holds the mouse capture while it is open, which is how it is found
        // here. Call this only with the list open and after the input that opened it has been
        // processed.
        HWND list = GetCapture();
        RECT r;
        GetWindowRect(list, &r);
        const int height = int(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
        // Skips the list's one-pixel border and aims at the middle of the row. With 16-pixel rows,
        // item 2 is at top + 1 + 32 + 8 = top + 41. The sum holds while the list is not scrolled.
        return POINT{(r.left + r.right) / 2, r.top + 1 + index * height + height / 2};
    }

    static constexpr int kId = 77;
    HWND parent_ = nullptr;
};

TEST_F(ComboTest, ItemsSearchesAndSelection) {
    HWND combo = Make(CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_BORDER);
    Add(combo, {u"alpha", u"Beta", u"gamma"});
    // Inserting at 1 pushes "Beta" to 2 and "gamma" to 3; the searches below count on this order.
    EXPECT_EQ(SendMessageW(combo, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"beta two")), 1);
    // Index -1 appends, here as item 4.
    EXPECT_EQ(SendMessageW(combo, CB_INSERTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(u"last")), 4);
    // Index 9 lies past the five items, so nothing is added and the count below stays 5.
    EXPECT_EQ(SendMessageW(combo, CB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x")), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(Item(combo, 1), u"beta two");
    // The length is in characters, without the NUL: item 2 is "Beta".
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 2, 0), 4);
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 5, 0), CB_ERR);

    // Searches ignore letter case, start after the given index and wrap around.
    struct Case {
        UINT message;
        int start;
        const char16_t* text;
        LRESULT found;
    };
    // The items are 0 alpha, 1 beta two, 2 Beta, 3 gamma, 4 last. Searching "bet" after 2 passes
    // 3, 4 and 0 and finds 1. The start item itself is examined last, which is why "ALPHA" after 0
    // still finds 0. An empty prefix matches the first item examined.
    const Case cases[] = {
        {CB_FINDSTRINGEXACT, -1, u"BETA", 2}, {CB_FINDSTRINGEXACT, -1, u"bet", CB_ERR},
        {CB_FINDSTRING, -1, u"bet", 1},       {CB_FINDSTRING, 1, u"bet", 2},
        {CB_FINDSTRING, 2, u"bet", 1},        {CB_FINDSTRINGEXACT, 0, u"ALPHA", 0},
        {CB_FINDSTRING, -1, u"", 0},          {CB_FINDSTRING, -1, u"zeta", CB_ERR},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(combo, c.message, c.start, c.text), c.found) << c.start;

    // The selection shows its text in the edit field, without a notification.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 3, 0), 3);
    EXPECT_EQ(Text(combo), u"gamma");
    // An index out of range is not ignored: it clears both the selection and the edit field,
    // besides returning CB_ERR.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(Text(combo), u"");
    // CB_SELECTSTRING matches a prefix in any letter case and selects what it finds.
    EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(u"GAM")), 3);
    EXPECT_TRUE(Notifications().empty());

    // Deleting before the selection moves it; deleting it clears it.
    EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 0, 0), 4);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    // Removes the selected "gamma"; items 0 to 2 remain, so index 3 fails below.
    EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 2, 0), 3);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 3, 0), CB_ERR);

    EXPECT_EQ(SendMessageW(combo, CB_SETITEMDATA, 1, 1234), CB_OKAY);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 1, 0), 1234);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 9, 0), CB_ERR);

    // The text matches no item, which shows that CB_RESETCONTENT empties the field as well as the
    // list.
    SetWindowTextW(combo, u"typed");
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Text(combo), u"");

    // A sorted combo box files its items by text, letter case aside.
    HWND sorted = Make(CBS_DROPDOWNLIST | CBS_SORT);
    Add(sorted, {u"pear", u"Apple", u"fig", u"banana"});
    EXPECT_EQ(
        (std::vector<std::u16string>{Item(sorted, 0), Item(sorted, 1), Item(sorted, 2), Item(sorted, 3)}),
        (std::vector<std::u16string>{u"Apple", u"banana", u"fig", u"pear"}));
}

TEST_F(ComboTest, TheEditFieldAndItsNotifications) {
    HWND combo = Make(0x50800042 & ~WS_VISIBLE);
    ShowWindow(combo, SW_SHOW);
    // The edit field is the combo's child window; the checks below compare its handle with the
    // focus.
    HWND edit = GetWindow(combo, GW_CHILD);
    ASSERT_TRUE(edit);
    WCHAR name[16];
    GetClassNameW(edit, name, 16);
    EXPECT_EQ(std::u16string(name), u"EDIT");
    EXPECT_EQ(GetDlgCtrlID(edit), 1001);

    // The box keeps one line: the height asked for is that of the box with its list.
    RECT box;
    GetWindowRect(combo, &box);
    const int closed = box.bottom - box.top;
    EXPECT_LT(closed, 40);
    // A new height changes the dropped size alone. If the closed box is 22 pixels high, asking for
    // 110 leaves it at 22 and makes the dropped rectangle 110.
    SetWindowPos(combo, nullptr, 0, 0, 150, 5 * closed, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(combo, &box);
    EXPECT_EQ(box.bottom - box.top, closed);
    RECT dropped;
    SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, 5 * closed);

    SetFocus(combo);  // goes on to the field
    EXPECT_EQ(GetFocus(), edit);
    // One notification, although the focus passed through the combo box on its way to the field.
    EXPECT_EQ(Notifications(), (Codes{CBN_SETFOCUS}));
    platform::testing::TypeText(u"ls");
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(combo), u"ls");
    // Each typed character sends the update code before the change code, so two letters give four
    // codes.
    EXPECT_EQ(Notifications(), (Codes{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
    // Changes made through the combo box's own messages are not the user's edits.
    Add(combo, {u"one", u"two"});
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SetWindowTextW(combo, u"set");
    EXPECT_EQ(Text(edit), u"set");
    EXPECT_TRUE(Notifications().empty());
    // Both ends travel in lParam here, while CB_GETEDITSEL writes them through two pointers. 1 to
    // 2 selects the "e" of "set".
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(1, 2));
    DWORD start = 0, end = 0;
    SendMessageW(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 2u);
    SetFocus(parent_);
    EXPECT_EQ(Notifications(), (Codes{CBN_KILLFOCUS}));
}

TEST_F(ComboTest, KeysChangeTheSelectionAndWorkTheList) {
    HWND combo = Make(CBS_DROPDOWN | WS_BORDER);
    Add(combo, {u"one", u"two", u"three"});
    SetFocus(combo);
    // Drops CBN_SETFOCUS, so the lists below hold just what the keys cause.
    Notifications();
    using platform::testing::PressKey;
    // With nothing selected, Down on the closed box goes from -1 to item 0.
    PressKey(VK_DOWN);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Text(combo), u"one");
    EXPECT_EQ(Notifications(), (Codes{CBN_SELCHANGE}));

    PressKey(VK_F4);
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    // In the open list Down changes the selection at once; Enter then accepts it. Hence
    // CBN_SELCHANGE comes before CBN_SELENDOK, and CBN_CLOSEUP is last.
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    platform::testing::RunUntilIdle();
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Text(combo), u"two");
    EXPECT_EQ(Notifications(), (Codes{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));

    PressKey(VK_F4);
    PressKey(VK_ESCAPE);
    platform::testing::RunUntilIdle();
    // No CBN_SELCHANGE, as the selection had not moved when Escape closed the list.
    EXPECT_EQ(Notifications(), (Codes{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(GetCapture(), nullptr);
    PressKey(VK_UP);
    PressKey(VK_UP);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(combo), u"one");
    EXPECT_EQ(Notifications(), (Codes{CBN_SELCHANGE}));  // the second Up was already at the top
}

TEST_F(ComboTest, PenDropsTheListAndPicks) {
    HWND combo = Make(CBS_DROPDOWN | WS_BORDER, 120);
    Add(combo, {u"one", u"two", u"three"});
    RECT box;
    GetWindowRect(combo, &box);
    // Four pixels in from the right edge, on the drop button.
    const POINT button{box.right - 4, (box.top + box.bottom) / 2};
    platform::testing::Tap(button.x, button.y);
    platform::testing::RunUntilIdle();
    // ListItem() needs the open list, so the test stops here if the tap did not drop it.
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    HWND list = GetCapture();
    ASSERT_TRUE(list);
    EXPECT_TRUE(IsWindowVisible(list));
    RECT listRect;
    GetWindowRect(list, &listRect);
    EXPECT_EQ(listRect.top, box.bottom);  // below the box
    EXPECT_EQ(GetFocus(), GetWindow(combo, GW_CHILD));

    const POINT third = ListItem(combo, 2);
    platform::testing::Tap(third.x, third.y);
    platform::testing::RunUntilIdle();
    // The whole sequence since creation: the list drops before the focus moves to the field, and
    // the pick is accepted before the list closes.
    EXPECT_EQ(Notifications(), (Codes{CBN_DROPDOWN, CBN_SETFOCUS, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_EQ(Text(combo), u"three");
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(GetCapture(), nullptr);

    // The pen may come down on the button and slide to an item.
    platform::testing::PenDown(button.x, button.y);
    // The list must be open before ListItem() can measure it, so the pen-down is processed before
    // the move is sent.
    platform::testing::RunUntilIdle();
    const POINT first = ListItem(combo, 0);
    platform::testing::PenMove(first.x, first.y);
    platform::testing::PenUp(first.x, first.y);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(combo), u"one");
    // No CBN_SETFOCUS this time, because the field has kept the focus since the first tap.
    EXPECT_EQ(Notifications(), (Codes{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));

    // A tap outside the dropped list closes it and keeps the selection.
    platform::testing::Tap(button.x, button.y);
    platform::testing::RunUntilIdle();
    Notifications();
    // Inside the 240 by 320 parent, but left of the combo box, which begins at x = 10, and below
    // its list.
    platform::testing::Tap(5, 300);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Notifications(), (Codes{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(ComboTest, DropDownListHasNoEditField) {
    HWND combo = Make(CBS_DROPDOWNLIST | WS_BORDER);
    Add(combo, {u"apple", u"banana", u"blueberry"});
    // Without a child window the combo box itself keeps the focus and receives the typed letters.
    EXPECT_EQ(GetWindow(combo, GW_CHILD), nullptr);
    SetFocus(combo);
    EXPECT_EQ(GetFocus(), combo);
    // The first "b" selects "banana" (1); the second searches after it and reaches "blueberry"
    // (2). They are not joined into the prefix "bb", which no item has.
    platform::testing::TypeText(u"bb");
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(combo), u"blueberry");  // each typed letter finds the next item with it
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Notifications(), (Codes{CBN_SETFOCUS, CBN_SELCHANGE, CBN_SELCHANGE}));
    // Setting the text selects the item with that text, in any letter case, and fails if there is
    // none. It sends no notification, as the last check of this test shows.
    EXPECT_EQ(SendMessageW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"APPLE")), TRUE);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"cherry")), CB_ERR);
    // A tap anywhere on the box drops the list.
    RECT box;
    GetWindowRect(combo, &box);
    platform::testing::Tap(box.left + 5, (box.top + box.bottom) / 2);
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    // Closing by message sends CBN_CLOSEUP with neither CBN_SELENDOK nor CBN_SELENDCANCEL before
    // it.
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Notifications(), (Codes{CBN_DROPDOWN, CBN_CLOSEUP}));
}

}  // namespace
