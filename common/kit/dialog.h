// IDvDialog: the base of every dialog object. A dialog object is built by its caller, runs
// itself modally with RunDialogTemplate (parent, IDvDialog::DialogProc, the object, ...) and
// builds its controls in OnMessage on WM_INITDIALOG.
#pragma once

#include "platform/user.h"

struct IDvDialog {
    // Nonzero when the message was handled (the dialog procedure's result).
    virtual INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual ~IDvDialog() = default;

    // Stores the object passed as WM_INITDIALOG's lParam in DWL_USER (a null object ends the
    // dialog with IDCANCEL) and hands every message, WM_INITDIALOG included, to its OnMessage.
    static INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};
