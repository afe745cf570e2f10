// The "STATIC" window class: a text label.
#pragma once

#include "platform/user.h"

namespace platform::controls {

LRESULT StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::controls
