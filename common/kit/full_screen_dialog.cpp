/*
 * Gives full-screen dialogs their shared start, their soft-key updates and their common message
 * answers. InitFullScreenDialog stores the new bar in the caller's handle, which the caller passes
 * back to the other functions. On WM_DESTROY HandleFullScreenMessage destroys that bar and clears
 * the handle, after which the two soft-key functions return at once.
 */
#include "common/kit/full_screen_dialog.h"

#include "common/kit/dialog_menu_bar.h"

bool InitFullScreenDialog(HWND dialog, UINT menuBarId, HWND* menuBar) {
    *menuBar = CreateMenuBar(dialog, menuBarId);
    SHINITDLGINFO init{SHIDIM_FLAGS, dialog, SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_CANCELBUTTON};
    // Without a bar SHInitDialog is skipped, and both failures share the path below; the caller
    // must then stop setting up, as the dialog is already ending.
    if (*menuBar && SHInitDialog(&init)) return true;
    SHShowOutOfMemory(dialog, 0);
    EndDialog(dialog, IDCANCEL);
    return false;
}

void SetSoftKeyText(HWND menuBar, int command, LPCWSTR text) {
    if (!menuBar || !text) return;
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT;
    // The cast only satisfies the structure's type: setting a button's text reads the string.
    info.pszText = const_cast<LPWSTR>(text);
    SendMessageW(menuBar, TB_SETBUTTONINFO, WPARAM(command), reinterpret_cast<LPARAM>(&info));
}

void EnableSoftKey(HWND menuBar, int command, bool enabled) {
    if (!menuBar) return;
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_STATE;
    // The message replaces the whole state, so 0 greys the key and also drops other state bits.
    info.fsState = enabled ? TBSTATE_ENABLED : 0;
    SendMessageW(menuBar, TB_SETBUTTONINFO, WPARAM(command), reinterpret_cast<LPARAM>(&info));
}

bool HandleFullScreenMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info,
                             IDvWindow& control, HWND& menuBar, INT_PTR* result) {
    *result = FALSE;
    switch (message) {
        case WM_ACTIVATE:
            SHHandleWMActivate(dialog, wParam, lParam, info, 0);
            return true;
        case WM_SETTINGCHANGE:
            SHHandleWMSettingChange(dialog, wParam, lParam, info);
            return true;
        case WM_CLOSE:
            EndDialog(dialog, IDCANCEL);
            *result = TRUE;
            return true;
        case WM_DESTROY:
            if (control.window) DestroyWindow(control.Detach());
            if (menuBar) DestroyWindow(menuBar);
            menuBar = nullptr;
            return true;
        default:
            return false;
    }
}
