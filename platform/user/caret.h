// The caret's part in painting (caret.cpp): it is taken off the screen while a window paints
// or scrolls, and put back after.
#pragma once

#include "platform/types.h"

namespace platform::user {

void HideCaretForPaint(HWND window);
void ShowCaretAfterPaint(HWND window);

}  // namespace platform::user
