// What the tree and list controls share: WM_NOTIFY to the parent, the bold form of a font, and
// the flat drawing of a row's text.
#pragma once

#include <string>

#include "platform/common_controls.h"
#include "platform/gdi.h"

namespace platform::controls {

// Fills the header (hwndFrom, idFrom, code) and sends WM_NOTIFY to the parent; 0 without one.
LRESULT SendNotify(HWND control, NMHDR* header, UINT code);

// Repaints the control for its new focus state and tells the parent (NM_SETFOCUS, NM_KILLFOCUS).
void NotifyFocus(HWND control, bool focused);

// The first row shown after a WM_VSCROLL request (its wParam) from `top` with `page` rows.
int ScrollBarTarget(WPARAM request, int top, int page);

// A font like `font` (the system font when null) in bold; the caller deletes it.
HFONT CreateBoldFont(HFONT font);

// Draws `text` left-aligned and vertically centred in `rect`, clipped, with an ellipsis when
// it does not fit.
void DrawRowText(HDC dc, const std::u16string& text, RECT rect);

}  // namespace platform::controls
