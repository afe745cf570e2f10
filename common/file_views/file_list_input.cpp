// The pen and the keys on the file list: check boxes, dragging a selection with auto-scroll,
// double taps and the navigation keys.
#include <algorithm>

#include "common/file_views/file_list.h"
#include "platform/gdi.h"

namespace {

// Turns pen and key messages into check marks, selections and folder changes, and passes the rest
// to the control's own procedure. ListProc finds the object through the window's user data and
// calls OnListMessage. Pen-down outside the check area records a row in `penDownItem`, moves
// extend the selection from it through OnPenMove, and pen-up clears it. `autoScrollTimer` holds
// the id of the running scroll timer, or 0, so at most one direction is active.
constexpr UINT kScrollDownTimer = 101;
constexpr UINT kScrollUpTimer = 102;
constexpr UINT kAutoScrollMs = 110;

int HitItem(HWND list, POINT point) {
    LVHITTESTINFO hit{point, 0, -1, 0};
    // Gives -1 when the point is on no row.
    return int(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

}  // namespace

LRESULT IDvFileList::ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* list = reinterpret_cast<IDvFileList*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    // Without a matching object there is no former procedure to call, so the message gets the
    // default handling.
    if (!list || list->window != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
    return list->OnListMessage(message, wParam, lParam);
}

int IDvFileList::RowHeight() const {
    // LVM_GETITEMRECT reads the wanted part of the row from the `left` field. An empty list gives
    // height 0, so callers that divide or scroll by it raise it to 1.
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    const int top = int(SendMessageW(window, LVM_GETTOPINDEX, 0, 0));
    if (!SendMessageW(window, LVM_GETITEMRECT, WPARAM(top), reinterpret_cast<LPARAM>(&row))) return 0;
    return int(row.bottom - row.top);
}

void IDvFileList::StopAutoScroll() {
    if (autoScrollTimer) KillTimer(window, autoScrollTimer);
    autoScrollTimer = 0;
}

void IDvFileList::OnPenMove(POINT point) {
    if (items.count == 0) return;  // refilled while the pen was down
    const int top = int(SendMessageW(window, LVM_GETTOPINDEX, 0, 0));
    const int page = int(SendMessageW(window, LVM_GETCOUNTPERPAGE, 0, 0));
    const int rowHeight = std::max(1, RowHeight());
    // Above the list the row has to be set to -1 explicitly, because integer division would turn
    // -5 / 20 into 0.
    const int row = point.y < 0 ? -1 : int(point.y) / rowHeight;
    int index = HitItem(window, point);
    // A pen outside the rows counts as the nearest one in that direction: with top row 10 and the
    // pen above the list, row 9 is taken, clamped to the list's ends.
    if (index < 0) index = std::clamp(top + row, 0, items.count - 1);
    // Small moves within one row change nothing, so the selection is not rebuilt for them.
    if (index != lastPenItem && Item(index)) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        if (options & kFileListMultipleSelection) {
            // The selection runs from the pen-down row to the row under the pen.
            const int from = std::min(penDownItem, index), to = std::max(penDownItem, index);
            SendMessageW(window, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
            state.state = LVIS_SELECTED;
            for (int i = from; i <= to; ++i)
                SendMessageW(window, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&state));
        } else {
            SendMessageW(window, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
        }
        state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(window, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&state));
        lastPenItem = index;
    }
    UINT timer = 0;
    // The first visible row already scrolls up, provided there is something above it.
    if (row <= 0 && top > 0)
        timer = kScrollUpTimer;
    else if (row >= page)
        timer = kScrollDownTimer;
    // A timer that already runs the right way is left alone; restarting it with each move would
    // put off its next tick.
    if (timer == autoScrollTimer) return;
    StopAutoScroll();
    if (timer && SetTimer(window, timer, kAutoScrollMs, nullptr)) autoScrollTimer = timer;
}

bool IDvFileList::OnKeyDown(int key) {
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    switch (key) {
        case VK_BACK:
            if (control)
                GoUp();
            else
                GoBack();
            return true;
        case VK_LEFT:
            GoBack();
            return true;
        case VK_RETURN:
        case VK_SPACE:
            // Without check boxes these keys are left to the control.
            if (!(options & kFileListCheckBoxes)) return false;
            ToggleCheck(FocusedIndex());
            return true;
        case VK_RIGHT:
            OpenItem(FocusedIndex());
            return true;
        default:
            return false;
    }
}

LRESULT IDvFileList::OnListMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Kept in a local because WM_DESTROY clears the member before its last call.
    const WNDPROC previous = previousProc;
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The area covers the check box and the icon: a margin of 1 and two widths of 16 give 33
    // pixels.
    const int checkArea = smallMargin + checkAreaWidth + iconWidth;
    switch (message) {
        case WM_LBUTTONDOWN: {
            const int index = HitItem(window, point);
            if ((options & kFileListCheckBoxes) && index >= 0 && point.x < checkArea) {
                // The control never sees this tap, so it cannot take the focus by itself.
                SetFocus(window);
                ToggleCheck(index);
                // An unselected row is toggled alone and then selected. A selected one keeps the
                // whole selection, which ToggleCheck has just brought to the same state.
                if (!SendMessageW(window, LVM_GETITEMSTATE, WPARAM(index), LVIS_SELECTED)) SelectOnly(index);
                return 0;
            }
            penDownItem = lastPenItem = index;
            break;
        }
        case WM_MOUSEMOVE:
            if (penDownItem >= 0 && (wParam & MK_LBUTTON)) {
                OnPenMove(point);
                return 0;
            }
            break;
        case WM_TIMER:
            if (wParam != kScrollDownTimer && wParam != kScrollUpTimer) break;
            {
                const LRESULT before = SendMessageW(window, LVM_GETTOPINDEX, 0, 0);
                const int step = std::max(1, RowHeight());
                SendMessageW(window, LVM_SCROLL, 0, wParam == kScrollDownTimer ? step : -step);
                // If the top row did not move, the end of the list is reached and the timer stops.
                if (SendMessageW(window, LVM_GETTOPINDEX, 0, 0) == before) StopAutoScroll();
            }
            return 0;
        case WM_LBUTTONUP:
            StopAutoScroll();
            penDownItem = lastPenItem = -1;
            break;
        case WM_LBUTTONDBLCLK:
            if (!(options & kFileListCheckBoxes) || point.x >= checkArea) {
                const int index = HitItem(window, point);
                if (index >= 0) OpenItem(index);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            // While a label is being edited the keys belong to the edit box.
            if (SendMessageW(window, LVM_GETEDITCONTROL, 0, 0)) break;
            if (OnKeyDown(int(wParam))) return 0;
            break;
        case WM_ERASEBKGND: {
            // The rows paint themselves; only the room below the last one is erased.
            RECT client{};
            GetClientRect(window, &client);
            const int top = int(SendMessageW(window, LVM_GETTOPINDEX, 0, 0));
            const int shown = std::max(0, items.count - top);
            RECT below = client;
            // With 10 rows, top row 4 and a height of 20, erasing starts at 6 * 20 = 120.
            below.top = std::min(LONG(shown) * RowHeight(), client.bottom);
            if (below.top < below.bottom)
                FillRect(reinterpret_cast<HDC>(wParam), &below, GetSysColorBrush(COLOR_WINDOW));
            return 1;
        }
        case WM_GETDLGCODE:
            // Otherwise a dialog would use Enter and the arrow keys for its own navigation.
            return CallWindowProcW(previous, window, message, wParam, lParam) | DLGC_WANTALLKEYS;
        case WM_DESTROY: {
            StopAutoScroll();
            HWND hwnd = window;
            // The former procedure is restored before the final call, and the cleared
            // `previousProc` tells Detach that nothing is left to undo.
            SetWindowLongPtrW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            SetWindowLongPtrW(hwnd, GWL_USERDATA, 0);
            previousProc = nullptr;
            return CallWindowProcW(previous, hwnd, message, wParam, lParam);
        }
        default:
            break;
    }
    return CallWindowProcW(previous, window, message, wParam, lParam);
}
