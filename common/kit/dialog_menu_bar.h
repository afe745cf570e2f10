// The soft-key menu bar of a dialog or window.
#pragma once

#include "platform/user.h"

// The shell's soft-key bar for the window: from the program's menu resource `menuBarId`
// (SHCMBF_HMENU), or an empty bar for 0. The bar window, or null.
HWND CreateMenuBar(HWND window, UINT menuBarId);
