#include "platform/display/sdl_screen_saver.h"

#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
// X.h names two of its constants DisableScreenSaver and EnableScreenSaver, like the SDL functions
// called below.
#undef DisableScreenSaver
#undef EnableScreenSaver

#include "platform/display/sdl_library.h"

namespace platform::display {
namespace {

using SuspendFunction = void (*)(Display*, int);

// libXss is loaded when needed, as SDL itself does; null without it.
SuspendFunction XssSuspend() {
    static const SuspendFunction function = [] {
        void* library = dlopen("libXss.so.1", RTLD_LAZY | RTLD_LOCAL);
        return library ? reinterpret_cast<SuspendFunction>(dlsym(library, "XScreenSaverSuspend")) : nullptr;
    }();
    return function;
}

}  // namespace

void HoldScreenSaver(SDL_Window* window, bool hold) {
    if (hold) {
        Sdl().DisableScreenSaver();
        return;
    }
    Sdl().EnableScreenSaver();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !Sdl().GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // A release without a suspension in place changes nothing.
    if (SuspendFunction suspend = XssSuspend()) suspend(info.info.x11.display, 0);
}

}  // namespace platform::display
