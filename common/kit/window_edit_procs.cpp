// The kit's edit subclass procedures.
#include "common/kit/window_edit_procs.h"

#include "platform/controls.h"

namespace {

// Changes how edit controls treat the Tab, Enter and context-menu input and passes everything else
// on. SubclassEdit puts the old procedure into GWL_USERDATA, and CallPrevious fetches it from
// there for each message that is passed on. EditTabProc handles its keys and leaves the rest to
// EditContextProc, while EnterKeyOkProc goes straight to CallPrevious. Install one procedure once
// per edit: a second installation would store the kit's own procedure as the previous one and lose
// the original.
LRESULT CallPrevious(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWL_USERDATA));
    if (!previous) return DefWindowProcW(edit, message, wParam, lParam);
    return CallWindowProcW(previous, edit, message, wParam, lParam);
}

}  // namespace

bool SubclassEdit(HWND edit, WNDPROC procedure) {
    if (!IsWindow(edit)) return false;
    // The previous procedure is stored before the new one can receive a message.
    SetWindowLongPtrW(edit, GWL_USERDATA, GetWindowLongPtrW(edit, GWL_WNDPROC));
    SetWindowLongPtrW(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    return true;
}

LRESULT EditContextProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_GETDLGCODE:
            return CallPrevious(edit, message, wParam, lParam) & ~DLGC_HASSETSEL;
        case WM_CONTEXTMENU:
            // Without a parent, or when it answers 0, the edit's own procedure handles the request
            // and can show its standard menu.
            if (HWND parent = GetParent(edit)) {
                if (SendMessageW(parent, WM_CONTEXTMENU, wParam, lParam)) return 1;
            }
            break;
        default:
            break;
    }
    return CallPrevious(edit, message, wParam, lParam);
}

LRESULT EditTabProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && wParam == WPARAM(VK_TAB) &&
        !(DWORD(GetWindowLongW(edit, GWL_STYLE)) & ES_READONLY)) {
        static const WCHAR kTab[] = u"\t";
        // Replaces the current selection, or inserts at the caret when nothing is selected.
        SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(kTab));
        return 0;
    }
    // The key-down above already inserted the TAB: its translated character must not add one.
    if (message == WM_CHAR && wParam == WPARAM(u'\t') &&
        !(DWORD(GetWindowLongW(edit, GWL_STYLE)) & ES_READONLY))
        return 0;
    return EditContextProc(edit, message, wParam, lParam);
}

LRESULT EnterKeyOkProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && wParam == WPARAM(VK_RETURN)) {
        // Notification code 0 makes this look like a click on the OK button. The key-down ends
        // here and does not reach the edit.
        if (HWND parent = GetParent(edit)) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        return 0;
    }
    return CallPrevious(edit, message, wParam, lParam);
}
