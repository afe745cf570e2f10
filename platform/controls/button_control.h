// The "BUTTON" window class: push buttons, check boxes (two and three states), radio buttons
// and group boxes.
#pragma once

#include "platform/user.h"

namespace platform::controls {

LRESULT ButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::controls
