// Painting operations of the kit: fonts by point size, solid and gradient fills, frames, the
// height of a text line, and the common dialog header band with its title and icon.
#pragma once

#include "platform/gdi.h"
#include "platform/user.h"

// The header font: "Tahoma" 8.5 points bold.
constexpr int kHeaderFontTenths = 85;

// A font of `face` at `tenths` of a point for the screen's LOGPIXELSY, with `weight`; every
// other field 0. The caller deletes it.
HFONT CreatePointFont(LPCWSTR face, int tenths, LONG weight);
// The height of the text "yAqUa" in `font` (the stock system font when null): one line of a
// control in that font.
int TextLineHeight(HFONT font);

// Opaque fill with ExtTextOutW; the DC's background colour is restored.
void FillSolidRect(HDC dc, const RECT& rect, COLORREF color);
// A frame `width` pixels wide inside the rectangle.
void DrawFrame(HDC dc, const RECT& rect, COLORREF color, int width);
// A two-colour gradient over the rectangle, top to bottom when `vertical`, else left to right.
BOOL FillGradientRect(HDC dc, const RECT& rect, COLORREF from, COLORREF to, bool vertical);

// The header band of a dialog at the top of `rect`: the title in the header font with an
// optional icon (drawn transparently, its top-left pixel being the transparent colour).
// With `shortenPath`, a title too wide loses leading characters behind "..."; otherwise it
// ends with an ellipsis. Paints only when `paint` is set; returns the band's bottom.
int DrawDialogHeader(HDC dc, LPCWSTR title, const RECT& rect, bool shortenPath, HBITMAP icon, int unused,
                     bool paint);
// The same band over the dialog's client area: measured (its bottom, nothing drawn), and
// painted for WM_PAINT.
int MeasureDialogHeader(HWND dialog, LPCWSTR title, bool shortenPath, HBITMAP icon = nullptr);
void PaintDialogHeader(HWND dialog, LPCWSTR title, bool shortenPath, HBITMAP icon = nullptr);
// Lays `control` over the dialog's client area below `top`, its frame off screen at the sides
// and the bottom.
void PlaceBelowHeader(HWND control, HWND dialog, int top);

// Draws the bitmap transparently at (x, y), its top-left pixel taken as the transparent colour.
void DrawKeyedBitmap(HDC dc, HBITMAP bitmap, int x, int y);
// The bitmap's size (0 x 0 for null).
SIZE BitmapSize(HBITMAP bitmap);
