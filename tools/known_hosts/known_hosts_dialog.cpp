/*
 * Lists the keys of the two known-hosts files, lets the user delete rows and writes both files
 * back. Loading sends each line through ParseKnownHostLine, which makes it a list row or puts it
 * on the kept list; both hold the same data, a marker byte followed by the raw line. Saving
 * rebuilds the files from that data and not from the cells, so a line keeps its exact text. Each
 * row owns its data through the item's lParam, and the LVN_DELETEITEM handler frees it. Deletions
 * change only the list and set `modified`; the files are written when the user saves.
 */
#include "tools/known_hosts/known_hosts_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/file_replace.h"
#include "common/file_utils.h"
#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/message_box.h"
#include "common/kit/wait_cursor.h"
#include "common/kit/window_painting.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tools/known_hosts/known_host_rows.h"

namespace {

constexpr WCHAR kTitle[] = u"SSH Known Hosts";
constexpr WCHAR kCaption[] = u"Pelicanterm/Mobile";
constexpr WCHAR kLoadFailedStart[] =
    u"Loading known host list failed! Please check the known host files in '";
constexpr WCHAR kLoadFailedEnd[] = u"' and try again.";
constexpr WCHAR kSaveFailed[] =
    u"Saving known host list failed! Please make sure you have enough free storage space and proper "
    u"write-permission.";
constexpr const WCHAR* kColumns[] = {u"Address", u"Port", u"Type", u"Fingerprint"};
constexpr int kPortColumn = 1;
// Child, visible, tab stop, border, report view, selection always shown.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;
constexpr int kListId = 100;

// The row's data, still owned by the row: it is valid until the row is deleted. Null when the list
// does not give the item.
IDvByteString* RowData(HWND list, int index) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
    return reinterpret_cast<IDvByteString*>(item.lParam);
}

void SetSubItem(HWND list, int index, int column, const char* text) {
    IDvWideString wide;
    wide.AppendMultiByte(text, int32_t(std::strlen(text)), CP_ACP);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<LPWSTR>(wide.Text());
    SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
}

void AppendText(IDvWideString& out, LPCWSTR text) {
    out.Append(text, lstrlenW(text));
}

// folder + "\" when missing + name.
void FilePath(LPCWSTR folder, LPCWSTR name, IDvWideString& out) {
    out.Assign(folder, -1);
    if (out.length > 0 && out.data[out.length - 1] != u'\\') AppendText(out, u"\\");
    AppendText(out, name);
}

// State carried from line to line while one file is read. `inserting` starts true and turns false
// for the rest of the file once the list refuses a row.
struct FileReading {
    HWND list;
    char marker;
    IDvKnownHostsKeptLines* kept;
    bool inserting = true;
};

// Stores the line in the same form as a row's data, so SaveKnownHosts can treat both alike.
void KeepLine(IDvKnownHostsKeptLines& kept, char marker, const char* line, int32_t length) {
    IDvByteString text;
    text.Assign(&marker, 1);
    text.Append(line, length);
    kept.push_back(std::move(text));
}

int ReadLine(const char* line, int count, int, void* context) {
    auto* reading = static_cast<FileReading*>(context);
    // After a refused row the remaining lines go straight to the kept list. They are not shown,
    // but a later save still writes them.
    if (reading->inserting)
        reading->inserting = ParseKnownHostLine(line, count, reading->marker, reading->list, *reading->kept);
    else
        KeepLine(*reading->kept, reading->marker, line, count);
    return 1;
}

// Reads one file when it exists; false when it exists and cannot be read.
bool ReadFile(HWND list, LPCWSTR folder, LPCWSTR name, char marker, IDvKnownHostsKeptLines& kept) {
    IDvWideString path;
    FilePath(folder, name, path);
    // Runs before the existence check, so that the check sees the file as recovery leaves it.
    RecoverReplacedFile(path.Text());
    const DWORD attributes = GetFileAttributesW(path.Text());
    // A missing file counts as read and empty: a user without known hosts gets an empty list and
    // no error.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    FileReading reading{list, marker, &kept};
    return ForEachFileLine(path.Text(), ReadLine, &reading) != 0;
}

