// IDvDialog: routing a dialog's messages to its object.
#include "common/kit/dialog.h"

INT_PTR IDvDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWL_USER, lParam);
        if (!lParam) {
            EndDialog(hwnd, IDCANCEL);
            return FALSE;
        }
    }
    auto* dialog = reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(hwnd, DWL_USER));
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no object yet; FALSE
    // leaves them to the default dialog handling.
    if (!dialog) return FALSE;
    return dialog->OnMessage(hwnd, message, wParam, lParam);
}
