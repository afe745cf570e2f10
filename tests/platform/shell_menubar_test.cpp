// The soft-key bar from menu-bar records and menus, the shell's dialog services and the
// tap-and-hold gesture.
#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/kernel/wait.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "tests/platform/testing_device_fixture.h"

namespace {

constexpr const char16_t* kOwnerClass = u"MenuBarTestOwner";

// What OwnerProc received, in order of arrival. gestureFlags runs the other way: a test sets it
// and OwnerProc passes it to SHRecognizeGesture.
struct Heard {
    std::vector<WPARAM> commands;
    std::vector<HMENU> initPopups;
    std::vector<UINT> notifyCodes;
    std::vector<DWORD> gestures;
    DWORD gestureFlags = SHRG_RETURNCMD;
};
Heard g_heard;

// Child windows made by the tests use this class too, so their messages land in the same lists as
// the owner's.
LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            g_heard.commands.push_back(wParam);
            return 0;
        case WM_INITMENUPOPUP:
            g_heard.initPopups.push_back(reinterpret_cast<HMENU>(wParam));
            return 0;
        case WM_NOTIFY:
            g_heard.notifyCodes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
            return 0;
        case WM_LBUTTONDOWN: {
            SHRGINFO info{
                sizeof(SHRGINFO), window, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, g_heard.gestureFlags};
            // The call may block here until the gesture is decided, so the entry appears only
            // after the hold, lift or drag.
            g_heard.gestures.push_back(SHRecognizeGesture(&info));
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

class MenuBarTest : public DeviceTest {
  protected:
    void SetUp() override {
        // Registered once per process, since a second RegisterClassW with the same name would
        // fail.
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = OwnerProc;
            wc.lpszClassName = kOwnerClass;
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        g_heard = Heard{};
        // From 26 down by 268 ends at 294, which leaves the bottom 26 pixels of the 320-pixel
        // screen to the bar.
        owner_ = CreateWindowExW(0, kOwnerClass, u"main", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        SetForegroundWindow(owner_);
    }
    // The id names a menu-bar record, or a menu when flags has SHCMBF_HMENU. A failed creation is
    // only recorded, so the window returned may be null.
    HWND Bar(UINT id, DWORD flags = 0) {
        SHMENUBARINFO info{};
        info.cbSize = sizeof info;
        info.hwndParent = owner_;
        info.dwFlags = flags;
        info.nToolBarId = id;
        info.hInstRes = GetModuleHandleW(nullptr);
        EXPECT_TRUE(SHCreateMenuBar(&info));
        return info.hwndMB;
    }
    // Taps the middle of the key, counted from 0 at the left, and runs the queue dry, so the
    // command has arrived on return. A failed ASSERT leaves only this helper, not the calling
    // test.
    static void TapKey(HWND bar, int index) {
        RECT key;
        ASSERT_TRUE(platform::SoftKeyRect(bar, index, &key));
        platform::testing::Tap((key.left + key.right) / 2, (key.top + key.bottom) / 2);
        platform::testing::RunUntilIdle();
    }
    HWND owner_ = nullptr;
};

TEST_F(MenuBarTest, RecordKeysSendCommandsAndOpenTheirPopupsUpwards) {
    HWND bar = Bar(1000);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SHFindMenuBar(owner_), bar);
    RECT r;
    GetWindowRect(bar, &r);
    // The bar fills the bottom 26 rows of the 240 x 320 screen, 294 to 320.
    EXPECT_EQ(r.top, 320 - 26);
    EXPECT_EQ(r.bottom, 320);
    EXPECT_EQ(r.right - r.left, 240);
    // Labels from the string table; the third key's written in place.
    EXPECT_EQ(platform::SoftKeyTexts(bar), (std::vector<std::u16string>{u"Session", u"Menu", u"Done"}));

    TapKey(bar, 2);  // a command key
    EXPECT_EQ(g_heard.commands, (std::vector<WPARAM>{MAKEWPARAM(1, 0)}));

    // A popup key opens its menu: the owner initialises it and gets the command chosen.
    HMENU session = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 1100));
    ASSERT_NE(session, nullptr);
    RECT placed{};
    // Scripted before the tap, because TapKey runs messages while the popup is open. The rectangle
    // is taken inside the callback, as the popup is gone once a command is chosen.
    device_.Script().DrivePopupMenu([&](HWND popup) {
        GetWindowRect(popup, &placed);
        platform::ChoosePopupMenuCommand(1230);
    });
    TapKey(bar, 0);
    // One WM_INITMENUPOPUP, carrying the same handle that SHCMBM_GETSUBMENU gave for id 1100.
    EXPECT_EQ(g_heard.initPopups, (std::vector<HMENU>{session}));
    EXPECT_EQ(g_heard.commands.back(), MAKEWPARAM(1230, 0));
    EXPECT_EQ(placed.bottom, 320 - 26);  // above the bar, from the left key's edge
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(SendMessageW(bar, SHCMBM_GETMENU, 0, 0) != 0, true);
    DestroyWindow(bar);
    // Destroying the bar must also end its link to the owner.
    EXPECT_EQ(SHFindMenuBar(owner_), nullptr);
}

