// IDvPopupDialog: what the colour popups share: the small bordered popup run from an in-memory
// template, its soft-key bar, and keeping above the bar when the screen turns.
#pragma once

#include "common/kit/dialog.h"
#include "platform/user.h"

struct IDvPopupDialog : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;

  protected:
    // Runs the popup owned by `parent`; IDOK or IDCANCEL.
    int RunPopup(HWND parent);
    // The screen turning and the end of the window; true when the message was one of them.
    bool OnPopupMessage(HWND hwnd, UINT message, WPARAM wParam);
};
