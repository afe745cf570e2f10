/*
 * Lets the user tick entries of a folder in a full-screen dialog and returns their names in the
 * caller's string array. Run picks a start folder and blocks until the dialog ends; meanwhile
 * OnMessage offers each message to the shared full-screen and list-page handlers before its own.
 * WM_INITDIALOG leads to Open, which builds the menu and the list, and the OK command leads to
 * Collect, which fills the array and closes the dialog only if something was gathered. Ticked
 * folders are expanded recursively into their contents. The names are relative to the folder on
 * show, so the caller needs that folder as well.
 */
#include "common/file_views/file_browser_dialog.h"

#include "common/file_utils.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/window_error_message.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr UINT kBrowserMenuBar = 1012;
constexpr int kSpecialFolderIcon = 3;

// The browser's "Menu" key: the second top-level item of its bar.
HMENU MenuKeyPopup(HWND menuBar) {
    HMENU bar = reinterpret_cast<HMENU>(SendMessageW(menuBar, SHCMBM_GETMENU, 0, 0));
    return bar ? GetSubMenu(bar, 1) : nullptr;
}

}  // namespace

// Only the pointers to the array and the key text are kept, so both must stay valid until Run
// returns. It returns 1 after OK, otherwise 0.
int IDvFileBrowserDialog::Run(HWND parent, LPCWSTR startFolder, IDvStringArray* chosen, LPCWSTR leftKeyText) {
    result = chosen;
    okText = leftKeyText;
    // An unusable start folder falls back to the documents folder, and then to the root.
    if (startFolder && startFolder[0] && IsFolderPath(startFolder)) {
        startFolder_.Assign(startFolder, -1);
    } else {
        WCHAR documents[MAX_PATH] = {};
        if (SHGetSpecialFolderPath(nullptr, documents, CSIDL_PERSONAL, TRUE) && IsFolderPath(documents))
            startFolder_.Assign(documents, -1);
        else
            startFolder_.Assign(u"\\", 1);
    }
    const INT_PTR code = RunDialogTemplate(parent, &IDvDialog::DialogProc, reinterpret_cast<LPARAM>(this),
                                           kDialogFace, kDialogPoints, kFullScreenDialogStyle);
    if (code == IDOK) return 1;
    // The flag works in both directions: set before Run, it makes Open add a "Back" item and clear
    // it; afterwards it tells whether the user left by Back or Cancel.
    back = code == kFileBackCommand || code == IDCANCEL;
    return 0;
}

