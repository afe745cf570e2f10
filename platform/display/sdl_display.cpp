#include "platform/display/sdl_display.h"

#include <errno.h>
#include "platform/display/sdl_library.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/display/sdl_screen_saver.h"
#include "platform/gdi/surface.h"
#include "platform/user.h"
#include "platform/user/device_log.h"
#include "platform/user/framebuffer.h"
#include "platform/user/screen.h"

namespace platform::display {
namespace {

// SDL would otherwise try the console's own drivers, which need no display server.
bool DisplayServerNamed() {
    return std::getenv("SDL_VIDEODRIVER") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

int ScaleFromEnvironment() {
    const char* text = std::getenv("PELICANTERM_SCALE");
    if (!text || !*text) return kDefaultScale;
    char* end = nullptr;
    const long scale = std::strtol(text, &end, 10);
    return *end || scale < 1 || scale > kMaxScale ? kDefaultScale : int(scale);
}

std::unique_ptr<SdlDisplay> SdlDisplay::Open(int scale, std::string* error) {
    if (!DisplayServerNamed()) {
        *error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    if (!LoadSdl(error)) return nullptr;
    // Ctrl+C in the terminal ends the program as usual, and the screen saver runs unless a
    // power requirement is held.
    Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    Sdl().SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A tap always acts on the device. SDL would drop a click that comes within 10 ms of the
    // window gaining the focus, as timed when its thread reads them: a click that moves the
    // focus onto the window, read late on a busy machine, would be lost.
    Sdl().SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window surface is the X server's own image, not a texture of a GL renderer: asking for
    // the surface would otherwise load the GL driver (about 90 MB on a software rasteriser) and
    // destroy and re-create the window, under a new id, after it was first shown.
    Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = Sdl().GetError();
        return nullptr;
    }
    const user::ScreenInfo screen = user::Screen();
    SDL_Window* window =
        Sdl().CreateWindow(program_invocation_short_name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                           screen.width * scale, screen.height * scale, 0);
    if (!window) {
        *error = Sdl().GetError();
        Sdl().QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::unique_ptr<SdlDisplay>(new SdlDisplay(window, scale));
}

SdlDisplay::SdlDisplay(SDL_Window* window, int scale)
    : window_(window), scale_(scale), input_(scale, DesktopKeyTable::Load()) {
    cursors_[0] = Sdl().CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    cursors_[1] = Sdl().CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    cursors_[2] = Sdl().CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
}

SdlDisplay::~SdlDisplay() {
    for (SDL_Cursor* cursor : cursors_) {
        if (cursor) Sdl().FreeCursor(cursor);
    }
    if (!Sdl().IsScreenSaverEnabled()) HoldScreenSaver(window_, false);
    Sdl().DestroyWindow(window_);
    Sdl().QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlDisplay::Wait(int milliseconds) {
    // A sleep, not SDL's wait for events: during that wait SDL wakes itself for every event it
    // reads by sending the window a message over a second connection, and the message of the
    // last key before an exit can reach the X server after the window is gone, which ends the
    // program with an X error.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SdlDisplay::Pump() {
    events_.clear();
    SDL_Event event;
    while (Sdl().PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            exposed_ = true;
        }
        // X11 announces only the loss of a selection the window owned: text copied elsewhere
        // is looked for when the window is next focused.
        if (event.type == SDL_CLIPBOARDUPDATE ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)) {
            clipboard_.DesktopChanged();
        }
        events_.push_back(event);
    }
    input_.Handle(events_, mainWindow_);
    clipboard_.Update();
    sound_.Update();
    const bool hold = !HeldPowerRequirements().empty();
    if (hold == bool(Sdl().IsScreenSaverEnabled())) HoldScreenSaver(window_, hold);
    ShowCursor();
    Present();
}

void SdlDisplay::ShowCursor() {
    const uintptr_t shape = user::CursorShape();
    if (shape == shownCursor_) return;
    shownCursor_ = shape;
    SDL_Cursor* shown = cursors_[0];
    if (shape == reinterpret_cast<uintptr_t>(IDC_WAIT)) shown = cursors_[1];
    if (shape == reinterpret_cast<uintptr_t>(IDC_IBEAM)) shown = cursors_[2];
    if (shown) Sdl().SetCursor(shown);
}

void SdlDisplay::Present() {
    bool changed = exposed_;
    int width = 0;
    int height = 0;
    {
        std::shared_ptr<gdi::Surface> screen = user::ComposeFramebuffer();
        gdi::SurfaceLock lock(*screen);
        width = screen->Width();
        height = screen->Height();
        if (width != shownWidth_ || height != shownHeight_) {
            // A rotation: the window turns with the screen.
            Sdl().SetWindowSize(window_, width * scale_, height * scale_);
            shownWidth_ = width;
            shownHeight_ = height;
            shown_.assign(size_t(width) * size_t(height), 0);
            changed = true;
        }
        const size_t rowBytes = size_t(width) * 4;
        for (int y = 0; y < height; ++y) {
            uint32_t* shownRow = shown_.data() + size_t(y) * size_t(width);
            if (std::memcmp(shownRow, screen->Row(y), rowBytes) != 0) {
                std::memcpy(shownRow, screen->Row(y), rowBytes);
                changed = true;
            }
        }
    }
    if (!changed) return;
    SDL_Surface* surface = Sdl().GetWindowSurface(window_);
    if (!surface) return;
    const int outWidth = std::min(surface->w, width * scale_);
    const int outHeight = std::min(surface->h, height * scale_);
    scaled_.resize(size_t(outWidth) * size_t(outHeight));
    for (int y = 0; y < outHeight; ++y) {
        uint32_t* out = scaled_.data() + size_t(y) * size_t(outWidth);
        if (y % scale_) {
            std::memcpy(out, out - outWidth, size_t(outWidth) * 4);
            continue;
        }
        const uint32_t* in = shown_.data() + size_t(y / scale_) * size_t(width);
        for (int x = 0; x < outWidth; ++in) {
            for (int k = 0; k < scale_ && x < outWidth; ++k) out[x++] = *in;
        }
    }
    // The device's 32-bit pixels are 0x00RRGGBB words, SDL's RGB888.
    if (SDL_MUSTLOCK(surface)) Sdl().LockSurface(surface);
    Sdl().ConvertPixels(outWidth, outHeight, SDL_PIXELFORMAT_RGB888, scaled_.data(), outWidth * 4,
                        surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) Sdl().UnlockSurface(surface);
    Sdl().UpdateWindowSurface(window_);
    exposed_ = false;
}

}  // namespace platform::display