TEST_F(MenuBarTest, TheBarFollowsARotation) {
    HWND bar = Bar(1000);
    platform::RotateScreen();
    platform::testing::RunUntilIdle();
    RECT r;
    GetWindowRect(bar, &r);
    // Rotated, the screen is 320 x 240, so the bar runs from 214 to 240.
    EXPECT_EQ(r.top, 240 - 26);
    EXPECT_EQ(r.bottom, 240);
    EXPECT_EQ(r.right - r.left, 320);
    RECT key;
    ASSERT_TRUE(platform::SoftKeyRect(bar, 2, &key));
    // The keys are laid out again too: the last one has to reach the new right edge.
    EXPECT_EQ(key.right, 320);
}

TEST_F(MenuBarTest, KeysFromAPlainMenuAndAnEmptyBar) {
    HWND bar = Bar(1001, SHCMBF_HMENU);
    EXPECT_EQ(platform::SoftKeyTexts(bar), (std::vector<std::u16string>{u"Keybar"}));
    TapKey(bar, 0);
    EXPECT_EQ(g_heard.commands, (std::vector<WPARAM>{MAKEWPARAM(1214, 0)}));
    DestroyWindow(bar);
    HWND empty = Bar(0, SHCMBF_EMPTYBAR);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(platform::SoftKeyTexts(empty).empty());
    // No resource has the id 4242, so creation must fail instead of giving an empty bar.
    SHMENUBARINFO missing{
        sizeof(SHMENUBARINFO), owner_, 0, 4242, GetModuleHandleW(nullptr), 0, 0, nullptr, 0};
    EXPECT_FALSE(SHCreateMenuBar(&missing));
}

TEST_F(MenuBarTest, ButtonInfoChangesTextAndStateOfAKey) {
    HWND bar = Bar(1000);
    WCHAR text[16] = u"Options";
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT | TBIF_STATE;
    info.pszText = text;
    info.fsState = 0;  // disabled
    // Without TBIF_BYINDEX the 1 is a command id; it belongs to the third key, at index 2.
    ASSERT_TRUE(SendMessageW(bar, TB_SETBUTTONINFO, 1, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(platform::SoftKeyTexts(bar)[2], u"Options");
    TapKey(bar, 2);
    EXPECT_TRUE(g_heard.commands.empty());  // a disabled key does nothing

    WCHAR read[16] = {};
    TBBUTTONINFOW query{};
    query.cbSize = sizeof query;
    query.dwMask = TBIF_TEXT | TBIF_STATE | TBIF_COMMAND | TBIF_BYINDEX;
    query.pszText = read;
    // The count includes the terminator, so "Options" is cut to "Opt".
    query.cchText = 4;
    // TBIF_BYINDEX makes 2 a position, and the result is that position; an index with no key gives
    // -1 below.
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFO, 2, reinterpret_cast<LPARAM>(&query)), 2);
    EXPECT_EQ(std::u16string(read), u"Opt");
    EXPECT_EQ(query.idCommand, 1);
    EXPECT_EQ(query.fsState, 0);
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFO, 777, reinterpret_cast<LPARAM>(&query)), -1);
}