void IDvFileBrowserDialog::Open(HWND hwnd) {
    window = hwnd;
    page_.laidOut = false;
    if (!InitFullScreenDialog(hwnd, kBrowserMenuBar, &menuBar)) return;
    SetSoftKeyText(menuBar, IDOK, okText);
    HMENU menu = MenuKeyPopup(menuBar);
    // Checking everything makes no sense in a list limited to one selection, so both commands are
    // greyed.
    if (menu && !(list.options & kFileListMultipleSelection)) {
        EnableMenuItem(menu, kFileCheckAllCommand, MF_BYCOMMAND | MF_GRAYED);
        EnableMenuItem(menu, kFileUncheckAllCommand, MF_BYCOMMAND | MF_GRAYED);
    }
    if (back) {
        if (menu) InsertMenuW(menu, kFileCancelCommand, MF_BYCOMMAND | MF_STRING, kFileBackCommand, u"Back");
        back = FALSE;
    }
    page_.MakeHeaderIcon(kSpecialFolderIcon);
    // Collect relies on the check boxes, so the option is set before the list window is created.
    list.options |= kFileListCheckBoxes;
    RECT client{};
    GetClientRect(hwnd, &client);
    if (!list.Create(hwnd, client, 0)) {
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    // The folder may fail to open although Run found it, so the root is shown instead.
    if (!list.SetFolder(startFolder_.Text())) list.SetFolder(u"\\");
    // Posted rather than sent, so the size message is handled only after initialisation has
    // returned.
    PostMessageW(hwnd, WM_SIZE, 0, 0);
}

// The state is worked out at each opening of the menu because it depends on the row focused then;
// with no focused row, Open is greyed.
void IDvFileBrowserDialog::OnInitMenuPopup(HMENU menu) {
    IDvFileListPage::GreyUpAtTop(menu, list);
    const IDvFileListItem* focused = list.Item(list.FocusedIndex());
    EnableMenuItem(menu, kFileOpenCommand,
                   MF_BYCOMMAND | (focused && focused->IsFolder() ? MF_ENABLED : MF_GRAYED));
}

void IDvFileBrowserDialog::Browse() {
    IDvFolderPickerDialog picker;
    picker.title.Assign(u"Select a folder.", -1);
    picker.tree.selectedPath.Assign(list.folder.Text(), list.folder.length);
    // The picker starts on the folder now shown. The list moves only after OK with a real
    // selection, and a folder that cannot be opened is reported.
    picker.tree.selectedKind = kFolderTreeFolder;
    if (picker.Run(window, nullptr) == IDOK && picker.tree.selectedKind != kFolderTreeNone &&
        !list.SetFolder(picker.tree.selectedPath.Text()))
        ShowFolderAccessError(window, picker.tree.selectedPath.Text());
}

// The flag belongs to the caller, so a message appears once per Collect run however many items are
// refused. An id of 0 refuses silently.
void IDvFileBrowserDialog::ShowOnce(UINT id, bool& shown) {
    if (shown || id == 0) return;
    shown = true;
    IDvWideString text;
    if (text.LoadResourceText(id, true)[0])
        MessageBoxW(window, text.Text(), kErrorCaption, MB_OK | MB_ICONEXCLAMATION);
}

// Adds the folder itself with a trailing "\", then its contents, each path starting with the given
// relative one. "docs" holding "a.txt" and an empty "sub" yields "docs\", "docs\a.txt" and
// "docs\sub\", in the order the search reports them. Hidden files are left out, but hidden folders
// are still entered.
void IDvFileBrowserDialog::ExpandFolder(const IDvWideString& relative) {
    IDvWideString entry(relative.Text());
    entry.Append(u"\\", 1);
    result->Add(entry.Text());
    IDvWideString pattern;
    list.JoinPath(entry.Text(), pattern);
    pattern.Append(u"*.*", 3);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.Text(), &found);
    // The folder's own entry is already in the array, so a folder that cannot be searched is still
    // listed.
    if (search == INVALID_HANDLE_VALUE) return;
    IDvWideString child;
    do {
        found.cFileName[MAX_PATH - 1] = 0;
        LPCWSTR name = found.cFileName;
        // Following these two entries would make the recursion endless.
        if (lstrcmpW(name, u".") == 0 || lstrcmpW(name, u"..") == 0) continue;
        child.Assign(entry.Text(), entry.length);
        child.Append(name, lstrlenW(name));
        // The listing reports a link to a folder as a link, never as the folder: no loops.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ExpandFolder(child);
        else if (!(found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            result->Add(child.Text());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void IDvFileBrowserDialog::Collect() {
    // Without an array to fill, OK does nothing and the dialog stays open.
    if (!result) return;
    // An earlier OK may have ended without closing the dialog, so each run starts from an empty
    // array.
    result->RemoveAll();
    bool folderShown = false, shortcutShown = false;
    for (int32_t i = 0; i < list.items.count; ++i) {
        const IDvFileListItem* item = list.items.items[i];
        if (!item->IsChecked()) continue;
        // Shortcuts are tested before folders, so an item that counts as both is added by name and
        // not expanded.
        if (item->IsShortcut()) {
            if (refuseShortcuts)
                ShowOnce(shortcutMessageId, shortcutShown);
            else
                result->Add(item->name);
        } else if (item->IsFolder()) {
            if (refuseFolders)
                ShowOnce(folderMessageId, folderShown);
            else
                ExpandFolder(IDvWideString(item->name));
        } else {
            result->Add(item->name);
        }
    }
    // When every ticked item was refused the array is still empty, so the user also gets the
    // message below and can choose again.
    if (result->count > 0) {
        EndDialog(window, IDOK);
        return;
    }
    MessageBoxW(window, u"No items are selected.", kErrorCaption, MB_OK | MB_ICONEXCLAMATION);
}

INT_PTR IDvFileBrowserDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
    if (HandleFullScreenMessage(hwnd, message, wParam, lParam, &activateInfo, list, menuBar, &handled) ||
        page_.HandleMessage(hwnd, message, wParam, lParam, list, &handled))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            // FALSE tells the dialog manager not to set the default focus itself.
            return FALSE;
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    Collect();
                    return TRUE;
                case kFileRefreshCommand: {
                    const IDvFileListItem* focused = list.Item(list.FocusedIndex());
                    // The name is copied so that it does not depend on the list's items while they
                    // are refreshed.
                    const IDvWideString name(focused ? focused->name : nullptr);
                    list.Refresh(name.length > 0 ? name.Text() : nullptr);
                    return TRUE;
                }
                case kFileOpenCommand: {
                    int index = list.FocusedIndex();
                    // With no focused row, the first selected one is opened instead.
                    if (index < 0)
                        index = int(SendMessageW(list.window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
                    list.OpenItem(index);
                    return TRUE;
                }
                case kFileBrowseCommand:
                    Browse();
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}
