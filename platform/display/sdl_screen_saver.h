// Holding the desktop's screen saver off while the device holds a power requirement.
#pragma once

#include <SDL2/SDL.h>

namespace platform::display {

// SDL's own switch, made whole on X11: SDL 2.26 suspends the X server's saver when no D-Bus
// session can inhibit it, but on the way back it returns early for want of a D-Bus cookie and
// leaves the X server's suspension in place. Releasing therefore also lifts that suspension on
// SDL's own X connection (MIT-SCREEN-SAVER counts suspensions per client).
void HoldScreenSaver(SDL_Window* window, bool hold);

}  // namespace platform::display
