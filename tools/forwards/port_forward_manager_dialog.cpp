#include "tools/forwards/port_forward_manager_dialog.h"

#include "common/file_utils.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/window_error_message.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/tree_view.h"
#include "tools/forwards/forward_token_dialog.h"
#include "tools/forwards/port_forward_start.h"

namespace {

constexpr UINT kManagerMenuBar = 1035;
constexpr WORD kCommandStart = 1231;
constexpr WORD kCommandNewFolder = 1270;
constexpr WORD kCommandNewToken = 1273;
constexpr WORD kCommandClone = 1281;
constexpr WORD kCommandEdit = 1282;
constexpr WORD kCommandRename = 1283;
constexpr WORD kCommandMove = 1284;
constexpr WORD kCommandDelete = 1285;
constexpr WORD kCommandRefresh = 1320;
constexpr UINT kWriteFailedText = 2325;
constexpr DWORD kTreeStyle =
    0x50010223;  // child, visible, tab stop, buttons, lines, selection shown, label edits
constexpr WCHAR kTokenExtension[] = u".pel";
constexpr WCHAR kRootLabel[] = u"SSH Port Forwarding";
constexpr WCHAR kNewTokenName[] = u"New Port Forwarding";
constexpr WCHAR kMoveTitle[] = u"Select a destination folder.";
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
    {kNewPopup, u"New"},         {0, nullptr}, {kCommandRename, u"Rename"},   {kCommandMove, u"Move"},
    {kCommandDelete, u"Delete"}, {0, nullptr}, {kCommandRefresh, u"Refresh"},
};
constexpr MenuEntry kTokenMenu[] = {
    {kCommandStart, u"Start"},   {0, nullptr},
    {kCommandEdit, u"Edit"},     {kCommandRename, u"Rename"},
    {kCommandClone, u"Clone"},   {kCommandMove, u"Move"},
    {kCommandDelete, u"Delete"},
};

template <size_t N>
void AppendEntries(HMENU menu, const MenuEntry (&entries)[N]) {
    for (const MenuEntry& entry : entries) {
        if (entry.command == kNewPopup) {
            HMENU popup = CreatePopupMenu();
            if (!popup) continue;
            AppendMenuW(popup, MF_STRING, kCommandNewToken, u"Port Forwarding");
            AppendMenuW(popup, MF_STRING, kCommandNewFolder, u"Folder");
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), entry.text);
        } else {
            AppendMenuW(menu, entry.command ? MF_STRING : MF_SEPARATOR, entry.command, entry.text);
        }
    }
}

}  // namespace

IDvPortForwardManagerDialog::IDvPortForwardManagerDialog(const IDvOptions& globalOptions)
    : options(globalOptions) {}

INT_PTR IDvPortForwardManagerDialog::Run(HWND owner, LPCWSTR pfFolder) {
    IDvWideString folder(pfFolder);
    if (folder.length > 0) CreateFolderPath(folder.data);
    IDvWideString label(kRootLabel);
    LPCWSTR home = options.homePath.Text();
    LPCWSTR last = nullptr;
    for (LPCWSTR c = home; c && *c; ++c)
        if (*c == u'\\' && c[1]) last = c + 1;
    if (last) {
        label.Append(u" @ ", 3);
        const int32_t length = lstrlenW(last);
        label.Append(last, last[length - 1] == u'\\' ? length - 1 : length);
    }
    tree.SetRoot(pfFolder, label.Text());
    tree.SetFileTypes(kTokenExtension, nullptr);
    return RunDialogTemplate(owner, &IDvDialog::DialogProc,
                             reinterpret_cast<LPARAM>(static_cast<IDvDialog*>(this)), kDialogFace,
                             kDialogPoints, kFullScreenDialogStyle);
}

