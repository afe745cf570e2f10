/*
 * Shows the files of one folder with one extension as a single-column list, and lets the user
 * create, edit, clone, rename and delete them. Run stores the folder and extension in the list,
 * and WM_INITDIALOG leads to Open, which builds and fills it. Bar commands and context menu
 * choices meet in OnCommand; for New and Edit it calls OnNew and OnEdit, where a derived manager
 * passes its editor to NewWith or EditWith. Rows show names without the extension, so EditWith
 * rebuilds the full path from folder, name and extension.
 */
#include "tools/maps/settings_file_manager.h"

#include "common/file_utils.h"
#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/window_error_message.h"
#include "common/kit/window_painting.h"
#include "platform/gdi.h"
#include "platform/list_view.h"
#include "platform/text.h"

namespace {

constexpr UINT kManagerMenuBar = 1009;
constexpr int kListId = 101;
constexpr WORD kCommandNew = 1280;
constexpr WORD kCommandClone = 1281;
constexpr WORD kCommandEdit = 1282;
constexpr WORD kCommandRename = 1283;
constexpr WORD kCommandDelete = 1285;
constexpr WORD kCommandRefresh = 1320;
constexpr UINT kReadFailedText = 2321;
// LVS_SINGLESEL lets Selected speak of one row, and LVS_EDITLABELS is what makes LVM_EDITLABELW
// and so renaming work.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                             LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER | LVS_EDITLABELS;

struct MenuEntry {
    WORD command;  // 0: a separator
    LPCWSTR text;
};
constexpr MenuEntry kRowMenu[] = {
    {kCommandEdit, u"Edit"}, {kCommandRename, u"Rename"}, {kCommandDelete, u"Delete"}, {0, nullptr},
    {kCommandClone, u"Clone"},
};
constexpr MenuEntry kEmptyMenu[] = {{kCommandRefresh, u"Refresh"}};
// Commands that need a selected row.
constexpr WORD kRowCommands[] = {kCommandEdit, kCommandRename, kCommandDelete, kCommandClone};

// The caller owns the returned menu and destroys it; null when it could not be created.
template <size_t N>
HMENU BuildMenu(const MenuEntry (&entries)[N]) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    for (const MenuEntry& entry : entries)
        AppendMenuW(menu, entry.command ? MF_STRING : MF_SEPARATOR, entry.command, entry.text);
    return menu;
}

}  // namespace

INT_PTR IDvSettingsFileManager::Run(HWND owner, LPCWSTR captionText, LPCWSTR folder, LPCWSTR extension) {
    caption.Assign(captionText, -1);
    list.folder.Assign(folder, -1);
    list.extension.Assign(extension, -1);
    IDvWideString create(folder);
    if (create.length > 0) CreateFolderPath(create.data);
    // Converted to IDvDialog* before it becomes an LPARAM, because an integer carries no type: the
    // receiver must cast back to exactly the pointer type that went in.
    return RunDialogTemplate(owner, &IDvDialog::DialogProc, reinterpret_cast<LPARAM>(static_cast<IDvDialog*>(this)),
                             kDialogFace, kSettingsDialogPoints, kFullScreenDialogStyle);
}

