// The base of the keybar's modal panels (the popup keybar and the control-character picker): a
// borderless dialog at a given screen rectangle whose whole area is one child panel. The panel
// has the focus and wants every key, so arrows, Enter and Escape reach the panel rather than the
// dialog's navigation. An empty, hidden menu bar of its own takes the soft keys from the owner's
// bar: they reach the panel as the key messages of VK_TSOFT1 and VK_TSOFT2.
#pragma once

#include "common/kit/dialog.h"

struct IDvKeyPanelDialog : IDvDialog {
    RECT place{};  // screen rectangle, set before Run
    HWND dialog = nullptr;
    HWND panel = nullptr;
    HWND softKeyBar = nullptr;
    bool placing = false;  // its own move into place is no change of the window order

    // Runs the dialog owned by `owner`; the end code.
    INT_PTR Run(HWND owner);
    // Ends the dialog with `result`. A rotation of the screen, another window than one the panel
    // owns becoming active, or a change of its place in the window order ends it with IDCANCEL.
    void Close(INT_PTR result);
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The panel's messages (pen, keys, paint); unhandled ones go to DefWindowProcW.
    virtual LRESULT OnPanelMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void Paint(HDC dc, const RECT& client) = 0;
};
