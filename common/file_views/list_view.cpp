/*
 * Drives a list view control through window messages, holding little of its own beyond the handle
 * and the procedure it replaced. HandleEnterKey stores the object in GWL_USERDATA and puts
 * EnterKeyProc in front of the control's own procedure. EnterKeyProc finds the object there, turns
 * Enter and Esc into messages to the parent and hands other input to the saved procedure. Detach
 * and WM_DESTROY undo that link. GetSelectedIndex and GetContextMenuPoint may change the selection
 * while answering, so that the index they return and the highlighted row agree.
 */
#include "common/file_views/list_view.h"

#include <algorithm>

#include "platform/text.h"

HWND IDvListView::Detach() {
    if (window && previousProc_ && IsWindow(window)) {
        SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
        SetWindowLongPtrW(window, GWL_USERDATA, 0);
    }
    // Cleared even when the window is already gone, so a list attached later does not inherit the
    // procedure of this one.
    previousProc_ = nullptr;
    return IDvWindow::Detach();
}

IDvListView::~IDvListView() {
    // Destroyed here, while the procedure still finds a whole list object.
    if (window && IsWindow(window)) DestroyWindow(Detach());
}

void IDvListView::Resize(const RECT& rect) {
    // Asked before the move, because moving the list can end the label edit and the answer would
    // then be null.
    HWND edit = reinterpret_cast<HWND>(SendMessageW(window, LVM_GETEDITCONTROL, 0, 0));
    MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    // Measured after the move, so the column gets the new width less the border and a vertical
    // scroll bar.
    RECT client{};
    GetClientRect(window, &client);
    SendMessageW(window, LVM_SETCOLUMNWIDTH, 0, LPARAM(client.right));
    const int selected = int(SendMessageW(window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (selected < 0) return;
    SendMessageW(window, LVM_ENSUREVISIBLE, WPARAM(selected), FALSE);
    if (edit) SendMessageW(window, LVM_EDITLABELW, WPARAM(selected), 0);
}

// Measures each column twice, by header and by content, and keeps the wider: 80 and 120 pixels
// give 120. The column count is not asked for; the loop ends at the first index for which
// LVM_GETCOLUMNW fails.
void IDvListView::AutoSizeColumns() {
    for (int column = 0;; ++column) {
        LVCOLUMNW info{};
        info.mask = LVCF_WIDTH;
        if (!SendMessageW(window, LVM_GETCOLUMNW, WPARAM(column), reinterpret_cast<LPARAM>(&info))) break;
        SendMessageW(window, LVM_SETCOLUMNWIDTH, WPARAM(column), LVSCW_AUTOSIZE_USEHEADER);
        const int header = int(SendMessageW(window, LVM_GETCOLUMNWIDTH, WPARAM(column), 0));
        SendMessageW(window, LVM_SETCOLUMNWIDTH, WPARAM(column), LVSCW_AUTOSIZE);
        const int content = int(SendMessageW(window, LVM_GETCOLUMNWIDTH, WPARAM(column), 0));
        SendMessageW(window, LVM_SETCOLUMNWIDTH, WPARAM(column), std::max(header, content));
    }
}

int IDvListView::GetSelectedIndex() {
    int index = int(SendMessageW(window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED | LVNI_SELECTED));
    if (index >= 0) return index;
    index = int(SendMessageW(window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (index < 0) index = int(SendMessageW(window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
    if (index < 0) return -1;
    // Reached only when no item was both focused and selected; setting both states makes the next
    // call return at its first query.
    LVITEMW state{};
    state.state = state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageW(window, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&state));
    return index;
}

int32_t IDvListView::GetItemText(int index, IDvWideString& out) const {
    WCHAR text[MAX_PATH + 1] = {};
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = MAX_PATH + 1;
    const int32_t length =
        int32_t(SendMessageW(window, LVM_GETITEMTEXTW, WPARAM(index), reinterpret_cast<LPARAM>(&item)));
    out.Append(text, length);
    return length;
}

// Both outputs are set on every path, also when the result is -1. A tap-and-hold uses the pen's
// position; otherwise the menu is placed by the selected row, or in the middle of an empty list.
int IDvListView::GetContextMenuPoint(POINT* point, UINT* alignment, const NMRGINFO* tapAndHold) {
    LVITEMW state{};
    state.state = state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    if (tapAndHold && tapAndHold->hdr.code == GN_CONTEXTMENU) {
        *point = tapAndHold->ptAction;
        *alignment = 0;
        // The hit test works on a client-coordinate copy; *point keeps the screen coordinates of
        // the gesture.
        LVHITTESTINFO hit{tapAndHold->ptAction, 0, -1, 0};
        ScreenToClient(window, &hit.pt);
        const int index = int(SendMessageW(window, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (index < 0 || !(hit.flags & LVHT_ONITEMLABEL)) return -1;
        SendMessageW(window, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&state));
        return index;
    }
    int index = int(SendMessageW(window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    // Without a selection the first row is taken, so -1 on this path means that the list has no
    // items.
    if (index < 0 && SendMessageW(window, LVM_GETITEMCOUNT, 0, 0) > 0) {
        index = 0;
        SendMessageW(window, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    }
    if (index < 0) {
        RECT client{};
        GetClientRect(window, &client);
        *point = POINT{client.right / 2, client.bottom / 2};
        *alignment = TPM_CENTERALIGN | TPM_VCENTERALIGN;
    } else {
        // LVM_GETITEMRECT reads the wanted part from `left` before it fills the rectangle. With
        // right 240, top 40 and a border of 1, the menu's right edge is put at (240, 38) in client
        // coordinates.
        RECT row{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(window, LVM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&row));
        *point = POINT{row.right, row.top - 2 * GetSystemMetrics(SM_CYBORDER)};
        *alignment = TPM_RIGHTALIGN;
    }
    ClientToScreen(window, point);
    return index;
}

// Call once for each attached control: a second call would save EnterKeyProc as its own
// predecessor and recurse without end. The object is stored first, because the new procedure looks
// it up on every message.
void IDvListView::HandleEnterKey() {
    SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previousProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&IDvListView::EnterKeyProc)));
}

LRESULT IDvListView::EnterKeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* list = reinterpret_cast<IDvListView*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    if (!list || list->window != hwnd || !list->previousProc_)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const WNDPROC previous = list->previousProc_;
    // Without this flag the dialog manager would keep Enter and Esc for its default and cancel
    // buttons.
    if (message == WM_GETDLGCODE)
        return CallWindowProcW(previous, hwnd, message, wParam, lParam) | DLGC_WANTALLKEYS;
    if (message == WM_KEYDOWN && wParam == VK_RETURN && !SendMessageW(hwnd, LVM_GETEDITCONTROL, 0, 0)) {
        NMHDR header{hwnd, UINT_PTR(GetDlgCtrlID(hwnd)), NM_RETURN};
        SendMessageW(GetParent(hwnd), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
        return 0;
    }
    // The list takes every key, so Esc (the device's Back key) would end nowhere: it cancels
    // the dialog the list is in, unless it ends a label edit.
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE && !SendMessageW(hwnd, LVM_GETEDITCONTROL, 0, 0)) {
        // Posted, not sent, so that this procedure has returned before the dialog starts to close.
        PostMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return 0;
    }
    // The character that follows the Esc key press is dropped too, as the press was already acted
    // on.
    if (message == WM_CHAR && wParam == 0x1B) return 0;
    // The local `previous` still holds the procedure after the field is cleared, so the control
    // gets its own WM_DESTROY.
    if (message == WM_DESTROY) {
        SetWindowLongPtrW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        list->previousProc_ = nullptr;
    }
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}
