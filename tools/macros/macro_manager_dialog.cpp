#include "tools/macros/macro_manager_dialog.h"

#include "common/file_utils.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/memo_dialog.h"
#include "common/kit/window_error_message.h"
#include "common/kit/window_painting.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "platform/tree_view.h"

namespace {

constexpr UINT kRunMenuBar = 1021;
constexpr UINT kManageMenuBar = 1022;
constexpr WORD kCommandNewFolder = 1270;
constexpr WORD kCommandNewMacro = 1272;
constexpr WORD kCommandClone = 1281;
constexpr WORD kCommandEdit = 1282;
constexpr WORD kCommandRename = 1283;
constexpr WORD kCommandMove = 1284;
constexpr WORD kCommandDelete = 1285;
constexpr WORD kCommandRun = 1290;
constexpr WORD kCommandRefresh = 1320;
constexpr UINT kWriteFailedText = 2325;
constexpr DWORD kTreeStyle = 0x50010223;  // child, visible, tab stop, buttons, lines, selection shown, label edits
constexpr WCHAR kMacroExtension[] = u".txt";
constexpr WCHAR kRootLabel[] = u"Command Macro";
constexpr WCHAR kEditorCaption[] = u"Command Macro";
constexpr WCHAR kNewMacroName[] = u"New Macro";
constexpr WCHAR kMoveTitle[] = u"Select a destination folder.";
constexpr int kEditFontTenths = 90;
// Posted after a rename was taken, with the item: its parent is sorted once the label changed.
constexpr UINT kSortAfterRename = WM_APP + 1;

// One context-menu entry: a command, a separator (0), or the "New" popup (kNewPopup).
constexpr WORD kNewPopup = 0xFFFF;
struct MenuEntry {
    WORD command;
    LPCWSTR text;
};
constexpr MenuEntry kRootMenu[] = {{kNewPopup, u"New"}, {kCommandRefresh, u"Refresh"}};
constexpr MenuEntry kFolderMenu[] = {
    {kNewPopup, u"New"},         {0, nullptr},          {kCommandRename, u"Rename"}, {kCommandMove, u"Move"},
    {kCommandDelete, u"Delete"}, {0, nullptr},          {kCommandRefresh, u"Refresh"},
};
constexpr MenuEntry kRunMacroMenu[] = {{kCommandRun, u"Run"}, {0, nullptr}};
constexpr MenuEntry kMacroMenu[] = {
    {kCommandEdit, u"Edit"}, {kCommandRename, u"Rename"}, {kCommandClone, u"Clone"},
    {kCommandMove, u"Move"}, {kCommandDelete, u"Delete"},
};

template <size_t N>
void AppendEntries(HMENU menu, const MenuEntry (&entries)[N]) {
    for (const MenuEntry& entry : entries) {
        if (entry.command == kNewPopup) {
            HMENU popup = CreatePopupMenu();
            if (!popup) continue;
            AppendMenuW(popup, MF_STRING, kCommandNewMacro, u"Macro");
            AppendMenuW(popup, MF_STRING, kCommandNewFolder, u"Folder");
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), entry.text);
        } else {
            AppendMenuW(menu, entry.command ? MF_STRING : MF_SEPARATOR, entry.command, entry.text);
        }
    }
}

}  // namespace

INT_PTR IDvMacroManagerDialog::Run(HWND owner, LPCWSTR macroFolder, LPCWSTR homeFolder) {
    IDvWideString folder(macroFolder);
    if (folder.length > 0) CreateFolderPath(folder.data);
    IDvWideString label(kRootLabel);
    LPCWSTR last = nullptr;
    for (LPCWSTR c = homeFolder; c && *c; ++c)
        if (*c == u'\\' && c[1]) last = c + 1;
    if (last) {
        label.Append(u" @ ", 3);
        const int32_t length = lstrlenW(last);
        label.Append(last, last[length - 1] == u'\\' ? length - 1 : length);
    }
    tree.SetRoot(macroFolder, label.Text());
    tree.SetFileTypes(kMacroExtension, nullptr);
    result.Assign(nullptr, 0);
    return RunDialogTemplate(owner, &IDvDialog::DialogProc, reinterpret_cast<LPARAM>(static_cast<IDvDialog*>(this)),
                             kDialogFace, kDialogPoints, kFullScreenDialogStyle);
}

