/*
 * Registers the tree view and list view classes on request and gives such controls shared helpers
 * for notifications, scrolling, fonts and row text. The helpers keep no state; each works on the
 * window, font or device context passed in.
 */
#include "platform/controls/common_control_support.h"

#include "platform/controls/control_support.h"
#include "platform/controls/list_view_control.h"
#include "platform/controls/tree_view_control.h"

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool ok = true;
    // The registration stands before && ok, so a failure of one class does not keep the other from
    // being tried.
    if (init->dwICC & ICC_TREEVIEW_CLASSES) ok = platform::RegisterSystemClass(WC_TREEVIEW) && ok;
    if (init->dwICC & ICC_LISTVIEW_CLASSES) ok = platform::RegisterSystemClass(WC_LISTVIEW) && ok;
    return ok;
}

namespace platform::controls {

// The header may be the first member of a larger structure, which the parent then reads through
// the same pointer. Without a parent the result is 0.
LRESULT SendNotify(HWND control, NMHDR* header, UINT code) {
    HWND parent = GetParent(control);
    header->hwndFrom = control;
    header->idFrom = UINT_PTR(GetDlgCtrlID(control));
    header->code = code;
    if (!parent) return 0;
    return SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

void NotifyFocus(HWND control, bool focused) {
    InvalidateRect(control, nullptr, TRUE);
    NMHDR header{};
    SendNotify(control, &header, focused ? NM_SETFOCUS : NM_KILLFOCUS);
}

// The result is not limited to the valid range, so the caller has to clamp it: a line up from 0
// gives -1.
int ScrollBarTarget(WPARAM request, int top, int page) {
    switch (LOWORD(request)) {
        case SB_LINEUP:
            return top - 1;
        case SB_LINEDOWN:
            return top + 1;
        case SB_PAGEUP:
            return top - page;
        case SB_PAGEDOWN:
            return top + page;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The message carries only 16 bits of position, so 65535 is the highest.
            return int(HIWORD(request));
        default:
            return top;
    }
}

// The caller owns the new font and has to delete it.
HFONT CreateBoldFont(HFONT font) {
    LOGFONTW logical{};
    GetObjectW(FontOrSystem(font), sizeof(logical), &logical);
    logical.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&logical);
}

// The rectangle is a copy, and text too wide for it ends in an ellipsis.
void DrawRowText(HDC dc, const std::u16string& text, RECT rect) {
    DrawTextW(dc, text.c_str(), int(text.size()), &rect,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
}

}  // namespace platform::controls
