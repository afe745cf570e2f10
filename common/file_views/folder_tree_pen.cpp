// The pen on the folder tree: select, open and close, rename by a second tap on the selected
// label, and the owner's context menu by tap-and-hold.
#include "common/file_views/folder_tree.h"
#include "platform/shell.h"

namespace {

// The item a pen-up starts renaming; one for all trees, as only one pen exists.
HTREEITEM gPendingEdit = nullptr;

TVHITTESTINFO HitTestAt(HWND tree, LPARAM lParam) {
    TVHITTESTINFO hit{{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, nullptr};
    SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    return hit;
}

bool OnLabelOrRight(const TVHITTESTINFO& hit) {
    return hit.hItem && (hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT));
}

// Tells the owner of a tap-and-hold, as the notifying form of the gesture does.
void NotifyContextMenu(HWND tree, POINT point) {
    NMRGINFO info{};
    info.hdr.hwndFrom = tree;
    info.hdr.idFrom = UINT_PTR(GetDlgCtrlID(tree));
    info.hdr.code = GN_CONTEXTMENU;
    info.ptAction = point;
    ClientToScreen(tree, &info.ptAction);
    SendMessageW(GetParent(tree), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
}

}  // namespace

LRESULT IDvFolderTree::TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* tree = reinterpret_cast<IDvFolderTree*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    if (!tree || tree->window != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP) {
        const LRESULT handled = tree->OnPen(message, wParam, lParam);
        if (handled >= 0) return handled;
    }
    const WNDPROC previous = tree->previousProc_;
    if (message == WM_DESTROY || message == WM_NCDESTROY) gPendingEdit = nullptr;
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

// 0 when the pen message was handled here; -1 to pass it on to the control.
LRESULT IDvFolderTree::OnPen(UINT message, WPARAM keys, LPARAM lParam) {
    const TVHITTESTINFO hit = HitTestAt(window, lParam);
    if (message == WM_MOUSEMOVE) {
        if (!(keys & MK_LBUTTON)) return -1;
        if (gPendingEdit && hit.hItem != gPendingEdit) gPendingEdit = nullptr;
        if (OnLabelOrRight(hit) && hit.hItem != Selection())
            SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hit.hItem));
        return 0;
    }
    if (message == WM_LBUTTONUP) {
        HTREEITEM pending = gPendingEdit;
        gPendingEdit = nullptr;
        if (pending && hit.hItem == pending)
            SendMessageW(window, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(pending));
        return 0;
    }
    // Pen down.
    if (SendMessageW(window, TVM_GETEDITCONTROL, 0, 0)) {
        SendMessageW(window, TVM_ENDEDITLABELNOW, FALSE, 0);
        return 0;
    }
    SetFocus(window);
    gPendingEdit = nullptr;
    if (!hit.hItem) return 0;
    SHRGINFO gesture{sizeof(SHRGINFO), window, hit.pt, SHRG_RETURNCMD};
    if ((hit.flags & TVHT_ONITEMLABEL) && hit.hItem == Selection()) {
        if (SHRecognizeGesture(&gesture) == GN_CONTEXTMENU)
            NotifyContextMenu(window, hit.pt);
        else
            gPendingEdit = hit.hItem;
        return 0;
    }
    if (OnLabelOrRight(hit)) {
        SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hit.hItem));
    } else if (hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMBUTTON | TVHT_ONITEMSTATEICON)) {
        SendMessageW(window, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(hit.hItem));
    }
    if ((hit.flags & TVHT_ONITEMLABEL) && SHRecognizeGesture(&gesture) == GN_CONTEXTMENU)
        NotifyContextMenu(window, hit.pt);
    return 0;
}
