// Menus: the item calls, menus from resources, TrackPopupMenuEx with cascades, scripted and
// driven by keys and pen, and accelerators.
#include "platform/resources.h"
#include "tests/platform/testing_device_fixture.h"

namespace {

// Exercises the menu calls against a three-level menu and a few resources, checking both the
// return values and what the owner window hears. The fixture builds owner and menus afresh for
// each test, and OwnerProc records messages in g_owner. Popup choices are put on the device's
// script first and used up by the TrackPopupMenuEx call that follows, so that order matters. A
// command posted to the owner shows in g_owner only once the queue has been run.
constexpr const char16_t* kOwnerClass = u"MenuTestOwner";

// Global because the window procedure has no fixture pointer. Entry i of initPopups and entry i of
// initPositions belong to the same WM_INITMENUPOPUP.
struct OwnerLog {
    std::vector<HMENU> initPopups;
    std::vector<WORD> initPositions;
    std::vector<WPARAM> commands;
    // Runs inside WM_INITMENUPOPUP, so it can still change the menu that is about to open. Empty
    // unless a test sets it.
    std::function<void(HMENU)> onInitPopup;
};
OwnerLog g_owner;

LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITMENUPOPUP:
            g_owner.initPopups.push_back(reinterpret_cast<HMENU>(wParam));
            // The low word is the position, in the parent menu, of the item that opens this popup.
            // The root popup has no such item and reports 0.
            g_owner.initPositions.push_back(LOWORD(lParam));
            if (g_owner.onInitPopup) g_owner.onInitPopup(reinterpret_cast<HMENU>(wParam));
            return 0;
        case WM_COMMAND:
            g_owner.commands.push_back(wParam);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

class MenuTest : public DeviceTest {
  protected:
    void SetUp() override {
        // A static initialiser runs once per process; registering the same class name again for
        // the next test would fail.
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = OwnerProc;
            wc.lpszClassName = kOwnerClass;
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        // Has to precede the window's creation: a handler left by an earlier test may refer to a
        // fixture that no longer exists.
        g_owner = OwnerLog{};
        owner_ = CreateWindowExW(0, kOwnerClass, u"owner", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        SetForegroundWindow(owner_);
        // The accelerator test presses keys with no popup open, and those go to the focus window.
        SetFocus(owner_);
        // root: Open 10, More > (Deep > Far 42, Near 41), separator, Quit 99
        root_ = CreatePopupMenu();
        more_ = CreatePopupMenu();
        deep_ = CreatePopupMenu();
        AppendMenuW(deep_, MF_STRING, 42, u"Far");
        // With MF_POPUP the id argument is a submenu handle, and the parent takes ownership: deep_
        // belongs to more_, and more_ to root_.
        AppendMenuW(more_, MF_POPUP, reinterpret_cast<UINT_PTR>(deep_), u"Deep");
        AppendMenuW(more_, MF_STRING, 41, u"Near");
        AppendMenuW(root_, MF_STRING, 10, u"Open");
        AppendMenuW(root_, MF_POPUP, reinterpret_cast<UINT_PTR>(more_), u"More");
        AppendMenuW(root_, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(root_, MF_STRING, 99, u"Quit");
    }
    // Destroys attached submenus too, so more_ and deep_ need no call of their own.
    void TearDown() override { DestroyMenu(root_); }
    HWND owner_ = nullptr;
    HMENU root_ = nullptr, more_ = nullptr, deep_ = nullptr;
};

TEST_F(MenuTest, ScriptedCommandOpensTheCascadeWithInitMenuPopupForEachLevel) {
    device_.Script().AnswerPopupMenu(42);
    // The script names just the final command; the call finds it under More > Deep and opens the
    // levels on the way.
    EXPECT_EQ(TrackPopupMenuEx(root_, TPM_RETURNCMD, 20, 40, owner_, nullptr), 42);
    EXPECT_EQ(g_owner.initPopups, (std::vector<HMENU>{root_, more_, deep_}));
    // The root reports 0, more_ hangs at position 1 of root_, and deep_ at position 0 of more_.
    EXPECT_EQ(g_owner.initPositions, (std::vector<WORD>{0, 1, 0}));
    // The script is asked with the root's item texts joined by bars, the separator left out.
    EXPECT_EQ(device_.Script().Asked(), (std::vector<std::u16string>{u"Open | More | Quit"}));
    // Without TPM_RETURNCMD the owner gets the command afterwards.
    platform::testing::RunUntilIdle();
    // The queue has been run by now, so a command posted in spite of TPM_RETURNCMD would show
    // here.
    EXPECT_TRUE(g_owner.commands.empty());
    device_.Script().AnswerPopupMenu(41);
    // The point is the owner's bottom right pixel: 0 + 240 - 1 = 239 and 26 + 268 - 1 = 293. The
    // result now means success and is not the command.
    EXPECT_TRUE(TrackPopupMenuEx(root_, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 239, 293, owner_, nullptr));
    platform::testing::RunUntilIdle();
    // A zero high word marks a command that came from a menu; accelerators put 1 there.
    EXPECT_EQ(g_owner.commands, (std::vector<WPARAM>{MAKEWPARAM(41, 0)}));
    // No popup window outlives the call.
    EXPECT_EQ(FindWindowW(u"PopupMenu", nullptr), nullptr);
}

TEST_F(MenuTest, ItemsAddedWhileThePopupOpensCanBeChosen) {
    // As a recent-sessions list is refilled when its popup opens.
    g_owner.onInitPopup = [&](HMENU menu) {
        // Item 1500 is in no menu when the answer is queued. It appears while deep_ is being
        // announced, so the call has to look for the command in a level after that level's
        // WM_INITMENUPOPUP.
        if (menu == deep_) AppendMenuW(deep_, MF_STRING, 1500, u"host.example");
    };
    device_.Script().AnswerPopupMenu(1500);
    EXPECT_EQ(TrackPopupMenuEx(root_, TPM_RETURNCMD, 0, 40, owner_, nullptr), 1500);
}

TEST_F(MenuTest, GreyedOrMissingScriptedCommandsFailAndCancel) {
    std::vector<std::string> failures;
    {
        // A second device whose failures land in the vector instead of failing this test. It is
        // destroyed before the vector is examined.
        platform::testing::TestDevice inner([&](const std::string& f) { failures.push_back(f); });
        EnableMenuItem(root_, 42, MF_BYCOMMAND | MF_GRAYED);
        // 42 exists but is greyed, and 7 is in no level. Each call uses up one answer, which
        // leaves the third call with an empty script.
        inner.Script().AnswerPopupMenu(42);
        inner.Script().AnswerPopupMenu(7);
        EXPECT_EQ(TrackPopupMenuEx(root_, TPM_RETURNCMD, 0, 40, owner_, nullptr), 0);
        EXPECT_EQ(TrackPopupMenuEx(root_, TPM_RETURNCMD, 0, 40, owner_, nullptr), 0);
        // And one nobody answered.
        EXPECT_EQ(TrackPopupMenuEx(root_, TPM_RETURNCMD, 0, 40, owner_, nullptr), 0);
    }
    // One failure per call, in call order. An ASSERT, because the lines below index the vector.
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_NE(failures[0].find("42"), std::string::npos);
    EXPECT_NE(failures[1].find("7"), std::string::npos);
    EXPECT_NE(failures[2].find("unanswered popup menu \"Open | More | Quit\""), std::string::npos);
}

TEST_F(MenuTest, KeysWalkTheCascade) {
    struct Case {
        std::vector<int> keys;
        UINT expected;
    };
    // Right opens a submenu and highlights its first item; Left closes it with the parent item
    // still highlighted. So in the sixth row two Downs reach More, Right and Left go in and out,
    // and the last Down passes the separator to Quit, 99.
    const Case cases[] = {
        {{VK_DOWN, VK_RETURN}, 10},                               // first item
        {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 99},             // the separator is skipped
        {{VK_UP, VK_RETURN}, 99},                                 // up from nothing wraps to the last
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, 41},   // into More, down to Near
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT, VK_RETURN}, 42},  // More > Deep > Far
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_LEFT, VK_DOWN, VK_RETURN}, 99},
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_ESCAPE, VK_ESCAPE}, 0},  // each Escape closes a level
    };
    for (const Case& c : cases) {
        // The lambda refers to c, which outlives the tracking call that runs it.
        device_.Script().DrivePopupMenu([&](HWND) {
            for (int key : c.keys) platform::testing::PressKey(key);
        });
        EXPECT_EQ(TrackPopupMenuEx(root_, TPM_RETURNCMD, 0, 40, owner_, nullptr), c.expected)
            << c.keys.size();
    }
}

