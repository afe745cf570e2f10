// The header band of the bottom-sheet dialogs: an icon and the caption.
#pragma once

#include "platform/gdi.h"

// The message-box icons by index.
constexpr int kMessageIconInformation = 0;
constexpr int kMessageIconQuestion = 1;
constexpr int kMessageIconExclamation = 2;
constexpr int kMessageIconStop = 3;

// The caption on a dark band (the lower half in the window-frame colour, the upper half a
// gradient from 0x202020 down to it), the icon before it. Paints only with `paint`; returns
// the band's height.
int DrawIconHeader(HDC dc, LPCWSTR caption, const RECT& rect, HBITMAP icon, bool paint);

// One message icon in a cell of the small-icon size on the key colour; null on failure. The
// caller deletes it.
HBITMAP BuildMessageIcon(int index);

// The sheet's header at the top of `client`: none without a caption, the common dialog header
// when the sheet fills the work area, DrawIconHeader otherwise. Returns its height.
int DrawSheetHeader(HDC dc, LPCWSTR caption, const RECT& client, HBITMAP icon, bool fillWorkArea, bool paint);
// The same height measured on a DC of the window.
int MeasureSheetHeader(HWND window, LPCWSTR caption, HBITMAP icon, bool fillWorkArea);
