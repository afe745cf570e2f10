// A test device with the SDL display open on SDL's dummy video and audio drivers (no display
// server), a main window that fills the screen and records what it hears, and helpers that
// push desktop events and run both sides.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/display/sdl_display.h"
#include "tests/platform/testing_device_fixture.h"

// The defaulted comparison lets a test compare a whole list of messages, order included, in one
// EXPECT_EQ.
struct Heard {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Heard&) const = default;
};

// A window procedure gets no pointer to the fixture, so the log is shared by the whole process. It
// has no lock, and SetUp empties it for each test.
inline std::vector<Heard>& HeardLog() {
    static std::vector<Heard> log;
    return log;
}

// Input and notice messages only: painting and activation are not what these tests watch.
inline bool Watched(UINT message) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_ENDCOMPOSITION:
        case WM_CLOSE:
        case WM_COMMAND:
        case WM_SETTINGCHANGE:
            return true;
        default:
            return false;
    }
}

// Logs a message before its default handling, so messages which that handling sends in turn come
// later in the log.
inline LRESULT HearingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Watched(message)) HeardLog().push_back(Heard{message, wParam, lParam});
    // Passing it on would let the default handling destroy the window.
    if (message == WM_CLOSE) return 0;  // the tests close their windows themselves
    return DefWindowProcW(window, message, wParam, lParam);
}

class SdlDisplayTest : public DeviceTest {
  protected:
    void SetUp() override {
        // SDL reads the driver names when it starts, so they are set before Reopen.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = HearingProc;
            wc.lpszClassName = u"SdlDisplayTestMain";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        HeardLog().clear();
        main_ = CreateWindowExW(0, u"SdlDisplayTestMain", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(main_, nullptr);
        SetForegroundWindow(main_);
        SetFocus(main_);
        // Opening the display and showing the window can leave messages behind. Running both sides
        // once and clearing the log again lets a test start from silence.
        Reopen();
        Run();
        HeardLog().clear();
    }
    void TearDown() override {
        // The display goes first, while its window still exists. The window is checked because a
        // test may have destroyed it, or SetUp may have failed before making it.
        display_.reset();
        if (IsWindow(main_)) DestroyWindow(main_);
    }

    void Reopen() {
        // Closes the old display before the new one opens, so the two never overlap. A test calls
        // this again to have changed registry settings read.
        display_.reset();
        std::string error;
        // A scale of 2 makes the 240 by 320 screen a 480 by 640 window. Pushed mouse positions are
        // window pixels and are halved with the remainder dropped: (21, 41) becomes (10, 20).
        display_ = platform::display::SdlDisplay::Open(2, &error);
        ASSERT_NE(display_, nullptr) << error;
    }
    // The display takes the pushed events, then the device's queue runs.
    void Run() {
        display_->Pump();
        platform::testing::RunUntilIdle();
    }
    // Returns the log and leaves it empty, so each call gives only what was heard since the last
    // one.
    std::vector<Heard> Take() { return std::exchange(HeardLog(), {}); }

    // SDL copies the event into its queue, so a temporary is fine. A failed ASSERT leaves only
    // this function, not the test that called it.
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static SDL_Event Key(bool down, SDL_Keycode key, SDL_Scancode scancode, Uint16 modifiers = 0) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = modifiers;
        return event;
    }
    static SDL_Event Text(const char* utf8, Uint32 type = SDL_TEXTINPUT) {
        SDL_Event event{};
        event.type = type;
        // Typed text and text being composed use different members of the event union. Both have a
        // fixed size, and SDL_strlcpy cuts longer text and still terminates it.
        if (type == SDL_TEXTINPUT) {
            SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
        } else {
            SDL_strlcpy(event.edit.text, utf8, sizeof event.edit.text);
        }
        return event;
    }
    static SDL_Event Button(bool down, Uint8 button, int x, int y) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        return event;
    }
    static SDL_Event Motion(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        return event;
    }

    HWND main_ = nullptr;
    std::unique_ptr<platform::display::SdlDisplay> display_;
};