void IDvPortForwardManagerDialog::Open(HWND hwnd) {
    window = hwnd;
    if (!InitFullScreenDialog(hwnd, kManagerMenuBar, &menuBar)) return;
    if (!tree.imageList) tree.SetImageList(BuildFolderTreeImageList());
    if (!tree.Create(hwnd, nullptr, 0, kTreeStyle)) {
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    UpdateStartKey();
    PostMessageW(hwnd, WM_SIZE, 0, 0);
    SetFocus(tree.window);
}

HTREEITEM IDvPortForwardManagerDialog::Selected() const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

int32_t IDvPortForwardManagerDialog::SelectedKind() const {
    HTREEITEM item = Selected();
    return item ? tree.GetItemKind(item) : kFolderTreeNone;
}

void IDvPortForwardManagerDialog::UpdateStartKey() {
    EnableSoftKey(menuBar, kCommandStart, SelectedKind() == kFolderTreeFile);
}

void IDvPortForwardManagerDialog::StartLabelEdit(HTREEITEM item) {
    if (!item) return;
    SetFocus(tree.window);
    SendMessageW(tree.window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    SendMessageW(tree.window, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(item));
}

void IDvPortForwardManagerDialog::Start() {
    if (SelectedKind() != kFolderTreeFile) return;
    IDvWideString path;
    if (!tree.GetItemPath(path, nullptr, Selected(), true, true)) return;
    StartPortForwarding(window, tree.rootFolder.Text(), path.Text());
}

void IDvPortForwardManagerDialog::Edit() {
    if (SelectedKind() != kFolderTreeFile) return;
    IDvWideString path;
    if (!tree.GetItemPath(path, nullptr, Selected(), true, true)) return;
    IDvPortForwardTokenDialog editor(options);
    editor.Run(window, path.Text(), false);
    SetFocus(tree.window);
}

void IDvPortForwardManagerDialog::NewToken() {
    IDvWideString path;
    HTREEITEM item = nullptr;
    if (!tree.NewFile(Selected(), kNewTokenName, &path, &item)) {
        ShowErrorMessage(window, kWriteFailedText, nullptr);
        return;
    }
    IDvPortForwardTokenDialog editor(options);
    if (editor.Run(window, path.Text(), true)) {
        StartLabelEdit(item);
        return;
    }
    tree.DeleteItem(item);
    SetFocus(tree.window);
}

void IDvPortForwardManagerDialog::Clone() {
    if (SelectedKind() != kFolderTreeFile) return;
    HTREEITEM copy = tree.DuplicateItem(Selected());
    if (!copy) {
        ShowErrorMessage(window, kWriteFailedText, nullptr);
        return;
    }
    StartLabelEdit(copy);
}

void IDvPortForwardManagerDialog::Move() {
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
    UpdateStartKey();
}

void IDvPortForwardManagerDialog::Delete() {
    HTREEITEM item = Selected();
    const int32_t kind = SelectedKind();
    if (kind != kFolderTreeFile && kind != kFolderTreeFolder) return;
    IDvWideString name;
    tree.GetItemText(item, name);
    if (!ConfirmDelete(window, name.Text())) return;
    tree.DeleteItem(item);
    UpdateStartKey();
}

bool IDvPortForwardManagerDialog::OnEndLabelEdit(const NMTVDISPINFOW* info) {
    if (!info || !info->item.pszText) return false;
    HTREEITEM item = info->item.hItem;
    if (!tree.RenameItem(item, info->item.pszText)) return false;
    PostMessageW(window, kSortAfterRename, 0, reinterpret_cast<LPARAM>(item));
    return true;
}

void IDvPortForwardManagerDialog::OnCommand(WORD id) {
    switch (id) {
        case kCommandStart:
            Start();
            return;
        case kCommandEdit:
            Edit();
            return;
        case kCommandNewToken:
            NewToken();
            return;
        case kCommandNewFolder:
            if (!tree.NewFolder(Selected())) ShowErrorMessage(window, kWriteFailedText, nullptr);
            return;
        case kCommandClone:
            Clone();
            return;
        case kCommandRename:
            if (SelectedKind() == kFolderTreeFile || SelectedKind() == kFolderTreeFolder)
                StartLabelEdit(Selected());
            return;
        case kCommandMove:
            Move();
            return;
        case kCommandDelete:
            Delete();
            return;
        case kCommandRefresh:
            tree.Refresh(true);
            UpdateStartKey();
            return;
        case IDOK:
        case IDCANCEL:
            EndDialog(window, id);
            return;
        default:
            return;
    }
}

void IDvPortForwardManagerDialog::OnContextMenu(const NMRGINFO* tapAndHold) {
    POINT point{};
    HTREEITEM item = Selected();
    UINT alignment = TPM_LEFTALIGN | TPM_TOPALIGN;
    if (tapAndHold) {
        point = tapAndHold->ptAction;
        TVHITTESTINFO hit{};
        hit.pt = point;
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
    switch (item ? tree.GetItemKind(item) : kFolderTreeNone) {
        case kFolderTreeFolder:
            AppendEntries(menu, kFolderMenu);
            break;
        case kFolderTreeFile:
            AppendEntries(menu, kTokenMenu);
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

void IDvPortForwardManagerDialog::OnInitMenuPopup(HMENU menu) {
    const int32_t kind = SelectedKind();
    const bool item = kind == kFolderTreeFile || kind == kFolderTreeFolder;
    const bool token = kind == kFolderTreeFile;
    EnableMenuItem(menu, kCommandRename, MF_BYCOMMAND | (item ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kCommandMove, MF_BYCOMMAND | (item ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kCommandDelete, MF_BYCOMMAND | (item ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kCommandEdit, MF_BYCOMMAND | (token ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, kCommandClone, MF_BYCOMMAND | (token ? MF_ENABLED : MF_GRAYED));
}

INT_PTR IDvPortForwardManagerDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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
                    if (header->code == TVN_SELCHANGEDW) UpdateStartKey();
                    break;
            }
            SetWindowLongPtrW(hwnd, DWL_MSGRESULT, result);
            return TRUE;
        }
        default:
            return FALSE;
    }
}