TEST_F(MenuTest, PenChoosesOpensAndCancels) {
    // A tap on the first item chooses it.
    device_.Script().DrivePopupMenu([](HWND popup) {
        RECT r;
        GetWindowRect(popup, &r);
        // Five pixels in from the corner is past the one-pixel border and within the first row.
        platform::testing::Tap(r.left + 5, r.top + 5);
    });
    EXPECT_EQ(TrackPopupMenuEx(root_, TPM_RETURNCMD, 10, 40, owner_, nullptr), 10);
    // The pen-up of the tap that opened the menu (no pen-down seen) does not close it; a tap
    // outside every popup cancels.
    device_.Script().DrivePopupMenu([](HWND) {
        platform::testing::PenUp(200, 300);
        platform::testing::Tap(200, 300);
    });
    EXPECT_EQ(TrackPopupMenuEx(root_, TPM_RETURNCMD, 10, 40, owner_, nullptr), 0);
    // A tap on More opens its popup (two items, a separator of 7 pixels and one more item of
    // equal height); the keys then work in the opened level.
    device_.Script().DrivePopupMenu([](HWND popup) {
        RECT r;
        GetWindowRect(popup, &r);
        // Takes off the borders, one pixel at each end, and the separator, then divides by the
        // three text items. A popup 69 pixels high gives (69 - 9) / 3 = 20, and the tap lands at 1
        // + 20 + 10 = 31, the middle of the second row.
        const int itemHeight = (r.bottom - r.top - 2 - 7) / 3;
        platform::testing::Tap(r.left + 5, r.top + 1 + itemHeight + itemHeight / 2);
        // Opened by pen, More has nothing highlighted yet, unlike after the Right key: the first
        // Down reaches Deep, the second Near.
        platform::testing::PressKey(VK_DOWN);
        platform::testing::PressKey(VK_DOWN);
        platform::testing::PressKey(VK_RETURN);
    });
    EXPECT_EQ(TrackPopupMenuEx(root_, TPM_RETURNCMD, 10, 40, owner_, nullptr), 41);
    // Deep was highlighted on the way but not opened, so more_ is the last popup announced.
    EXPECT_EQ(g_owner.initPopups.back(), more_);
}