TEST_F(MenuBarTest, HardwareSoftKeysAndTheirOverrides) {
    HWND bar = Bar(1001, SHCMBF_HMENU);  // one key: it sits on the right soft key
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(platform::PressSoftKey(1));
    platform::testing::RunUntilIdle();
    EXPECT_EQ(g_heard.commands, (std::vector<WPARAM>{MAKEWPARAM(1214, 0)}));
    // The low word names the bits to change, the high word their new values: NODEFAULT is set and
    // NOTIFY cleared, so the key stops sending its menu command.
    SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_TSOFT2,
                 MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT));
    // The press is still accepted; only the command is held back, so the count below stays at 1.
    EXPECT_TRUE(platform::PressSoftKey(1));
    platform::testing::RunUntilIdle();
    EXPECT_EQ(g_heard.commands.size(), 1u);
    // Keys are numbered 0 and 1, so 2 is refused.
    EXPECT_FALSE(platform::PressSoftKey(2));
}

TEST_F(MenuBarTest, InitDialogSizesAboveTheBarAndShowsTheDoneButton) {
    SHINITDLGINFO init{SHIDIM_FLAGS, owner_, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
    ASSERT_TRUE(SHInitDialog(&init));
    RECT r;
    GetWindowRect(owner_, &r);
    EXPECT_EQ(r.top, 26);
    // Room for a bar is left although this test has not made one.
    EXPECT_EQ(r.bottom, 320 - 26);
    EXPECT_EQ(platform::DoneButtonOf(owner_), SHDB_SHOW);
    // The Done button reaches the window as an ordinary IDOK command.
    EXPECT_TRUE(platform::PressDoneButton());
    platform::testing::RunUntilIdle();
    EXPECT_EQ(g_heard.commands, (std::vector<WPARAM>{MAKEWPARAM(IDOK, 0)}));

    SHINITDLGINFO whole{SHIDIM_FLAGS, owner_,
                        SHIDIF_FULLSCREENNOMENUBAR | SHIDIF_CANCELBUTTON | SHIDIF_EMPTYMENU};
    ASSERT_TRUE(SHInitDialog(&whole));
    GetWindowRect(owner_, &r);
    // SHIDIF_FULLSCREENNOMENUBAR takes the window down to 320, while SHIDIF_EMPTYMENU still
    // creates a bar, as the lookup below shows.
    EXPECT_EQ(r.bottom, 320);
    EXPECT_EQ(platform::DoneButtonOf(owner_), SHDB_SHOWCANCEL);
    EXPECT_NE(SHFindMenuBar(owner_), nullptr);
    SHDoneButton(owner_, SHDB_HIDE);
    EXPECT_FALSE(platform::PressDoneButton());
}

TEST_F(MenuBarTest, FullScreenActivationAndSettingChanges) {
    ASSERT_TRUE(SHFullScreen(owner_, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON));
    platform::ShellChrome chrome = platform::CurrentShellChrome();
    EXPECT_FALSE(chrome.taskBar || chrome.sipButton || chrome.startIcon);
    SHFullScreen(owner_, SHFS_SHOWTASKBAR);
    EXPECT_TRUE(platform::CurrentShellChrome().taskBar);
    SHFullScreen(owner_, SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON);
    SHSetNavBarText(owner_, u"Pelicanterm");
    EXPECT_EQ(platform::CurrentShellChrome().navBarText, u"Pelicanterm");

    // State shared by the handlers below: SHHandleWMActivate stores the focus window and fActive
    // in it, and SHHandleWMSettingChange reads it to decide whether to resize.
    SHACTIVATEINFO activation{};
    activation.cbSize = sizeof activation;
    HWND child = CreateWindowExW(0, kOwnerClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owner_, nullptr,
                                 nullptr, nullptr);
    SetFocus(child);
    SHHandleWMActivate(owner_, MAKEWPARAM(WA_INACTIVE, 0), 0, &activation, 0);
    EXPECT_EQ(activation.hwndLastFocus, child);
    EXPECT_EQ(activation.fActive, 0u);
    // Inactive: a setting change leaves the window as it is.
    MoveWindow(owner_, 0, 26, 100, 100, FALSE);
    Bar(0, SHCMBF_EMPTYBAR);
    SHHandleWMSettingChange(owner_, SPI_SETSIPINFO, 0, &activation);
    RECT r;
    GetWindowRect(owner_, &r);
    // The 100-pixel width set above serves as a marker; a resize would have made it 240.
    EXPECT_EQ(r.right, 100);
    SHHandleWMActivate(owner_, MAKEWPARAM(WA_ACTIVE, 0), 0, &activation, 0);
    EXPECT_EQ(activation.fActive, 1u);
    // Active again, so the window is sized to the work area above the bar, 240 wide and ending at
    // 294.
    SHHandleWMSettingChange(owner_, SETTINGCHANGE_RESET, 0, &activation);
    GetWindowRect(owner_, &r);
    EXPECT_EQ(r.right, 240);
    EXPECT_EQ(r.bottom, 320 - 26);
}

TEST_F(MenuBarTest, OutOfMemoryIsAStopBox) {
    // Queued first, because the box is modal and SHShowOutOfMemory returns only after it is
    // answered.
    device_.Script().AnswerMessageBox(IDOK);
    SHShowOutOfMemory(owner_, 0);
    // Nothing pending means that the box really appeared and used up the answer.
    EXPECT_EQ(device_.Script().Pending(), 0u);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(MenuBarTest, TapAndHoldIsThePenHeldStillForHalfASecond) {
    struct Case {
        int holdMs;
        int moveBy;  // pixels the pen moves during the hold (0: none)
        bool lift;   // the pen goes up before the hold ends
        DWORD expected;
    };
    // The limit is inclusive: 500 ms counts as a hold, and 499 ms followed by a lift does not. A
    // 3-pixel move is tolerated, 9 pixels is a drag.
    const Case cases[] = {
        {600, 0, false, GN_CONTEXTMENU},
        {500, 3, false, GN_CONTEXTMENU},  // within the drag distance
        {499, 0, true, 0},
        {600, 9, false, 0},  // moved away: a drag
        {100, 0, true, 0},   // a tap
    };
    for (const Case& c : cases) {
        g_heard.gestures.clear();
        platform::testing::PenDown(50, 100);
        if (c.moveBy) platform::testing::PenMove(50 + c.moveBy, 100);
        // The clock moves before any message is handled: OwnerProc sees the pen-down in
        // RunUntilIdle, when the hold time has already passed.
        device_.AdvanceClock(uint64_t(c.holdMs));
        if (c.lift) platform::testing::PenUp(50 + c.moveBy, 100);
        platform::testing::RunUntilIdle();
        // Raise the pen where the case did not, so the next one starts with it up.
        if (!c.lift) {
            platform::testing::PenUp(50 + c.moveBy, 100);
            platform::testing::RunUntilIdle();
        }
        ASSERT_EQ(g_heard.gestures.size(), 1u) << c.holdMs;
        EXPECT_EQ(g_heard.gestures[0], c.expected) << c.holdMs << " " << c.moveBy;
    }
}

TEST_F(MenuBarTest, TapAndHoldWaitsOnTheClockAndCanNotifyTheParent) {
    // Lies over the owner from screen row 26 to 226, so the pen at (50, 100) hits the child and
    // owner_ is the parent to be notified.
    HWND child = CreateWindowExW(0, kOwnerClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 240, 200, owner_,
                                 reinterpret_cast<HMENU>(uintptr_t(7)), nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    g_heard.gestureFlags = SHRG_NOTIFYPARENT;
    platform::testing::PenDown(50, 100);
    // The window waits inside the gesture until another thread moves the clock past the hold.
    std::thread clock([] {
        while (platform::SettledWaiterCount() < 1) std::this_thread::yield();
        // Exactly the hold time, added only once a waiter has settled, so the gesture is woken
        // from a real wait instead of finding the time already past.
        platform::AdvanceManualClock(500);
    });
    platform::testing::RunUntilIdle();
    // A std::thread that is still joinable when destroyed ends the program.
    clock.join();
    EXPECT_EQ(g_heard.gestures, (std::vector<DWORD>{GN_CONTEXTMENU}));
    // The parent hears the gesture once, and the call returns GN_CONTEXTMENU to the child as well,
    // even without SHRG_RETURNCMD.
    EXPECT_EQ(g_heard.notifyCodes, (std::vector<UINT>{GN_CONTEXTMENU}));
}

}  // namespace
