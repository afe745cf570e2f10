/*
 * Runs a full-screen dialog around one folder tree and turns taps, keys, menu commands and label
 * edits into file operations on the selected item. RunManager gives the tree its root and file
 * type, then starts the dialog, and WM_INITDIALOG creates the tree control from them. After that
 * OnMessage routes the tree's notifications to the context menu, to the rename handler or back to
 * the tree. Command ids go to OnSharedCommand first and reach the derived manager's OnCommand when
 * it returns false. The state they share is the tree's own selection, which the commands read
 * through Selected.
 */
#include "common/file_views/folder_tree_manager.h"

#include "common/file_utils.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/window_error_message.h"
#include "platform/text.h"
#include "platform/tree_view.h"

namespace {

constexpr UINT kWriteFailedText = 2325;
constexpr DWORD kTreeStyle =
    0x50010223;  // child, visible, tab stop, buttons, lines, selection shown, label edits
constexpr WCHAR kMoveTitle[] = u"Select a destination folder.";
// Posted after a rename was taken, with the item: its parent is sorted once the label changed.
constexpr UINT kSortAfterRename = WM_APP + 1;

}  // namespace

// The entries keep their array order. When the popup cannot be created its entry is left out and
// the rest are still added.
void AppendTreeMenuEntries(HMENU menu, const IDvTreeMenuEntry* entries, int count,
                           const IDvTreeMenuEntry* newEntries, int newCount) {
    for (int i = 0; i < count; ++i) {
        const IDvTreeMenuEntry& entry = entries[i];
        if (entry.command == kTreeMenuNewPopup) {
            HMENU popup = CreatePopupMenu();
            if (!popup) continue;
            for (int n = 0; n < newCount; ++n)
                AppendMenuW(popup, MF_STRING, newEntries[n].command, newEntries[n].text);
            // Once attached, the popup belongs to `menu`, and destroying `menu` destroys it too.
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), entry.text);
        } else {
            AppendMenuW(menu, entry.command ? MF_STRING : MF_SEPARATOR, entry.command, entry.text);
        }
    }
}

// The root and the file type must be set before RunDialogTemplate, because the tree is created
// while the dialog initialises. No companion extension is passed, so these managers' operations
// touch just the file itself.
INT_PTR IDvFolderTreeManager::RunManager(HWND owner, LPCWSTR folder, LPCWSTR extension, LPCWSTR rootLabel,
                                         LPCWSTR homeFolder) {
    IDvWideString path(folder);
    if (path.length > 0) CreateFolderPath(path.data);
    IDvWideString label(rootLabel);
    LPCWSTR last = nullptr;
    // A backslash counts only when a character follows it, so a trailing one is passed over. For
    // "\A\B\" `last` ends at "B\", and the cut below leaves " @ B". For "\" or a null path it
    // stays null and the label is `rootLabel` alone.
    for (LPCWSTR c = homeFolder; c && *c; ++c)
        if (*c == u'\\' && c[1]) last = c + 1;
    if (last) {
        label.Append(u" @ ", 3);
        const int32_t length = lstrlenW(last);
        label.Append(last, last[length - 1] == u'\\' ? length - 1 : length);
    }
    tree.SetRoot(folder, label.Text());
    tree.SetFileTypes(extension, nullptr);
    return RunDialogTemplate(owner, &IDvDialog::DialogProc,
                             reinterpret_cast<LPARAM>(static_cast<IDvDialog*>(this)), kDialogFace,
                             kDialogPoints, kFullScreenDialogStyle);
}

// The tree's caret item is its selection; null when nothing is selected.
HTREEITEM IDvFolderTreeManager::Selected() const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

int32_t IDvFolderTreeManager::SelectedKind() const {
    HTREEITEM item = Selected();
    return item ? tree.GetItemKind(item) : kFolderTreeNone;
}

