// The display backend a program runs with: headless (nothing shown) or sdl (a desktop window).
// A program calls Start before its message loop and Stop after it. The sdl backend runs SDL
// on a thread of its own: the input it takes is posted to the windows' queues, which wakes
// their threads' GetMessageW, and it never waits for a program's thread.
#pragma once

#include "platform/types.h"

namespace platform::display {

enum class Backend { Headless, Sdl };

// PELICANTERM_DISPLAY "headless" or "sdl"; when unset, headless for a test device (on the
// manual clock) and sdl otherwise. False for any other value.
bool ChooseBackend(Backend* backend);

// Starts the chosen backend. When the value of PELICANTERM_DISPLAY is unknown, or the sdl
// backend has no display server, it says so on stderr and exits the program with status 1.
void Start();
// The window that hears WM_CLOSE from the desktop window's close button.
void SetMainWindow(HWND window);
// Closes the desktop window and ends its thread; nothing for headless.
void Stop();

}  // namespace platform::display