TEST_F(MenuTest, AlignmentFlagsPlaceThePopupAndKeepItOnScreen) {
    struct Case {
        UINT flags;
        int x, y;
    };
    // TPM_LEFTALIGN and TPM_TOPALIGN are zero and cannot be tested as bits, so they are the
    // fallback in the expectations below.
    const Case cases[] = {{TPM_LEFTALIGN | TPM_TOPALIGN, 30, 50},
                          {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 200, 290},
                          {TPM_CENTERALIGN | TPM_VCENTERALIGN, 120, 160},
                          {TPM_LEFTALIGN, 230, 310}};  // pushed back onto the screen
    for (const Case& c : cases) {
        // Starts empty, so the width check fails if the driver did not run.
        RECT placed{};
        // Measured inside the driver because the popup is gone once the tracking call returns.
        device_.Script().DrivePopupMenu([&](HWND popup) { GetWindowRect(popup, &placed); });
        TrackPopupMenuEx(root_, c.flags | TPM_RETURNCMD, c.x, c.y, owner_, nullptr);
        const int w = placed.right - placed.left, h = placed.bottom - placed.top;
        ASSERT_GT(w, 0);
        // The x value singles out the last case. From 230, 310 the popup would cross the edges of
        // the 240 by 320 screen, so its far edges should touch them instead.
        if (c.x == 230) {
            EXPECT_EQ(placed.right, 240);
            EXPECT_EQ(placed.bottom, 320);
            continue;
        }
        // Halves round down: a popup 61 wide centred on 120 starts at 120 - 30 = 90.
        const int expectX = (c.flags & TPM_RIGHTALIGN)    ? c.x - w
                            : (c.flags & TPM_CENTERALIGN) ? c.x - w / 2
                                                          : c.x;
        const int expectY = (c.flags & TPM_BOTTOMALIGN)    ? c.y - h
                            : (c.flags & TPM_VCENTERALIGN) ? c.y - h / 2
                                                           : c.y;
        EXPECT_EQ(placed.left, expectX) << c.flags;
        EXPECT_EQ(placed.top, expectY) << c.flags;
    }
}

