// A rotation of the screen as the windows on it see it: windows that filled the work area or
// the whole screen get the new one before the setting-change notice, each on its own thread,
// and the device screen after a rotation and back shows nothing of the layout it left.
#include <thread>

#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/shell.h"
#include "platform/testing/screen_capture.h"
#include "tests/platform/font_test_support.h"
#include "tests/platform/testing_device_fixture.h"
#include "tests/platform/user_test_fixture.h"

namespace {

using ScreenRotationTest = UserTest;

TEST_F(ScreenRotationTest, WindowsThatFilledTheScreenOrWorkAreaGetTheNewOneBeforeTheNotice) {
    HWND work = TopLevel(0, 26, 240, 294);
    HWND whole = TopLevel(0, 0, 240, 320);
    HWND placed = TopLevel(10, 40, 100, 100);
    constexpr UINT kStop = WM_APP + 1;
    HWND other = nullptr;
    DWORD otherThread = 0;
    std::atomic<DWORD> sizedOn{0};
    Log().handler = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_SIZE && window == other) sizedOn = GetCurrentThreadId();
        return false;
    };
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread thread([&] {
        other = TopLevel(0, 26, 240, 294);
        otherThread = GetCurrentThreadId();
        SetEvent(ready);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) && m.message != kStop) DispatchMessageW(&m);
        DestroyWindow(other);
    });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    Log().Watch({WM_SIZE, WM_SETTINGCHANGE});

    platform::RotateScreen();
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    // A message sent after the notice is served after it.
    SendMessageW(other, WM_NULL, 0, 0);

    const LPARAM workSize = MAKELPARAM(320, 214), wholeSize = MAKELPARAM(320, 240);
    std::vector<Received> heard = Log().Take();
    auto of = [&](HWND window) {
        std::vector<Received> mine;
        for (const Received& r : heard) {
            if (r.window == window)
                mine.push_back(Received{window, r.message, r.wParam, r.message == WM_SIZE ? r.lParam : 0});
        }
        return mine;
    };
    EXPECT_EQ(of(work), (std::vector<Received>{{work, WM_SIZE, SIZE_RESTORED, workSize},
                                               {work, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0}}));
    EXPECT_EQ(of(whole), (std::vector<Received>{{whole, WM_SIZE, SIZE_RESTORED, wholeSize},
                                                {whole, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0}}));
    EXPECT_EQ(of(placed), (std::vector<Received>{{placed, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0}}));
    EXPECT_EQ(of(other), (std::vector<Received>{{other, WM_SIZE, SIZE_RESTORED, workSize},
                                                {other, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0}}));
    EXPECT_EQ(sizedOn.load(), otherThread);
    auto rect = [](HWND window) {
        RECT r{};
        GetWindowRect(window, &r);
        return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
    };
    EXPECT_EQ(rect(placed), (std::vector<LONG>{10, 40, 110, 140}));
    EXPECT_EQ(rect(work), (std::vector<LONG>{0, 26, 320, 240}));
    EXPECT_EQ(rect(other), (std::vector<LONG>{0, 26, 320, 240}));

    PostThreadMessageW(otherThread, kStop, 0, 0);
    thread.join();
}

// A program's main window as the programs make it: placed by default (the work area), with a
// soft-key bar, a button kept at its top right and a text kept in its middle. It does nothing
// of its own on a rotation.
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            SetWindowPos(GetDlgItem(window, IDOK), nullptr, LOWORD(lParam) - 64, 8, 56, 22,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT r;
            GetClientRect(window, &r);
            FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
            FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            DrawTextW(dc, u"Turn the device.", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            EndPaint(window, &ps);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

class RotationPictureTest : public DeviceTest {
  protected:
    // Compares the whole screen with tests/fixtures/pictures/shell/<name>.png (written instead
    // with PELICAN_WRITE_SHELL_PICTURES set: look at it before keeping it).
    static void ExpectScreenMatches(const std::string& name) {
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        font_test::ExpectMatchesPicture(
            font_test::ScreenPicture(),
            std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/pictures/shell/" + name + ".png",
            "PELICAN_WRITE_SHELL_PICTURES", name);
    }
};

TEST_F(RotationPictureTest, TheScreenAfterARotationAndBackKeepsNothingOfTheOldLayout) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainWindowProc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpszClassName = u"RotationMain";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND main =
        CreateWindowExW(0, u"RotationMain", u"Main", WS_VISIBLE | WS_CLIPCHILDREN, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(main);
    CreateWindowExW(0, WC_BUTTON, u"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 10, 10, main,
                    reinterpret_cast<HMENU>(uintptr_t(IDOK)), nullptr, nullptr);
    RECT client{};
    GetClientRect(main, &client);
    SendMessageW(main, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    bar.hwndParent = main;
    bar.nToolBarId = 1000;
    bar.hInstRes = GetModuleHandleW(nullptr);
    ASSERT_TRUE(SHCreateMenuBar(&bar));
    SetForegroundWindow(main);
    ExpectScreenMatches("main_window_portrait");

    platform::RotateScreen();
    ExpectScreenMatches("main_window_landscape");
    platform::RotateScreen();
    ExpectScreenMatches("main_window_portrait");
    DestroyWindow(bar.hwndMB);
    DestroyWindow(main);
    UnregisterClassW(u"RotationMain", nullptr);
}

}  // namespace
