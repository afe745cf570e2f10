// Keyboard navigation in dialogs: Tab and Shift+Tab over WS_TABSTOP controls, arrows inside
// WS_GROUP groups, Enter for the default command and Escape for IDCANCEL.
#include <vector>

#include "platform/user/dialog_window.h"

namespace {

constexpr DWORD kButtonTypeMask = 0xF;
constexpr DWORD kAutoRadioButton = 0x9;  // BS_AUTORADIOBUTTON

// The dialog's direct children in creation order: each new child of this layer goes to the
// top of its siblings, so creation order is the z-order read from the bottom.
std::vector<HWND> ControlsInOrder(HWND dialog) {
    std::vector<HWND> controls;
    for (HWND child = GetWindow(GetWindow(dialog, GW_CHILD), GW_HWNDLAST); child;
         child = GetWindow(child, GW_HWNDPREV))
        controls.push_back(child);
    return controls;
}

bool Usable(HWND control) {
    return IsWindowVisible(control) && IsWindowEnabled(control);
}

DWORD StyleOf(HWND control) {
    return DWORD(GetWindowLongW(control, GWL_STYLE));
}

// The index of `control` (or of the dialog's child that contains it); -1 when none.
int IndexOf(const std::vector<HWND>& controls, HWND dialog, HWND control) {
    while (control && GetParent(control) != dialog) control = GetParent(control);
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == control) return int(i);
    return -1;
}

HWND MoveInGroup(HWND dialog, HWND control, bool previous) {
    std::vector<HWND> controls = ControlsInOrder(dialog);
    const int n = int(controls.size());
    int at = IndexOf(controls, dialog, control);
    if (at < 0) return nullptr;
    // The group runs from the control with WS_GROUP at or before `at` to the one before the next WS_GROUP.
    int first = at;
    while (first > 0 && !(StyleOf(controls[size_t(first)]) & WS_GROUP)) --first;
    int last = at;
    while (last + 1 < n && !(StyleOf(controls[size_t(last + 1)]) & WS_GROUP)) ++last;
    const int size = last - first + 1;
    for (int step = 1; step < size; ++step) {
        int i = first + ((at - first + (previous ? size - step : step)) % size);
        if (Usable(controls[size_t(i)])) return controls[size_t(i)];
    }
    return controls[size_t(at)];
}

void SendCommand(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> controls = ControlsInOrder(dialog);
    const int n = int(controls.size());
    if (n == 0) return nullptr;
    int at = control ? IndexOf(controls, dialog, control) : -1;
    if (at < 0) at = previous ? 0 : n - 1;  // so that the first step lands on the first (or last) control
    for (int step = 1; step <= n; ++step) {
        int i = (at + (previous ? n - step : step)) % n;
        HWND candidate = controls[size_t(i)];
        if ((StyleOf(candidate) & WS_TABSTOP) && Usable(candidate)) return candidate;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    return MoveInGroup(dialog, control, previous != FALSE);
}

BOOL IsDialogMessageW(HWND dialog, MSG* message) {
    if (!message || !dialog) return FALSE;
    if (message->hwnd != dialog && !IsChild(dialog, message->hwnd)) return FALSE;
    if (message->message == WM_KEYDOWN) {
        const LRESULT code =
            SendMessageW(message->hwnd, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message));
        const bool wantsAll = (code & DLGC_WANTALLKEYS) != 0;
        HWND focus = GetFocus();
        switch (message->wParam) {
            case VK_TAB:
                if (wantsAll || (code & DLGC_WANTTAB)) break;
                SendMessageW(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
                return TRUE;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (wantsAll || (code & DLGC_WANTARROWS) || !focus) break;
                const bool previous = message->wParam == VK_LEFT || message->wParam == VK_UP;
                HWND next = GetNextDlgGroupItem(dialog, focus, previous);
                if (next && next != focus) {
                    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
                    const LRESULT nextCode = SendMessageW(next, WM_GETDLGCODE, 0, 0);
                    if ((nextCode & DLGC_RADIOBUTTON) &&
                        (StyleOf(next) & kButtonTypeMask) == kAutoRadioButton)
                        SendMessageW(next, BM_CLICK, 0, 0);
                }
                return TRUE;
            }
            case VK_RETURN: {
                if (wantsAll) break;
                int id = platform::user::DialogDefaultId(dialog);
                if (focus &&
                    (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
                    id = GetDlgCtrlID(focus);
                SendCommand(dialog, id);
                return TRUE;
            }
            case VK_ESCAPE:
                if (wantsAll) break;
                SendCommand(dialog, IDCANCEL);
                return TRUE;
            default:
                break;
        }
    } else if (message->message == WM_CHAR) {
        // The characters of the keys handled above never reach the controls.
        const LRESULT code =
            SendMessageW(message->hwnd, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message));
        const WPARAM c = message->wParam;
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS)) && (c == u'\t' || c == u'\r' || c == 0x1B) &&
            !(c == u'\t' && (code & DLGC_WANTTAB)))
            return TRUE;
    }
    TranslateMessage(message);
    DispatchMessageW(message);
    return TRUE;
}