// The steps build on each other: ids and positions changed early on are relied on further down.
TEST_F(MenuTest, ItemCallsChangeStateTextAndStructure) {
    EXPECT_EQ(GetMenuItemCount(root_), 4);
    EXPECT_EQ(GetMenuItemID(root_, 0), 10u);
    EXPECT_EQ(GetMenuItemID(root_, 1), UINT(-1));  // a popup
    EXPECT_EQ(GetSubMenu(root_, 1), more_);
    // By command the submenus are searched too.
    EXPECT_EQ(EnableMenuItem(root_, 42, MF_BYCOMMAND | MF_GRAYED), UINT(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(root_, 42, MF_BYCOMMAND | MF_ENABLED), UINT(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(root_, 4242, MF_BYCOMMAND), UINT(-1));
    EXPECT_EQ(CheckMenuItem(root_, 41, MF_CHECKED), DWORD(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(root_, 41, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
    WCHAR text[8];
    EXPECT_EQ(GetMenuStringW(root_, 1, text, 8, MF_BYPOSITION), 4);
    EXPECT_EQ(std::u16string(text), u"More");
    // The count includes the terminator: 3 leaves room for two characters, so Far is cut to Fa and
    // 2 is returned.
    EXPECT_EQ(GetMenuStringW(root_, 42, text, 3, MF_BYCOMMAND), 2);
    EXPECT_EQ(std::u16string(text), u"Fa");

    // Replaces the id along with the text, so the first item answers to 11 from here on.
    ASSERT_TRUE(ModifyMenuW(root_, 10, MF_BYCOMMAND | MF_STRING, 11, u"Open..."));
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE | MIIM_STATE;
    info.dwTypeData = text;
    // On input the buffer size with terminator, on output the length without it. The new text has
    // 7 characters and just fits.
    info.cch = 8;
    ASSERT_TRUE(GetMenuItemInfoW(root_, 0, TRUE, &info));
    EXPECT_EQ(info.wID, 11u);
    EXPECT_EQ(std::u16string(text), u"Open...");
    EXPECT_EQ(info.cch, 7u);
    // The struct is reused, but only what the mask names is written, so the item keeps its id and
    // state.
    info.fMask = MIIM_TYPE;
    info.fType = MFT_STRING;
    info.dwTypeData = const_cast<LPWSTR>(u"Session Info");
    ASSERT_TRUE(SetMenuItemInfoW(root_, 11, FALSE, &info));
    // A null buffer asks for the length alone.
    EXPECT_EQ(GetMenuStringW(root_, 11, nullptr, 0, MF_BYCOMMAND), 12);

    // Radio checks in a range, by position.
    HMENU radio = CreatePopupMenu();
    // All four start checked, so that marks being cleared can be seen.
    for (UINT id = 1; id <= 4; ++id) AppendMenuW(radio, MF_STRING | MF_CHECKED, id, u"r");
    // The group is positions 1 to 3 with 2 chosen, so 1 and 3 lose their marks.
    EXPECT_TRUE(CheckMenuRadioItem(radio, 1, 3, 2, MF_BYPOSITION));
    std::vector<bool> checked;
    for (UINT i = 0; i < 4; ++i) checked.push_back(GetMenuState(radio, i, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_EQ(checked, (std::vector<bool>{true, false, true, false}));  // position 0 lies outside
    DestroyMenu(radio);

    // Insert before an item; remove keeps a submenu, delete destroys it.
    ASSERT_TRUE(InsertMenuW(root_, 99, MF_BYCOMMAND | MF_STRING, 98, u"Help"));
    // Help takes position 3 from Quit, which moves to 4.
    EXPECT_EQ(GetMenuItemID(root_, 3), 98u);
    ASSERT_TRUE(RemoveMenu(more_, 0, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(deep_));
    // Since RemoveMenu, deep_ has belonged to no menu; attaching it again lets the delete below
    // destroy it along with more_.
    AppendMenuW(more_, MF_POPUP, reinterpret_cast<UINT_PTR>(deep_), u"Deep");
    ASSERT_TRUE(DeleteMenu(root_, 1, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(more_));
    EXPECT_FALSE(IsMenu(deep_));
}

TEST_F(MenuTest, LoadMenuBuildsTheResourceMenu) {
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1000));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    // Owned by menu, so this handle dies when item 0 is deleted below.
    HMENU session = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(session), 4);
    EXPECT_EQ(GetMenuState(session, 1500, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
    EXPECT_EQ(GetMenuState(session, 2, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
    EXPECT_EQ(GetMenuState(session, 1210, MF_BYCOMMAND) & (MF_CHECKED | MF_DISABLED),
              UINT(MF_CHECKED | MF_DISABLED));
    EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 1), 0), 1213u);
    // A copy: changing it leaves the next load as the resource has it.
    DeleteMenu(menu, 0, MF_BYPOSITION);
    // A null module finds the same resource. The first menu is down to one item by now, yet this
    // load has two.
    HMENU again = LoadMenuW(nullptr, MAKEINTRESOURCEW(1000));
    EXPECT_EQ(GetMenuItemCount(again), 2);
    // Loaded menus that are attached to no window have to be destroyed by whoever loaded them.
    DestroyMenu(menu);
    DestroyMenu(again);
    EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(4321)), nullptr);
}

TEST_F(MenuTest, AcceleratorsTurnKeysIntoCommands) {
    HACCEL table = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(500));
    ASSERT_NE(table, nullptr);
    auto run = [&] {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Comes before TranslateMessage, and a match ends the message's way, so Ctrl+Q leaves
            // no character behind.
            if (TranslateAcceleratorW(owner_, table, &message)) continue;
            // The key-down of plain Q matches no entry. This call queues its WM_CHAR, which
            // matches when the loop takes it.
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    };
    platform::testing::PressKey('Q', false, true);     // Ctrl+Q
    platform::testing::PressKey('Q');                  // plain Q types 'q': the character entry 7
    platform::testing::PressKey(VK_F10, true, true);   // Ctrl+Shift+F10
    platform::testing::PressKey(VK_F10, false, true);  // Ctrl+F10: no entry
    run();
    // Three commands from four presses: modifiers must match exactly, so Ctrl+F10 does not count
    // as Ctrl+Shift+F10.
    EXPECT_EQ(g_owner.commands,
              (std::vector<WPARAM>{MAKEWPARAM(1213, 1), MAKEWPARAM(7, 1), MAKEWPARAM(1300, 1)}));
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    // The handle is dead after the first call, and the second reports that.
    EXPECT_FALSE(DestroyAcceleratorTable(table));
    const ACCEL made[] = {{FVIRTKEY | FALT, VK_DELETE, 0x102}};
    HACCEL own = CreateAcceleratorTableW(made, 1);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(CreateAcceleratorTableW(made, 0), nullptr);
    DestroyAcceleratorTable(own);
}

}  // namespace
