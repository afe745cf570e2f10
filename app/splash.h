// The idle splash: what the main window shows until the first session makes the terminal
// window, a picture in the bottom-left corner and the product text on black.
#pragma once

#include "platform/gdi.h"

constexpr UINT IDG_SPLASH_SMALL = 2050;  // 170 x 130
constexpr UINT IDG_SPLASH_LARGE = 2051;  // 340 x 260

void PaintSplash(HDC dc, const RECT& rect);
