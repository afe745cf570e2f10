// The SDL display: one desktop window showing the device screen, scaled, with the desktop's
// input, clipboard, sound and screen saver tied to the device. Every call is made on one
// thread, the one that opened it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/sdl_clipboard.h"
#include "platform/display/sdl_input.h"
#include "platform/display/sdl_sound.h"

struct SDL_Window;
struct SDL_Cursor;

namespace platform::display {

constexpr int kDefaultScale = 2;
constexpr int kMaxScale = 8;
// PELICANTERM_SCALE as a whole number from 1 to kMaxScale; kDefaultScale when unset or not one.
int ScaleFromEnvironment();

class SdlDisplay {
  public:
    // Starts SDL's video and opens the window; null with SDL's reason in *error when no
    // display can be had.
    static std::unique_ptr<SdlDisplay> Open(int scale, std::string* error);
    ~SdlDisplay();
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // The window that hears WM_CLOSE from the close button (null: the foreground window's top owner).
    void SetMainWindow(HWND window) { mainWindow_ = window; }
    // Rests `milliseconds` before the next round of desktop events.
    void Wait(int milliseconds);
    // Handles every pending event, then follows the device: clipboard, sound, the screen
    // saver (off while a power requirement is held), and presents the screen if it changed.
    void Pump();

    SDL_Window* Window() const { return window_; }
    int Scale() const { return scale_; }
    const SdlSoundPlayer& Sound() const { return sound_; }

  private:
    SdlDisplay(SDL_Window* window, int scale);
    void Present();
    void ShowCursor();

    SDL_Window* window_;
    int scale_;
    HWND mainWindow_ = nullptr;
    SdlInput input_;
    SdlClipboardMirror clipboard_;
    SdlSoundPlayer sound_;
    std::vector<uint32_t> shown_;  // the device pixels on the window now
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    bool exposed_ = true;            // the window needs its pixels again
    std::vector<uint32_t> scaled_;   // one presentation's pixels, reused
    std::vector<SDL_Event> events_;  // one pump's events, reused
    // The desktop cursors for the device's arrow, wait and text cursors (null where the
    // desktop has none), and the device cursor shown now.
    SDL_Cursor* cursors_[3] = {};
    uintptr_t shownCursor_ = 0;  // the IDC_ value
};

}  // namespace platform::display
