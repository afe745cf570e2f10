/*
 * Hosts a property grid in a full-screen modal dialog. On WM_INITDIALOG the grid is attached and
 * the menu bar made before OnInitDialog fills the page. A command that ends the page first closes
 * the open editor, and the values reach the XML only when SaveFields is called afterwards.
 * SaveXmlWithRetry then writes a document to its path, asking the user after each failure.
 */
#include "common/settings/grid_dialog.h"

#include "common/kit/dialog_menu_bar.h"
#include "common/kit/dialog_template.h"
#include "common/kit/window_error_message.h"
#include "platform/text.h"

namespace {

// The text of a failed save.
constexpr UINT kSaveFailedText = 2325;
// Notification codes of WM_COMMAND that end the page: menu and soft keys (0), accelerators
// (1) and the shell's own buttons (0x1000).
bool EndsDialog(WORD code) {
    // Other codes, such as a control's focus notifications, leave the page open.
    return code == 0 || code == 1 || code == 0x1000;
}

}  // namespace

IDvGridDialog::IDvGridDialog() {
    // The shell calls that take this structure need its size filled in beforehand.
    activationInfo.cbSize = sizeof(SHACTIVATEINFO);
}

INT_PTR IDvGridDialog::Run(HWND parent) {
    return RunDialogTemplate(parent, IDvDialog::DialogProc,
                             reinterpret_cast<LPARAM>(static_cast<IDvDialog*>(this)), kDialogFace,
                             kSettingsDialogPoints, kFullScreenDialogStyle);
}

void IDvGridDialog::SaveFields(IDvXmlNode* target) {
    // The last argument sets the direction: true writes the grid's values to the node, false loads
    // them from it.
    if (page) ExchangeSettings(target, grid, page->fields, page->fieldCount, true);
}

void IDvGridDialog::OnInitDialog() {
    if (page) {
        grid.Build(page->entries, page->entryCount, 0, {});
        // The fields load into the items Build has just made, so this must come second.
        ExchangeSettings(element, grid, page->fields, page->fieldCount, false);
    }
    grid.SelectFirstItem(false);
    // Posted, not sent, so that it is handled after the initialization has finished.
    PostMessageW(window, WM_SIZE, 0, 1);
}

void IDvGridDialog::OnGridNotify(HWND, WPARAM, IDvPropertyGridItem*) {}

void IDvGridDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM) {
    const WORD id = LOWORD(wParam);
    // Id 0 is also the in-place editor's control id, so its notifications never end the page.
    if (!EndsDialog(HIWORD(wParam)) || id == 0) return;
    // The edit must end while the dialog still runs; every id but Cancel commits it.
    grid.EndEdit(id != IDCANCEL);
    EndDialog(hwnd, id);
}

void IDvGridDialog::OnInitMenuPopup(HWND, HMENU, LPARAM) {}

void IDvGridDialog::OnDestroy(HWND, WPARAM, LPARAM) {
    if (menuBar && IsWindow(menuBar)) DestroyWindow(menuBar);
    menuBar = nullptr;
}

INT_PTR IDvGridDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            window = hwnd;
            grid.Attach(hwnd);
            SHINITDLGINFO init{};
            init.dwMask = SHIDIM_FLAGS;
            init.hDlg = hwnd;
            init.dwFlags = SHIDIF_SIZEDLG | SHIDIF_CANCELBUTTON;
            const BOOL sized = SHInitDialog(&init);
            menuBar = sized ? CreateMenuBar(hwnd, menuBarId) : nullptr;
            // Without a sized dialog or a menu bar the page gives up, and Run reports it as
            // Cancel.
            if (!sized || !menuBar) {
                SHShowOutOfMemory(hwnd, 0);
                EndDialog(hwnd, IDCANCEL);
                return TRUE;
            }
            OnInitDialog();
            SetFocus(hwnd);
            return FALSE;
        }
        case WM_DESTROY:
            OnDestroy(hwnd, wParam, lParam);
            return TRUE;
        case WM_ACTIVATE:
            SHHandleWMActivate(hwnd, wParam, lParam, &activationInfo, 0);
            return TRUE;
        case WM_SETTINGCHANGE:
            SHHandleWMSettingChange(hwnd, wParam, lParam, &activationInfo);
            return TRUE;
        case WM_CLOSE:
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        case WM_COMMAND:
            OnCommand(hwnd, wParam, lParam);
            return TRUE;
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(hwnd, reinterpret_cast<HMENU>(wParam), lParam);
            return TRUE;
        case WM_GRID_NOTIFY:
            OnGridNotify(hwnd, wParam, reinterpret_cast<IDvPropertyGridItem*>(lParam));
            return FALSE;
        default:
            return FALSE;
    }
}

BOOL SaveXmlWithRetry(HWND parent, const IDvXmlDocument& document, LPCWSTR path) {
    for (;;) {
        if (document.Save(path)) return 1;
        IDvWideString text;
        text.LoadResourceText(kSaveFailedText, false);
        text.Append(u"\n(", 2);
        text.Append(path, lstrlenW(path));
        text.Append(u") ", 2);
        // Any answer but Retry, including a message box that could not be shown, returns 0.
        if (MessageBoxW(parent, text.Text(), kErrorCaption, MB_RETRYCANCEL | MB_ICONHAND) != IDRETRY)
            return 0;
    }
}
