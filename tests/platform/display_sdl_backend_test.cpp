// Choosing the display backend, the clear exit without a display server, and the SDL window
// on its own thread waking the program's message loop.
#include <thread>

#include "platform/clock.h"
#include "platform/display/display_backend.h"
#include "tests/platform/display_sdl_fixture.h"

namespace {

using platform::display::Backend;

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
  public:
    // The old value is copied, because the pointer from getenv may not survive the setenv below. A
    // null value removes the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    // Tells a variable that was unset from one that was set to an empty string, so that each is
    // restored as it was.
    bool had_ = false;
    std::string old_;
};

TEST(DisplayBackend, ChosenByTheEnvironmentAndHeadlessForTestDevices) {
    struct Case {
        const char* setting;
        bool manualClock;
        bool valid;
        Backend backend;
    };
    // Unset and empty both mean the default, which is SDL with the real clock; a manual clock
    // turns the unset case into headless. An explicit name wins over the clock, and names are
    // case-sensitive, so "SDL" is refused.
    for (const Case& c :
         {Case{nullptr, false, true, Backend::Sdl}, Case{nullptr, true, true, Backend::Headless},
          Case{"", false, true, Backend::Sdl}, Case{"headless", false, true, Backend::Headless},
          Case{"sdl", true, true, Backend::Sdl}, Case{"SDL", false, false, Backend::Sdl},
          Case{"x11", false, false, Backend::Sdl}}) {
        ScopedEnv display("PELICANTERM_DISPLAY", c.setting);
        // The clock is set before the choice because the choice depends on it.
        if (c.manualClock) {
            platform::UseManualClock(1000, 0);
        } else {
            platform::UseRealClock();
        }
        Backend backend = Backend::Sdl;
        EXPECT_EQ(platform::display::ChooseBackend(&backend), c.valid) << (c.setting ? c.setting : "unset");
        if (c.valid) {
            EXPECT_EQ(backend, c.backend) << (c.setting ? c.setting : "unset");
        }
    }
    // The clock setting outlasts the test, so the real clock is put back for those that follow.
    platform::UseRealClock();
}

TEST(DisplayBackendDeathTest, ExitsWithAClearMessageWithoutADisplayServer) {
    // In this style the child runs the test binary afresh up to the death statement, rather than
    // going on from a fork that may have copied a process with other threads. The child sets the
    // variables below itself on its way there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* videoDriver;
        const char* display;
        const char* message;
    };
    // The messages are regular expressions matched against the child's error output, hence the
    // escaped parentheses.
    for (const Case& c :
         {Case{nullptr, "sdl", "cannot open a window without a display server \\(neither DISPLAY"},
          Case{"x11", "sdl",
               "cannot open a window without a display server \\(.*\\); set "
               "PELICANTERM_DISPLAY=headless"},
          Case{nullptr, "remote", "PELICANTERM_DISPLAY=remote names no display"}}) {
        ScopedEnv driver("SDL_VIDEODRIVER", c.videoDriver);
        // With both display variables removed, a display server on the machine running the tests
        // cannot change the outcome.
        ScopedEnv x11("DISPLAY", nullptr);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        ScopedEnv choice("PELICANTERM_DISPLAY", c.display);
        EXPECT_EXIT(platform::display::Start(), ::testing::ExitedWithCode(1), c.message);
    }
}

TEST(DisplayBackend, HeadlessStartsNothing) {
    ScopedEnv choice("PELICANTERM_DISPLAY", "headless");
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    ScopedEnv x11("DISPLAY", nullptr);
    platform::display::Start();  // would exit: no display server
    platform::display::Stop();
}

// The window runs on a thread of its own; the pen it takes wakes this thread's message loop.
class SdlThreadTest : public DeviceTest {};

TEST_F(SdlThreadTest, WindowOnItsOwnThreadWakesTheMessageLoop) {
    ScopedEnv choice("PELICANTERM_DISPLAY", "sdl");
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    // A class name can be registered only once per process, so the static keeps a repeated run of
    // this test from registering it again.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = HearingProc;
        wc.lpszClassName = u"SdlThreadTestMain";
        return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    HWND main = CreateWindowExW(0, u"SdlThreadTestMain", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    SetForegroundWindow(main);
    platform::display::Start();
    platform::display::SetMainWindow(main);

    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 100;
    press.button.y = 60;
    // SDL's event queue may be filled from any thread, so this thread can feed the window that
    // runs on the other one.
    ASSERT_EQ(SDL_PushEvent(&press), 1);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&close), 1);

    // GetMessageW sleeps until the display thread posts.
    std::vector<UINT> got;
    MSG message;
    // Waits with no time limit until both messages have come; other messages are dispatched and
    // not counted.
    while (got.size() < 2 && GetMessageW(&message, nullptr, 0, 0)) {
        if (message.message == WM_LBUTTONDOWN || message.message == WM_CLOSE) {
            got.push_back(message.message);
            if (message.message == WM_LBUTTONDOWN) {
                // The window shows the screen at twice its size, so the press at (100, 60) is
                // device point (50, 30).
                EXPECT_EQ(message.lParam, MAKELPARAM(50, 30));
            }
            EXPECT_EQ(message.hwnd, main);
        }
        DispatchMessageW(&message);
    }
    EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_CLOSE}));
    // The display stops before its main window is destroyed, so it never holds a window that is
    // gone.
    platform::display::Stop();
    DestroyWindow(main);
}

}  // namespace
