/*
 * Carries a control's notifications and colour requests to its parent and measures text outside
 * painting. The messages are sent, not posted, so the parent's handler has run by the time a call
 * returns and may have changed the control. TextHeight and TextWidth use whatever font the DC
 * holds, which MeasuringDC selects for its lifetime.
 */
#include "platform/controls/control_support.h"

namespace platform::controls {

void NotifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(control)), code),
                 reinterpret_cast<LPARAM>(control));
}

HBRUSH ControlColours(HWND control, HDC dc, UINT message) {
    HWND parent = GetParent(control);
    LRESULT brush = parent ? SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                          reinterpret_cast<LPARAM>(control))
                           : 0;
    if (!brush)
        brush =
            DefWindowProcW(control, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    // The brush belongs to the parent or the system, so the caller must not delete it.
    return reinterpret_cast<HBRUSH>(brush);
}

HFONT FontOrSystem(HFONT font) {
    return font ? font : reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// dc_ is declared before previous_ and so is initialised first, as SelectObject needs it.
MeasuringDC::MeasuringDC(HFONT font)
    : dc_(CreateCompatibleDC(nullptr)), previous_(SelectObject(dc_, FontOrSystem(font))) {}

MeasuringDC::~MeasuringDC() {
    // The font belongs to the caller, who cannot delete it properly while a DC still holds it.
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
}

int TextHeight(HDC dc) {
    TEXTMETRICW metrics{};
    // At least 1 even when the metrics fail, so that a caller can divide by it.
    return GetTextMetricsW(dc, &metrics) && metrics.tmHeight > 0 ? int(metrics.tmHeight) : 1;
}

int TextWidth(HDC dc, const WCHAR* text, size_t count) {
    SIZE size{0, 0};
    if (count == 0 || !GetTextExtentPoint32W(dc, text, int(count), &size)) return 0;
    return int(size.cx);
}

}  // namespace platform::controls
