/*
 * Runs a modal popup from a template built in memory and, as messages arrive, pulls it back above
 * its menu bar after a screen change and destroys that bar with the window.
 */
#include "common/settings/popup_dialog.h"

#include "common/kit/dialog_template.h"
#include "common/settings/popup_placement.h"
#include "platform/shell.h"

int IDvPopupDialog::RunPopup(HWND parent) {
    IDvDialogTemplate frame =
        BuildDialogTemplate(kDialogFace, kDialogPoints, kPopupDialogStyle, kPopupDialogExStyle);
    if (!frame) return IDCANCEL;
    const INT_PTR result = DialogBoxIndirectParamW(nullptr, frame.get(), parent, IDvDialog::DialogProc,
                                                   reinterpret_cast<LPARAM>(static_cast<IDvDialog*>(this)));
    // A dialog that could not be created returns 0 or -1, which counts as a cancel like every
    // result but IDOK.
    return result == IDOK ? IDOK : IDCANCEL;
}

bool IDvPopupDialog::OnPopupMessage(HWND hwnd, UINT message, WPARAM wParam) {
    if (message == WM_SETTINGCHANGE) {
        if (wParam == SETTINGCHANGE_RESET) {
            SHFullScreen(hwnd, SHFS_HIDESIPBUTTON);
            KeepPopupInView(hwnd, menuBar);
        }
        return true;
    }
    if (message == WM_DESTROY) {
        if (menuBar && IsWindow(menuBar)) DestroyWindow(menuBar);
        menuBar = nullptr;
        window = nullptr;
        return true;
    }
    return false;
}
