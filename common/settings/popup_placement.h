// Placement of the colour popups on the screen.
#pragma once

#include "platform/user.h"

// Moves the popup left and up so that its right and bottom edges do not pass those of the menu
// bar (which spans the screen). Nothing without a bar.
void KeepPopupInView(HWND popup, HWND menuBar);
// Moves the window (screen rectangle `rect`) so that it lies inside `bounds`, its left and top
// edges winning when it is larger; `rightInset` keeps it that far from the right edge.
void KeepInside(RECT& rect, const RECT& bounds, int rightInset);
