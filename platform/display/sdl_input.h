// Turns SDL's input events into device input (SDL thread only): the mouse is the pen, the
// keyboard gives virtual keys and text, and the desktop key table stands for the device's
// buttons.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/display/sdl_desktop_keys.h"
#include "platform/types.h"

union SDL_Event;

namespace platform::display {

class SdlInput {
  public:
    // `scale` is how many window pixels show one device pixel.
    SdlInput(int scale, DesktopKeyTable keys);

    // Handles one batch of events, in order (a key followed by the text it typed is seen as
    // one keystroke). `mainWindow` hears WM_CLOSE when the window is closed.
    void Handle(const std::vector<SDL_Event>& events, HWND mainWindow);
    // Ends a tap-and-hold of the right button once it has been held long enough.
    void Update();

  private:
    void HandleKeyDown(const SDL_Event& event, const SDL_Event* next, bool* nextTaken);
    void HandleKeyUp(const SDL_Event& event);
    void HandleText(const char* utf8);
    void HandleButton(const SDL_Event& event, bool down);
    void HandleMotion(const SDL_Event& event);
    POINT DevicePoint(int windowX, int windowY) const;
    void PressButton(const DesktopButtonInfo& button, bool down);

    int scale_;
    DesktopKeyTable keys_;
    bool penDown_ = false;
    // A right-button press, held as a tap-and-hold: the pen is lifted kTapAndHoldMs after it
    // went down, however soon the button came up.
    bool holding_ = false;
    bool holdReleased_ = false;
    uint64_t holdStart_ = 0;
    POINT holdPoint_{0, 0};
    bool composing_ = false;  // an input-method composition has started
    // What each pressed desktop key was given to the device as, so that its release matches.
    static constexpr int kScancodes = 512;
    struct Pressed {
        int virtualKey = 0;
        const DesktopButtonInfo* button = nullptr;
    };
    std::array<Pressed, kScancodes> pressed_{};
};

}  // namespace platform::display