void IDvFolderTreeManager::StartLabelEdit(HTREEITEM item) {
    if (!item) return;
    // The control accepts TVM_EDITLABEL only while it has the focus, so the focus moves first. The
    // edit ends later, in OnEndLabelEdit.
    SetFocus(tree.window);
    SendMessageW(tree.window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    SendMessageW(tree.window, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(item));
}

// Works on a folder or a file; the root and an empty selection are ignored. The picker shows the
// same root and opens on the folder that holds the item now.
void IDvFolderTreeManager::Move() {
    HTREEITEM item = Selected();
    const int32_t kind = SelectedKind();
    if (kind != kFolderTreeFile && kind != kFolderTreeFolder) return;
    IDvFolderPickerDialog picker;
    picker.title.Assign(kMoveTitle, -1);
    picker.tree.SetRoot(tree.rootFolder.Text(), tree.rootLabel.Text());
    IDvWideString folder;
    HTREEITEM parent = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
    tree.GetItemPath(folder, nullptr, parent, true, false);
    picker.tree.selectedPath.Assign(folder.Text(), folder.length);
    picker.tree.selectedKind = kFolderTreeFolder;
    if (picker.Run(window, nullptr) != IDOK || picker.tree.selectedKind == kFolderTreeNone) return;
    tree.MoveItem(item, picker.tree.selectedPath.Text());
    // MoveItem deletes the old tree item and selects the entry at its new place, so the derived
    // manager has to look at the selection again.
    OnSelectionChanged();
}

void IDvFolderTreeManager::Delete() {
    HTREEITEM item = Selected();
    const int32_t kind = SelectedKind();
    if (kind != kFolderTreeFile && kind != kFolderTreeFolder) return;
    IDvWideString name;
    tree.GetItemText(item, name);
    // The question has to come first: the tree's delete runs with FOF_NOCONFIRMATION, so the shell
    // does not ask again.
    if (!ConfirmDelete(window, name.Text())) return;
    tree.DeleteItem(item);
    OnSelectionChanged();
}

// DuplicateItem copies the file and selects the copy. Its null result covers a failed name, copy
// or insertion, and all of them show the same message.
void IDvFolderTreeManager::Clone() {
    if (SelectedKind() != kFolderTreeFile) return;
    HTREEITEM copy = tree.DuplicateItem(Selected());
    if (!copy) {
        ShowErrorMessage(window, kWriteFailedText, nullptr);
        return;
    }
    StartLabelEdit(copy);
}

// True means that the id was a shared one, even if the command did nothing or failed, so callers
// do not offer it to OnCommand as well. kTreeCommandEdit is not handled here and goes to the
// derived manager.
bool IDvFolderTreeManager::OnSharedCommand(WORD id) {
    switch (id) {
        case kTreeCommandClone:
            Clone();
            return true;
        case kTreeCommandNewFolder:
            if (!tree.NewFolder(Selected())) ShowErrorMessage(window, kWriteFailedText, nullptr);
            return true;
        case kTreeCommandRename:
            // The kind is tested here too, because a label edit must not start on the root, which
            // RenameItem refuses.
            if (SelectedKind() == kFolderTreeFile || SelectedKind() == kFolderTreeFolder)
                StartLabelEdit(Selected());
            return true;
        case kTreeCommandMove:
            Move();
            return true;
        case kTreeCommandDelete:
            Delete();
            return true;
        case kTreeCommandRefresh:
            tree.Refresh(true);
            // The selected entry may have gone from the disk since the last listing, so the
            // derived manager is told after each refresh.
            OnSelectionChanged();
            return true;
        case IDOK:
        case IDCANCEL:
            // The id becomes the dialog's end code and so the result of RunManager.
            EndDialog(window, id);
            return true;
        default:
            return false;
    }
}

// The result decides what the control does with the typed text: true makes it the item's label,
// false keeps the old one. A null text means that the edit was cancelled.
bool IDvFolderTreeManager::OnEndLabelEdit(const NMTVDISPINFOW* info) {
    if (!info || !info->item.pszText) return false;
    HTREEITEM item = info->item.hItem;
    if (!tree.RenameItem(item, info->item.pszText)) return false;
    // The control still holds the old label until this notification returns, so sorting now would
    // use the old name.
    PostMessageW(window, kSortAfterRename, 0, reinterpret_cast<LPARAM>(item));
    return true;
}

// A tap and hold gives a position and selects the item under it, because the commands act on the
// selection. The Return key passes null, and the menu is then centred on the tree for the current
// selection.
void IDvFolderTreeManager::OnContextMenu(const NMRGINFO* tapAndHold) {
    POINT point{};
    HTREEITEM item = Selected();
    UINT alignment = TPM_LEFTALIGN | TPM_TOPALIGN;
    if (tapAndHold) {
        point = tapAndHold->ptAction;
        TVHITTESTINFO hit{};
        hit.pt = point;
        // The hit test needs client coordinates, while `point` stays in screen coordinates for the
        // menu.
        ScreenToClient(tree.window, &hit.pt);
        item = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree.window, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (item) SendMessageW(tree.window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    } else {
        RECT client{};
        GetClientRect(tree.window, &client);
        point = POINT{client.right / 2, client.bottom / 2};
        ClientToScreen(tree.window, &point);
        alignment = TPM_CENTERALIGN | TPM_VCENTERALIGN;
    }
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    const int32_t kind = item ? tree.GetItemKind(item) : kFolderTreeNone;
    // The root and the empty area share one menu, so derived managers see kFolderTreeNone for
    // both.
    AppendContextMenu(menu, kind == kFolderTreeRoot ? kFolderTreeNone : kind);
    const UINT command =
        UINT(TrackPopupMenuEx(menu, alignment | TPM_RETURNCMD, point.x, point.y, window, nullptr));
    DestroyMenu(menu);
    if (command && !OnSharedCommand(WORD(command))) OnCommand(WORD(command));
}

// Runs for the context menu as well as the bar's popups, since both send WM_INITMENUPOPUP to this
// window. An id that the menu does not contain is simply not changed.
void IDvFolderTreeManager::OnInitMenuPopup(HMENU menu) {
    const int32_t kind = SelectedKind();
    const bool item = kind == kFolderTreeFile || kind == kFolderTreeFolder;
    const bool file = kind == kFolderTreeFile;
    EnableMenuItem(menu, kTreeCommandRename, MF_BYCOMMAND | (item ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kTreeCommandMove, MF_BYCOMMAND | (item ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kTreeCommandDelete, MF_BYCOMMAND | (item ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kTreeCommandEdit, MF_BYCOMMAND | (file ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kTreeCommandClone, MF_BYCOMMAND | (file ? MF_ENABLED : MF_GRAYED));
}

INT_PTR IDvFolderTreeManager::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
    if (HandleFullScreenMessage(hwnd, message, wParam, lParam, &activateInfo, tree, menuBar, &handled))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            window = hwnd;
            if (!InitFullScreenDialog(hwnd, MenuBarId(), &menuBar)) return FALSE;
            // The tree owns its image list, so one that is already set is kept and not built
            // again.
            if (!tree.imageList) tree.SetImageList(BuildFolderTreeImageList());
            if (!tree.Create(hwnd, nullptr, 0, kTreeStyle)) {
                EndDialog(hwnd, IDCANCEL);
                return FALSE;
            }
            OnSelectionChanged();
            // The WM_SIZE handler measures the client area itself, so the zero parameters do not
            // matter.
            PostMessageW(hwnd, WM_SIZE, 0, 0);
            SetFocus(tree.window);
            // FALSE keeps the dialog manager from moving the focus away from the tree.
            return FALSE;
        case WM_SIZE:
            // A size message can arrive before the tree exists.
            if (tree.window) {
                RECT client{};
                GetClientRect(hwnd, &client);
                MoveWindow(tree.window, 0, 0, client.right, client.bottom, TRUE);
            }
            return TRUE;
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
            return TRUE;
        case kSortAfterRename:
            tree.SortChildren(
                reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_PARENT, lParam)));
            SendMessageW(tree.window, TVM_ENSUREVISIBLE, 0, lParam);
            return TRUE;
        case WM_COMMAND:
            if (!OnSharedCommand(LOWORD(wParam))) OnCommand(LOWORD(wParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || header->hwndFrom != tree.window) return FALSE;
            LRESULT result = 0;
            switch (header->code) {
                case GN_CONTEXTMENU:
                    OnContextMenu(reinterpret_cast<const NMRGINFO*>(lParam));
                    break;
                case NM_RETURN:
                    OnContextMenu(nullptr);
                    break;
                case TVN_ENDLABELEDITW:
                    result = OnEndLabelEdit(reinterpret_cast<const NMTVDISPINFOW*>(lParam));
                    break;
                default:
                    // The tree handles its notification first, so branches are listed and its own
                    // state is current before the derived manager hears of a new selection.
                    result = tree.OnNotify(header);
                    if (header->code == TVN_SELCHANGEDW) OnSelectionChanged();
                    break;
            }
            // A dialog procedure's return value says only that the message was handled. The answer
            // to the notification, such as whether to accept a label, has to go through
            // DWL_MSGRESULT.
            SetWindowLongPtrW(hwnd, DWL_MSGRESULT, result);
            return TRUE;
        }
        default:
            return FALSE;
    }
}