// LVM_SORTITEMS passes the lParam values of two rows, here their data pointers, so every row needs
// its data set before the sort.
int CompareRows(LPARAM first, LPARAM second, LPARAM) {
    return CompareKnownHostRows(*reinterpret_cast<const IDvByteString*>(first),
                                *reinterpret_cast<const IDvByteString*>(second));
}

// Appends the text of a cell as the list holds it, at most MAX_PATH characters; an empty cell adds
// nothing.
void AppendCell(HWND list, int index, int column, IDvWideString& out) {
    WCHAR text[MAX_PATH + 1] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = MAX_PATH + 1;
    const int length =
        int(SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(index), reinterpret_cast<LPARAM>(&item)));
    out.Append(text, length);
}

void SetRowState(HWND list, int index, UINT state, UINT mask) {
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

// Gives false only when the list refuses the row. A line that makes no row, such as a comment or
// an unsupported key type, is kept and counts as handled, so in either case its text is not lost.
bool ParseKnownHostLine(const char* line, int32_t length, char marker, HWND list,
                        IDvKnownHostsKeptLines& kept) {
    IDvKnownHostRow row;
    if (!DescribeKnownHostLine(line, length, marker, row)) {
        KeepLine(kept, marker, line, length);
        return true;
    }
    auto* data = new IDvByteString;
    data->Assign(&marker, 1);
    data->Append(line, length);
    IDvWideString host;
    host.AppendMultiByte(row.host.Text(), row.host.length, CP_ACP);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // Inserting at the top is enough, since LoadKnownHosts sorts the rows once both files are
    // read.
    item.iItem = 0;
    item.pszText = const_cast<LPWSTR>(host.Text());
    item.lParam = reinterpret_cast<LPARAM>(data);
    const int index = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (index < 0) {
        // No row took the pointer, so no LVN_DELETEITEM will come for it and it has to be freed
        // here.
        delete data;
        KeepLine(kept, marker, line, length);
        return false;
    }
    char port[16] = {};
    // The default port leaves the cell empty, and the delete question relies on that to leave the
    // port out.
    if (row.port != 22) std::snprintf(port, sizeof port, "%u", unsigned(row.port));
    SetSubItem(list, index, 1, port);
    SetSubItem(list, index, 2, row.description);
    SetSubItem(list, index, 3, row.fingerprint);
    return true;
}

bool LoadKnownHosts(IDvListView& list, LPCWSTR folder, IDvKnownHostsKeptLines& kept, HWND owner) {
    IDvWaitCursor wait;
    // The second file is not read when the first fails. Rows already inserted stay in the list
    // then, and Open closes the dialog on false.
    const bool loaded = ReadFile(list.window, folder, kSsh1KnownHostsFileName, kKnownHostsSsh1Marker, kept) &&
                        ReadFile(list.window, folder, kSsh2KnownHostsFileName, kKnownHostsSsh2Marker, kept);
    if (!loaded) {
        IDvWideString text(kLoadFailedStart);
        AppendText(text, folder);
        AppendText(text, kLoadFailedEnd);
        IDvMessageBox box;
        box.Show(owner, text.Text(), kCaption, MB_ICONHAND);
        return false;
    }
    // Sorts the rows of both files together, so SSH1 and SSH2 keys of one host end up next to each
    // other.
    SendMessageW(list.window, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&CompareRows));
    list.AutoSizeColumns();
    return true;
}

bool SaveKnownHosts(HWND list, LPCWSTR folder, const IDvKnownHostsKeptLines& kept) {
    IDvWaitCursor wait;
    // Both texts start empty and both are passed on for writing, so a file whose last row was
    // deleted is written empty and does not keep its old lines.
    IDvByteString contents[2];  // known_hosts, known_hosts2
    auto add = [&contents](const IDvByteString& data) {
        if (data.length < 1 ||
            (data.data[0] != kKnownHostsSsh1Marker && data.data[0] != kKnownHostsSsh2Marker))
            return;
        // The marker picks the file and is then left out: data of marker 2 and "host ssh-rsa AAAA"
        // adds just "host ssh-rsa AAAA" and a line end to known_hosts2.
        IDvByteString& file = contents[data.data[0] == kKnownHostsSsh1Marker ? 0 : 1];
        file.Append(data.Text() + 1, data.length - 1);
        file.Append("\r\n", 2);
    };
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (const IDvByteString* data = RowData(list, i)) add(*data);
    // Kept lines follow the rows, in the order they were read. Rows are written in list order, so
    // a saved file is sorted, with its comments at the end.
    for (const IDvByteString& line : kept) add(line);
    IDvWideString ssh1, ssh2;
    FilePath(folder, kSsh1KnownHostsFileName, ssh1);
    FilePath(folder, kSsh2KnownHostsFileName, ssh2);
    // Both files go into a single call with a single result, so a retry after a failure writes
    // both again.
    const IDvReplacedFile files[] = {{ssh1.Text(), contents[0].Text(), contents[0].length},
                                     {ssh2.Text(), contents[1].Text(), contents[1].length}};
    return WriteFilesReplacing(files, 2) != 0;
}