void IDvMacroManagerDialog::Open(HWND hwnd) {
    window = hwnd;
    if (!InitFullScreenDialog(hwnd, manageOnly ? kManageMenuBar : kRunMenuBar, &menuBar)) return;
    if (!tree.imageList) tree.SetImageList(BuildFolderTreeImageList());
    if (!tree.Create(hwnd, nullptr, 0, kTreeStyle)) {
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    UpdateRunKey();
    PostMessageW(hwnd, WM_SIZE, 0, 0);
    SetFocus(tree.window);
}

HTREEITEM IDvMacroManagerDialog::Selected() const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

int32_t IDvMacroManagerDialog::SelectedKind() const {
    HTREEITEM item = Selected();
    return item ? tree.GetItemKind(item) : kFolderTreeNone;
}

void IDvMacroManagerDialog::UpdateRunKey() {
    if (!manageOnly) EnableSoftKey(menuBar, kCommandRun, SelectedKind() == kFolderTreeFile);
}

void IDvMacroManagerDialog::StartLabelEdit(HTREEITEM item) {
    if (!item) return;
    SetFocus(tree.window);
    SendMessageW(tree.window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    SendMessageW(tree.window, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(item));
}

INT_PTR IDvMacroManagerDialog::EditMacro(LPCWSTR path) {
    IDvMemoDialog editor;
    editor.caption = kEditorCaption;
    editor.filePath = path;
    editor.editFont = CreatePointFont(u"Courier New", kEditFontTenths, FW_NORMAL);
    return editor.Run(window);
}

void IDvMacroManagerDialog::Edit() {
    if (SelectedKind() != kFolderTreeFile) return;
    IDvWideString path;
    if (!tree.GetItemPath(path, nullptr, Selected(), true, true)) return;
    EditMacro(path.Text());
}

void IDvMacroManagerDialog::NewMacro() {
    IDvWideString path;
    HTREEITEM item = nullptr;
    if (!tree.NewFile(Selected(), kNewMacroName, &path, &item)) return;
    if (EditMacro(path.Text()) == IDOK) {
        // A macro saved empty is no file (the editor removes it); its item goes with it.
        if (GetFileAttributesW(path.Text()) == INVALID_FILE_ATTRIBUTES) {
            tree.Refresh(true);
            return;
        }
        StartLabelEdit(item);
        return;
    }
    tree.DeleteItem(item);
}

void IDvMacroManagerDialog::NewFolder() {
    if (!tree.NewFolder(Selected())) ShowErrorMessage(window, kWriteFailedText, nullptr);
}

void IDvMacroManagerDialog::Clone() {
    if (SelectedKind() != kFolderTreeFile) return;
    HTREEITEM copy = tree.DuplicateItem(Selected());
    if (!copy) {
        ShowErrorMessage(window, kWriteFailedText, nullptr);
        return;
    }
    StartLabelEdit(copy);
}

void IDvMacroManagerDialog::Move() {
    HTREEITEM item = Selected();
    const int32_t kind = SelectedKind();
    if (kind != kFolderTreeFile && kind != kFolderTreeFolder) return;
    IDvFolderPickerDialog picker;
    picker.title.Assign(kMoveTitle, -1);
    picker.tree.SetRoot(tree.rootFolder.Text(), tree.rootLabel.Text());
    IDvWideString folder;
    HTREEITEM parent =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
    tree.GetItemPath(folder, nullptr, parent, true, false);
    picker.tree.selectedPath.Assign(folder.Text(), folder.length);
    picker.tree.selectedKind = kFolderTreeFolder;
    if (picker.Run(window, nullptr) != IDOK || picker.tree.selectedKind == kFolderTreeNone) return;
    tree.MoveItem(item, picker.tree.selectedPath.Text());
    UpdateRunKey();
}

void IDvMacroManagerDialog::Delete() {
    HTREEITEM item = Selected();
    const int32_t kind = SelectedKind();
    if (kind != kFolderTreeFile && kind != kFolderTreeFolder) return;
    IDvWideString name;
    tree.GetItemText(item, name);
    if (!ConfirmDelete(window, name.Text())) return;
    tree.DeleteItem(item);
    UpdateRunKey();
}

bool IDvMacroManagerDialog::OnEndLabelEdit(const NMTVDISPINFOW* info) {
    if (!info || !info->item.pszText) return false;
    HTREEITEM item = info->item.hItem;
    if (!tree.RenameItem(item, info->item.pszText)) return false;
    PostMessageW(window, kSortAfterRename, 0, reinterpret_cast<LPARAM>(item));
    return true;
}

void IDvMacroManagerDialog::OnCommand(WORD id) {
    switch (id) {
        case kCommandRun:
            if (manageOnly || SelectedKind() != kFolderTreeFile) return;
            if (!tree.GetItemPath(result, nullptr, Selected(), true, true)) return;
            EndDialog(window, IDOK);
            return;
        case kCommandEdit:
            Edit();
            return;
        case kCommandNewMacro:
            NewMacro();
            return;
        case kCommandNewFolder:
            NewFolder();
            return;
        case kCommandClone:
            Clone();
            return;
        case kCommandRename:
            if (SelectedKind() == kFolderTreeFile || SelectedKind() == kFolderTreeFolder) StartLabelEdit(Selected());
            return;
        case kCommandMove:
            Move();
            return;
        case kCommandDelete:
            Delete();
            return;
        case kCommandRefresh:
            tree.Refresh(true);
            UpdateRunKey();
            return;
        case IDOK:
        case IDCANCEL:
            EndDialog(window, id);
            return;
        default:
            return;
    }
}

void IDvMacroManagerDialog::OnContextMenu(const NMRGINFO* tapAndHold) {
    POINT point{};
    HTREEITEM item = Selected();
    UINT alignment = TPM_LEFTALIGN | TPM_TOPALIGN;
    if (tapAndHold) {
        point = tapAndHold->ptAction;
        TVHITTESTINFO hit{};
        hit.pt = point;
        ScreenToClient(tree.window, &hit.pt);
        item = reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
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
    switch (item ? tree.GetItemKind(item) : kFolderTreeNone) {
        case kFolderTreeFolder:
            AppendEntries(menu, kFolderMenu);
            break;
        case kFolderTreeFile:
            if (!manageOnly) AppendEntries(menu, kRunMacroMenu);
            AppendEntries(menu, kMacroMenu);
            break;
        default:
            AppendEntries(menu, kRootMenu);
            break;
    }
    const UINT command =
        UINT(TrackPopupMenuEx(menu, alignment | TPM_RETURNCMD, point.x, point.y, window, nullptr));
    DestroyMenu(menu);
    if (command) OnCommand(WORD(command));
}

void IDvMacroManagerDialog::OnInitMenuPopup(HMENU menu) {
    const int32_t kind = SelectedKind();
    const bool item = kind == kFolderTreeFile || kind == kFolderTreeFolder;
    const bool macro = kind == kFolderTreeFile;
    EnableMenuItem(menu, kCommandRename, MF_BYCOMMAND | (item ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kCommandMove, MF_BYCOMMAND | (item ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kCommandDelete, MF_BYCOMMAND | (item ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kCommandEdit, MF_BYCOMMAND | (macro ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kCommandClone, MF_BYCOMMAND | (macro ? MF_ENABLED : MF_GRAYED));
}

INT_PTR IDvMacroManagerDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
    if (HandleFullScreenMessage(hwnd, message, wParam, lParam, &activateInfo, tree, menuBar, &handled))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            return FALSE;
        case WM_SIZE:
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
            OnCommand(LOWORD(wParam));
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
                    result = tree.OnNotify(header);
                    if (header->code == TVN_SELCHANGEDW) UpdateRunKey();
                    break;
            }
            SetWindowLongPtrW(hwnd, DWL_MSGRESULT, result);
            return TRUE;
        }
        default:
            return FALSE;
    }
}
