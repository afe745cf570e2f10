// The "msctls_updown32" window class: a pair of arrow buttons that step an integer position
// within a range, shown beside a buddy window that displays the position as text.
#pragma once

#include "platform/user.h"

namespace platform::controls {

LRESULT UpDownWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::controls