// Gives true only when the user confirmed, which is what the callers use to set `modified`. With
// nothing selected it returns before asking.
bool DeleteSelectedKnownHosts(HWND list, HWND owner) {
    const int selectedCount = int(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
    int index = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (index < 0 || selectedCount < 1) return false;
    IDvWideString question(u"Delete ");
    if (selectedCount == 1) {
        AppendCell(list, index, 0, question);
        IDvWideString port;
        AppendCell(list, index, kPortColumn, port);
        // A row with port 2222 is asked about as "host(2222) / type / fingerprint ?", one with the
        // default port as "host / type / fingerprint ?".
        if (port.length > 0) {
            AppendText(question, u"(");
            question.Append(port.Text(), port.length);
            AppendText(question, u")");
        }
        AppendText(question, u" / ");
        AppendCell(list, index, 2, question);
        AppendText(question, u" / ");
        AppendCell(list, index, 3, question);
        AppendText(question, u" ?");
    } else {
        char text[48];
        std::snprintf(text, sizeof text, "Delete selected %d items?", selectedCount);
        // Clears the "Delete " put in at the start, since this text brings its own.
        question.Assign(nullptr, 0);
        question.AppendMultiByte(text, int32_t(std::strlen(text)), CP_ACP);
    }
    IDvMessageBox box;
    if (box.Show(owner, question.Text(), kCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return false;
    while (index >= 0) {
        SendMessageW(list, LVM_DELETEITEM, WPARAM(index), 0);
        // Deleting a row moves the later ones up by one, and LVM_GETNEXTITEM looks only after the
        // given index. After row 2 is deleted the old row 3 is row 2, so the search starts from 1.
        // For row 0 it starts from -1, the beginning of the list.
        index = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(index - 1), LVNI_SELECTED));
    }
    // Selects the row that has the focus after the deletion, so the Delete key has a target again
    // and the user can go on from there.
    const int focused = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
    if (focused >= 0) SetRowState(list, focused, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    return true;
}

INT_PTR IDvKnownHostsDialog::Run(HWND owner, LPCWSTR sshFolder) {
    folder = sshFolder;
    modified = false;
    activateInfo.cbSize = sizeof(SHACTIVATEINFO);
    return RunDialogTemplate(owner, &IDvDialog::DialogProc,
                             reinterpret_cast<LPARAM>(static_cast<IDvDialog*>(this)), kDialogFace,
                             kSettingsDialogPoints, kFullScreenDialogStyle);
}

void IDvKnownHostsDialog::Open(HWND hwnd) {
    window = hwnd;
    if (!InitFullScreenDialog(hwnd, IDR_KNOWN_HOSTS_BAR, &menuBar)) return;
    const INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    if (!list.Create(hwnd, WC_LISTVIEW, kListStyle, {}, kListId)) {
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    SendMessageW(list.window, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (int column = 0; column < int(std::size(kColumns)); ++column) {
        LVCOLUMNW info{};
        info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        info.pszText = const_cast<LPWSTR>(kColumns[column]);
        info.iSubItem = column;
        SendMessageW(list.window, LVM_INSERTCOLUMNW, WPARAM(column), reinterpret_cast<LPARAM>(&info));
    }
    list.HandleEnterKey();
    if (!LoadKnownHosts(list, folder, kept, hwnd)) {
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    // Posted, not sent, so the first layout runs after WM_INITDIALOG is done. The zero lParam is
    // what OnMessage takes as the mark of that first layout.
    PostMessageW(hwnd, WM_SIZE, 0, 0);
}

// Places the list under the header at every size change. Only the first call selects the top row
// and sets the focus, so a later resize leaves the user's selection alone.
void IDvKnownHostsDialog::Layout(bool first) {
    PlaceBelowHeader(list.window, window, MeasureDialogHeader(window, kTitle, false));
    if (!first) return;
    if (SendMessageW(list.window, LVM_GETITEMCOUNT, 0, 0) > 0)
        SetRowState(list.window, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    SetFocus(list.window);
    UpdateDeleteKey();
}

void IDvKnownHostsDialog::UpdateDeleteKey() {
    // Selection changes can be reported when there is no menu bar, and then there is no key to
    // update.
    if (!menuBar) return;
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_STATE;
    // Writes the key's whole state: 0 takes the enabled flag away and so greys it out.
    info.fsState = SendMessageW(list.window, LVM_GETSELECTEDCOUNT, 0, 0) > 0 ? TBSTATE_ENABLED : 0;
    SendMessageW(menuBar, TB_SETBUTTONINFO, IDM_KNOWN_HOSTS_DELETE, reinterpret_cast<LPARAM>(&info));
}

void IDvKnownHostsDialog::Save() {
    // Without changes the loop is skipped and the dialog ends with IDOK, the files untouched.
    // After a failed write, Retry runs the condition, and with it the save, again; any other
    // answer ends with IDCANCEL.
    while (modified && !SaveKnownHosts(list.window, folder, kept)) {
        IDvMessageBox box;
        if (box.Show(window, kSaveFailed, kCaption, MB_RETRYCANCEL | MB_ICONHAND) != IDRETRY) {
            EndDialog(window, IDCANCEL);
            return;
        }
    }
    EndDialog(window, IDOK);
}

INT_PTR IDvKnownHostsDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A parent gets WM_DESTROY before its children are destroyed, so the list still exists here
    // and can report each row through LVN_DELETEITEM.
    if (message == WM_DESTROY && list.window) {
        // The rows' data goes with them: the list itself frees nothing when it is destroyed.
        SendMessageW(list.window, LVM_DELETEALLITEMS, 0, 0);
    }
    INT_PTR handled = FALSE;
    // The shared full-screen handling goes first, and a message it takes does not reach the switch
    // below.
    if (HandleFullScreenMessage(hwnd, message, wParam, lParam, &activateInfo, list, menuBar, &handled))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            // FALSE tells the dialog manager not to set the default focus; Layout gives it to the
            // list.
            return FALSE;
        case WM_SIZE:
            if (list.window) Layout(LOWORD(lParam) == 0 && HIWORD(lParam) == 0);
            return TRUE;
        case WM_PAINT:
            PaintDialogHeader(hwnd, kTitle, false);
            return TRUE;
        case WM_SETFOCUS:
            if (list.window) SetFocus(list.window);
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Notifications from other controls, such as the menu bar, are left alone, because the
            // casts below hold only for the list.
            if (!header || header->hwndFrom != list.window) return FALSE;
            if (header->code == NM_RETURN || header->code == GN_CONTEXTMENU) {
                if (DeleteSelectedKnownHosts(list.window, hwnd)) modified = true;
                UpdateDeleteKey();
            } else if (header->code == LVN_ITEMCHANGED) {
                UpdateDeleteKey();
            } else if (header->code == LVN_DELETEITEM) {
                // The one place that frees the data of an inserted row, for single deletions and
                // for the clearing at WM_DESTROY alike. Code that removes a row must not free it
                // as well.
                delete reinterpret_cast<IDvByteString*>(reinterpret_cast<const NMLISTVIEW*>(lParam)->lParam);
            }
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDM_KNOWN_HOSTS_DELETE:
                    if (DeleteSelectedKnownHosts(list.window, hwnd)) modified = true;
                    UpdateDeleteKey();
                    return TRUE;
                case IDM_KNOWN_HOSTS_SAVE:
                // IDOK takes the same way as the Save key, so confirming the dialog also writes
                // the changes.
                case IDOK:
                    Save();
                    return TRUE;
                case IDCANCEL:
                    // Leaves without saving or asking: deletions made in the list are dropped and
                    // the files stay as they were.
                    EndDialog(hwnd, IDCANCEL);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}
