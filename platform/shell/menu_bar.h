// The soft-key bars, for the shell's other window services.
#pragma once

#include "platform/shell.h"

namespace platform::shell {

// The bar's height on this screen.
int MenuBarHeight();
// The screen's top of the bar area (where a window's bottom goes when it stands above its bar).
int MenuBarTop();
// Gives a pressed button's message to `window` as `delivery` says.
void DeliverPress(HWND window, UINT message, WPARAM wParam, PressDelivery delivery);

}  // namespace platform::shell
