// What the device shows and recorded, for tests.
#pragma once

#include <vector>

#include "platform/types.h"

namespace platform::testing {

// The screen's pixel at (x, y) as composed now (CLR_INVALID outside the screen).
COLORREF ScreenPixel(int x, int y);
// The whole screen, rows top-down, 0x00BBGGRR values.
std::vector<COLORREF> ScreenPixels(int* width, int* height);

// MessageBeep types in order, and the cursor shape (IDC_ value, 0 for none).
std::vector<UINT> Beeps();
void ClearBeeps();
uintptr_t CursorShape();

}  // namespace platform::testing