void IDvSettingsFileManager::Open(HWND hwnd) {
    window = hwnd;
    if (!InitFullScreenDialog(hwnd, kManagerMenuBar, &menuBar)) return;
    list.window = CreateWindowExW(0, WC_LISTVIEW, u"", kListStyle, 0, 0, 0, 0, hwnd,
                                  reinterpret_cast<HMENU>(uintptr_t(kListId)), nullptr, nullptr);
    if (!list.window) {
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    SendMessageW(list.window, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Report view shows rows only in columns, so one is needed even though its header is hidden.
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    SendMessageW(list.window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    list.HandleEnterKey();
    list.Fill();
    // The list was created with no size. The posted message lays it out once the dialog's set-up
    // has returned to the message loop.
    PostMessageW(hwnd, WM_SIZE, 0, 0);
    SetFocus(list.window);
}

void IDvSettingsFileManager::Layout() {
    RECT client{};
    GetClientRect(window, &client);
    // The list takes the whole client area below the painted caption.
    const int top = MeasureDialogHeader(window, caption.Text(), false);
    list.Resize(RECT{0, top, client.right, client.bottom});
}

// The search starts before the first row (-1); the result is -1 when nothing is selected.
int IDvSettingsFileManager::Selected() {
    return int(SendMessageW(list.window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

// Item index -1 addresses all rows: with the mask set and the state zero, this first message
// clears focus and selection everywhere. A negative index therefore just clears the selection.
void IDvSettingsFileManager::SelectOnly(int index) {
    LVITEMW state{};
    state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageW(list.window, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
    if (index < 0) return;
    state.state = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageW(list.window, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&state));
    SendMessageW(list.window, LVM_ENSUREVISIBLE, WPARAM(index), FALSE);
}

void IDvSettingsFileManager::StartLabelEdit(int index) {
    if (index < 0) return;
    // The list view must have the focus before it accepts LVM_EDITLABELW.
    SetFocus(list.window);
    SendMessageW(list.window, LVM_EDITLABELW, WPARAM(index), 0);
}

// The editor gets an empty document and an empty path, and on success path names the saved file.
// The new row then goes straight into label editing, so the user can replace the generated name.
void IDvSettingsFileManager::NewWith(EditorEntry edit) {
    IDvXmlDocument document;
    IDvWideString path;
    if (!edit(window, document, path, list.folder.Text())) return;
    // The saved file's name without folder and extension.
    LPCWSTR name = path.Text();
    for (LPCWSTR c = name; *c; ++c)
        if (*c == u'\\') name = c + 1;
    IDvWideString shown;
    // For a path ending in "\New (2).inx", name is "New (2).inx" and stem is 7, so the row shows
    // "New (2)". When the extension does not match, the whole name is shown.
    const int32_t stem = MatchExtension(name, list.extension.Text());
    shown.Assign(name, stem >= 0 ? stem : -1);
    const int row =
        list.InsertName(int(SendMessageW(list.window, LVM_GETITEMCOUNT, 0, 0)), shown.Text());
    // Uses the row InsertName returned, not the requested position. If it is negative, this clears
    // the selection and no label edit starts.
    SelectOnly(row);
    StartLabelEdit(row);
}

void IDvSettingsFileManager::EditWith(EditorEntry edit) {
    const int index = Selected();
    IDvWideString name;
    if (index < 0 || list.GetItemText(index, name) <= 0) return;
    IDvWideString path(list.folder.Text());
    path.EnsureTrailingChar(u'\\');
    path.Append(name.Text(), name.length);
    path.Append(list.extension.Text(), list.extension.length);
    IDvXmlDocument document;
    if (!document.Load(path.Text())) {
        ShowErrorMessage(window, kReadFailedText, path.Text());
        return;
    }
    // The result is not needed: the path is already filled, so a save goes to the same file and
    // the row keeps its name.
    edit(window, document, path, list.folder.Text());
    SetFocus(list.window);
}

void IDvSettingsFileManager::Clone() {
    const int index = Selected();
    if (index < 0 || !list.CloneItem(index)) return;
    // Asks for the selection again instead of using index, so the edit opens on the row that is
    // selected after the clone.
    StartLabelEdit(Selected());
}

void IDvSettingsFileManager::Delete() {
    const int index = Selected();
    IDvWideString name;
    if (index < 0 || list.GetItemText(index, name) <= 0) return;
    // Asked only once a row with a name is known, so Delete without a selection does nothing.
    if (!ConfirmDelete(window, name.Text())) return;
    list.DeleteItem(index);
}

// A null text means the user cancelled the edit. The result goes back to the list view: true lets
// it keep the new label, false makes it restore the old one, so a failed rename does not leave a
// wrong name on screen.
bool IDvSettingsFileManager::OnEndLabelEdit(const NMLVDISPINFOW* info) {
    if (!info || !info->item.pszText) return false;
    return list.RenameItem(info->item.iItem, info->item.pszText) != 0;
}

void IDvSettingsFileManager::OnCommand(WORD id) {
    switch (id) {
        case kCommandNew:
            OnNew();
            break;
        case kCommandEdit:
            OnEdit();
            break;
        case kCommandClone:
            Clone();
            break;
        case kCommandRename:
            StartLabelEdit(Selected());
            break;
        case kCommandDelete:
            Delete();
            break;
        case kCommandRefresh:
            list.Fill();
            break;
        case IDOK:
        case IDCANCEL:
            EndDialog(window, id);
            break;
        default:
            break;
    }
}

// tapAndHold is null when the Enter key opened the menu. A negative index means no row to act on,
// and then Refresh is the only choice.
void IDvSettingsFileManager::OnContextMenu(const NMRGINFO* tapAndHold) {
    POINT point{};
    UINT alignment = 0;
    const int index = list.GetContextMenuPoint(&point, &alignment, tapAndHold);
    HMENU menu = index >= 0 ? BuildMenu(kRowMenu) : BuildMenu(kEmptyMenu);
    if (!menu) return;
    // With TPM_RETURNCMD the choice is returned instead of sent as WM_COMMAND, so it runs after
    // the menu is destroyed; 0 means the menu was dismissed.
    const UINT command =
        UINT(TrackPopupMenuEx(menu, alignment | TPM_RETURNCMD, point.x, point.y, window, nullptr));
    DestroyMenu(menu);
    if (command) OnCommand(WORD(command));
}

void IDvSettingsFileManager::OnInitMenuPopup(HMENU menu) {
    const UINT state = Selected() < 0 ? MF_GRAYED : MF_ENABLED;
    // Runs for any popup about to open; ids that a menu does not contain are ignored by
    // EnableMenuItem.
    for (WORD command : kRowCommands) EnableMenuItem(menu, command, MF_BYCOMMAND | state);
}

INT_PTR IDvSettingsFileManager::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
    // The shared full-screen handling goes first, and a message it takes does not reach the switch
    // below.
    if (HandleFullScreenMessage(hwnd, message, wParam, lParam, &activateInfo, list, menuBar, &handled))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            // FALSE keeps the focus Open gave to the list; TRUE would let the dialog manager set
            // its default focus.
            return FALSE;
        case WM_SIZE:
            // A size message can arrive before Open has created the list.
            if (list.window) Layout();
            return TRUE;
        case WM_PAINT:
            PaintDialogHeader(hwnd, caption.Text(), false);
            return TRUE;
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || header->hwndFrom != list.window) return FALSE;
            LRESULT result = 0;
            switch (header->code) {
                case GN_CONTEXTMENU:
                    OnContextMenu(reinterpret_cast<const NMRGINFO*>(lParam));
                    break;
                case NM_RETURN:
                    OnContextMenu(nullptr);
                    break;
                case LVN_ENDLABELEDITW:
                    result = OnEndLabelEdit(reinterpret_cast<const NMLVDISPINFOW*>(lParam));
                    break;
                default:
                    return FALSE;
            }
            // A dialog procedure cannot return a notification's result directly: it is stored in
            // DWL_MSGRESULT and TRUE says it is there. This is how the answer to a label edit
            // reaches the list view.
            SetWindowLongPtrW(hwnd, DWL_MSGRESULT, result);
            return TRUE;
        }
        default:
            return FALSE;
    }
}
