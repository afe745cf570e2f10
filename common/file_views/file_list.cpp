// The file list: its control, listing a folder, walking folders and shortcuts, and check marks.
#include "common/file_views/file_list.h"

#include <algorithm>

#include "common/file_utils.h"
#include "common/kit/wait_cursor.h"
#include "common/kit/window_shell.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/shell.h"
#include "platform/text.h"

namespace {

// Lists one folder into rows, opens folders and shortcuts, and keeps the check marks. Each move to
// another folder sets `folder` and then calls Refresh, which empties `items`, has LoadItems fill
// and sort it, gives the control the new count and tells the parent. The control holds no row
// data, so `items` and the control's count have to change together. Check marks are bits in the
// rows with `checkedCount` as their running total, and Refresh resets it because the new rows
// start unchecked.
constexpr DWORD kFileListStyle = 0x50815C09;
constexpr int kShortcutSuffixLength = 4;  // ".lnk"

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// High 1 and low 5 give 4294967301.
uint64_t FileTimeValue(const FILETIME& time) {
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The name must be longer than the suffix, so a file called just ".lnk" does not count. For
// "a.LNK" the comparison starts at offset 1 and ignores case.
bool IsShortcutName(LPCWSTR name) {
    const int length = lstrlenW(name);
    return length > kShortcutSuffixLength && lstrcmpiW(name + length - kShortcutSuffixLength, u".lnk") == 0;
}

}  // namespace

// In `sizeMargin` the multiplication comes first, since 4 / 10 alone would be 0 in integers: a 16
// pixel icon gives 64 / 10 = 6.
IDvFileList::IDvFileList()
    : iconWidth(GetSystemMetrics(SM_CXSMICON)),
      checkAreaWidth(GetSystemMetrics(SM_CXSMICON)),
      smallMargin(GetSystemMetrics(SM_CXBORDER)),
      textMargin(2 * GetSystemMetrics(SM_CXBORDER)),
      sizeMargin(GetSystemMetrics(SM_CXSMICON) * 4 / 10) {}

// Gives the window its former procedure back and clears the object pointer, so later messages
// cannot reach this object. After WM_DESTROY `previousProc` is null already and this part is
// skipped.
HWND IDvFileList::Detach() {
    if (window && previousProc && IsWindow(window)) {
        SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
        SetWindowLongPtrW(window, GWL_USERDATA, 0);
    }
    previousProc = nullptr;
    return IDvWindow::Detach();
}

IDvFileList::~IDvFileList() {
    // Detach runs before DestroyWindow, so the messages of the destruction go to the control's own
    // procedure and not to an object that is being torn down.
    if (window && IsWindow(window)) DestroyWindow(Detach());
    FreeBackBuffer();
}

void IDvFileList::FreeBackBuffer() {
    if (backDC) {
        // A bitmap cannot be deleted while it is selected into a DC, so the former one goes back
        // in first.
        SelectObject(backDC, backPrevious);
        DeleteDC(backDC);
    }
    if (backBitmap) DeleteObject(backBitmap);
    backDC = nullptr;
    backBitmap = nullptr;
    backPrevious = nullptr;
    backWidth = backHeight = 0;
}

BOOL IDvFileList::Create(HWND parent, const RECT& rect, int) {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    DWORD style = kFileListStyle;
    // The option is read only here, so it has to be set before Create for the control's own
    // selection mode to match it.
    if (!(options & kFileListMultipleSelection)) style |= LVS_SINGLESEL;
    IDvPlacement placement{int(rect.left), int(rect.top), int(rect.right - rect.left),
                           int(rect.bottom - rect.top)};
    if (!IDvWindow::Create(parent, WC_LISTVIEW, style, placement, kFileListId)) return FALSE;
    SetUpImageList();
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = placement.width;
    SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    // The object pointer must be stored before ListProc is installed, because ListProc looks it up
    // for each message it gets.
    SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&IDvFileList::ListProc)));
    FitColumn();
    return TRUE;
}

void IDvFileList::SetUpImageList() {
    WCHAR program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    SHFILEINFO info{};
    // The handle returned is the system's shared image list, whichever file is asked about.
    // DrawItem draws the icons from it, and it must not be destroyed here.
    systemImageList = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfo(program, 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    // An empty list of the icon size gives the rows their height.
    HIMAGELIST rows =
        ImageList_Create(GetSystemMetrics(SM_CXSMICON),
                         GetSystemMetrics(SM_CYSMICON) + GetSystemMetrics(SM_CYBORDER), ILC_COLOR, 0, 1);
    if (!rows) {
        // In this fallback the control gets the system's list itself. The style keeps it from
        // destroying that list along with the window.
        SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | LVS_SHAREIMAGELISTS);
        rows = systemImageList;
    }
    SendMessageW(window, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rows));
}

// The range check lets callers pass on the -1 of a failed hit test or focus query and get null.
IDvFileListItem* IDvFileList::Item(int index) const {
    return index >= 0 && index < items.count ? items.items[index] : nullptr;
}

int IDvFileList::FocusedIndex() const {
    return int(SendMessageW(window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
}

void IDvFileList::JoinPath(LPCWSTR name, IDvWideString& out) const {
    out.Assign(folder.Text(), folder.length);
    // "\docs" and "a" give "\docs\a", while "\" and "a" give "\a". An empty folder is treated like
    // the top and also gives "\a".
    if (out.length == 0 || out.Text()[out.length - 1] != separator) out.Append(&separator, 1);
    out.Append(name, lstrlenW(name));
}

bool IDvFileList::IsFolder(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so a missing path
    // would pass as a folder without the first test.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// False has two forms: `out` is empty when the row is no shortcut or cannot be resolved, and holds
// the target when that is not a folder at the moment. OpenItem puts this text into its failure
// notice.
bool IDvFileList::ResolveLink(const IDvFileListItem* item, IDvWideString& out) {
    out.Assign(u"", 0);
    if (!item || !item->IsShortcut()) return false;
    IDvWideString path;
    JoinPath(item->name, path);
    WCHAR target[kShortcutPathUnits] = {};
    // The buffer carries the shortcut's own path in and the target out.
    lstrcpynW(target, path.Text(), kShortcutPathUnits);
    if (!GetShortcutTarget(target)) return false;
    out.Assign(target, -1);
    return IsFolder(target);
}

int IDvFileList::GetIconIndex(LPCWSTR path, BYTE kind, bool attributesOnly) const {
    SHFILEINFO info{};
    // The real file is asked first. If that fails, or `attributesOnly` is set, the icon is chosen
    // from the name and the attributes alone, without touching the file.
    if (!attributesOnly && SHGetFileInfo(path, 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
        return info.iIcon;
    const DWORD attributes =
        (kind & ~kFileItemShortcut) == kFileItemFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    SHGetFileInfo(path, attributes, &info, sizeof(info),
                  SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    return info.iIcon;
}

// Appends to `items` without clearing it, so the caller must have emptied it, as Refresh does. A
// folder that cannot be searched gives 0 rows.
int32_t IDvFileList::LoadItems() {
    IDvWideString pattern;
    JoinPath(u"*.*", pattern);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.Text(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    IDvWideString path, display;
    do {
        found.cFileName[MAX_PATH - 1] = 0;
        LPCWSTR name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || lstrcmpW(name, u".") == 0 ||
            lstrcmpW(name, u"..") == 0)
            continue;
        BYTE kind = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kFileItemFolder : kFileItemFile;
        JoinPath(name, path);
        bool hasDisplay = false;
        if (kind == kFileItemFile && IsShortcutName(name)) {
            SHFILEINFO info{};
            SHGetFileInfo(path.Text(), 0, &info, sizeof(info), SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES);
            WCHAR target[kShortcutPathUnits] = {};
            lstrcpynW(target, path.Text(), kShortcutPathUnits);
            if (GetShortcutTarget(target)) {
                display.Assign(info.szDisplayName[0] ? info.szDisplayName : name, -1);
                display.Append(u" -> ", 4);
                display.Append(target, lstrlenW(target));
                hasDisplay = true;
                // A shortcut to a folder becomes a folder row, so it sorts among the folders. If
                // the target is out of reach now, it stays a file row.
                if (IsFolder(target)) kind = kFileItemFolder;
            }
            // The bit is added after the kind is settled, because the assignment above would wipe
            // it out. A shortcut to a folder ends up as 0x82.
            if (info.dwAttributes & SFGAO_LINK) kind |= kFileItemShortcut;
        }
        const uint64_t size = (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        IDvFileListItem* item =
            NewFileListItem(name, hasDisplay ? display.Text() : nullptr, size, kind,
                            GetIconIndex(path.Text(), kind, false), FileTimeValue(found.ftLastWriteTime));
        // A row that cannot be kept is left out.
        if (item && items.Add(item) < 0) delete item;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(items.items, items.items + items.count, [](const IDvFileListItem* a, const IDvFileListItem* b) {
        return CompareFileListItems(a, b) < 0;
    });
    return items.count;
}

// The path is tested before anything changes, so on failure the current folder and its rows stay
// as they are.
BOOL IDvFileList::SetFolder(LPCWSTR path) {
    if (!path || !IsFolder(path)) return FALSE;
    folder.Assign(path, -1);
    Refresh(nullptr);
    return TRUE;
}

void IDvFileList::Notify(UINT code) {
    NMHDR header{window, UINT_PTR(kFileListId), code};
    HWND parent = GetParent(window);
    // SendMessageW returns only after the parent has handled the code, so the header can live on
    // the stack.
    if (parent) SendMessageW(parent, WM_NOTIFY, kFileListId, reinterpret_cast<LPARAM>(&header));
}

void IDvFileList::SelectOnly(int index) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Index -1 addresses all rows, and the zero state under this mask takes selection and focus
    // from each. Only then is the one row set.
    SendMessageW(window, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(window, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&state));
    SendMessageW(window, LVM_ENSUREVISIBLE, WPARAM(index), FALSE);
}

void IDvFileList::Refresh(LPCWSTR selectName) {
    IDvWaitCursor wait;
    // The way back lasts only until the next refresh. Callers that need it afterwards must copy it
    // before the call or set it after.
    backFolder.Assign(u"", 0);
    backSelection.Assign(u"", 0);
    items.Clear();
    // The control is set to no rows while `items` is refilled and gets the count only when the
    // rows are ready for drawing.
    SendMessageW(window, LVM_SETITEMCOUNT, 0, 0);
    const int32_t count = LoadItems();
    SendMessageW(window, LVM_SETITEMCOUNT, WPARAM(count), 0);
    // The new row count can bring or remove the scroll bar and so change the width the column has
    // to fill.
    FitColumn();
    checkedCount = 0;
    // -1 forces the notice, even if nothing was checked before.
    NotifyCheckChange(-1);
    if (items.count > 0) {
        // The first row is selected when no name is given or none matches.
        int selected = 0;
        for (int32_t i = 0; selectName && i < items.count; ++i) {
            if (lstrcmpiW(items.items[i]->name, selectName) == 0) {
                selected = i;
                break;
            }
        }
        SelectOnly(selected);
    }
    Notify(FLN_FOLDER_CHANGED);
}

BOOL IDvFileList::OpenItem(int index) {
    IDvFileListItem* item = Item(index);
    if (!item) return FALSE;
    if (item->IsShortcut()) {
        // Both texts are copied because Refresh deletes the row and `folder` is overwritten before
        // RememberBack needs them.
        const IDvWideString shortcutFolder(folder.Text());
        const IDvWideString shortcutName(item->name);
        IDvWideString target;
        if (ResolveLink(item, target)) {
            folder.Assign(target.Text(), target.length);
            Refresh(nullptr);
            // This must follow Refresh, which empties the back position.
            RememberBack(shortcutFolder.Text(), shortcutName.Text());
            return TRUE;
        }
        // The row was a folder when it was listed, but its target cannot be opened now, so the
        // parent is told. A shortcut to a file just returns FALSE.
        if (item->IsFolder()) {
            IDvFileListFailure failure{};
            failure.hdr = NMHDR{window, UINT_PTR(kFileListId), FLN_FOLDER_FAILED};
            lstrcpynW(failure.path, target.Text(), MAX_PATH);
            HWND parent = GetParent(window);
            if (parent) SendMessageW(parent, WM_NOTIFY, kFileListId, reinterpret_cast<LPARAM>(&failure));
        }
        return FALSE;
    }
    if (!item->IsFolder()) return FALSE;
    IDvWideString path;
    JoinPath(item->name, path);
    folder.Assign(path.Text(), path.length);
    Refresh(nullptr);
    return TRUE;
}

BOOL IDvFileList::GoUp() {
    LPCWSTR text = folder.Text();
    int32_t end = folder.length;
    while (end > 0 && text[end - 1] == separator) --end;
    // In "\docs\work\" `end` becomes 10 without the last separator and `cut` becomes 6, where
    // "work" starts; the parent is "\docs". From "\docs" `cut` is 1 and the parent is "\". From
    // "\" both are 0 and there is no way up.
    int32_t cut = end;
    while (cut > 0 && text[cut - 1] != separator) --cut;
    if (cut == 0 || cut == end) {
        // At the top: no separator with a name after it.
        MessageBeep(MB_ICONEXCLAMATION);
        return FALSE;
    }
    IDvWideString leftName;
    leftName.Assign(text + cut, end - cut);
    // The parent keeps its separator only when it is the top itself.
    int32_t parentLength = cut - 1;
    while (parentLength > 0 && text[parentLength - 1] == separator) --parentLength;
    IDvWideString parent;
    parent.Assign(text, parentLength == 0 ? 1 : parentLength);
    folder.Assign(parent.Text(), parent.length);
    // The folder just left is selected in its parent, so the user keeps their place.
    Refresh(leftName.Text());
    return TRUE;
}

void IDvFileList::GoBack() {
    if (backFolder.length > 0 && backSelection.length > 0 && IsFolder(backFolder.Text())) {
        // Refresh clears `backSelection` before it searches for the name, so it needs a copy. With
        // the back position gone, the next GoBack goes up a level.
        const IDvWideString selection(backSelection.Text());
        folder.Assign(backFolder.Text(), backFolder.length);
        Refresh(selection.Text());
        return;
    }
    GoUp();
}

void IDvFileList::RememberBack(LPCWSTR backTo, LPCWSTR selection) {
    // Both parts are kept or neither, since GoBack needs the folder and the row together.
    if (backTo && backTo[0] && selection && selection[0]) {
        backFolder.Assign(backTo, -1);
        backSelection.Assign(selection, -1);
    } else {
        backFolder.Assign(u"", 0);
        backSelection.Assign(u"", 0);
    }
}

void IDvFileList::RedrawRows(int first, int last) {
    SendMessageW(window, LVM_REDRAWITEMS, WPARAM(first), LPARAM(last));
}

void IDvFileList::ToggleCheck(int index) {
    IDvFileListItem* item = Item(index);
    if (!item) return;
    const int32_t previous = checkedCount;
    item->check ^= kFileItemChecked;
    const bool checked = item->IsChecked();
    checkedCount += checked ? 1 : -1;
    const bool selected = SendMessageW(window, LVM_GETITEMSTATE, WPARAM(index), LVIS_SELECTED) != 0;
    // If the row belongs to the selection, the other selected rows take its new state instead of
    // each flipping. With A checked and B not, toggling B leaves both checked and the count goes
    // from 1 to 2.
    if ((options & kFileListMultipleSelection) && selected) {
        for (int i = int(SendMessageW(window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); i >= 0;
             i = int(SendMessageW(window, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) {
            IDvFileListItem* other = Item(i);
            if (!other || i == index || other->IsChecked() == checked) continue;
            other->check ^= kFileItemChecked;
            checkedCount += checked ? 1 : -1;
            RedrawRows(i, i);
        }
        RedrawRows(index, index);
        NotifyCheckChange(previous);
        return;
    }
    if (!(options & kFileListMultipleSelection) && checked) {
        // With single selection a new check replaces the old one. UncheckAll recounts, redraws and
        // notifies, so nothing is left to do here.
        UncheckAll(index);
        return;
    }
    RedrawRows(index, index);
    NotifyCheckChange(previous);
}

void IDvFileList::CheckAll() {
    for (int32_t i = 0; i < items.count; ++i) items.items[i]->check |= kFileItemChecked;
    checkedCount = items.count;
    InvalidateRect(window, nullptr, FALSE);
    Notify(FLN_CHECK_CHANGED);
}

// The row `keep` retains whatever mark it has; an index outside the list, such as -1, clears them
// all.
void IDvFileList::UncheckAll(int keep) {
    for (int32_t i = 0; i < items.count; ++i) {
        if (i != keep) items.items[i]->check &= BYTE(~kFileItemChecked);
    }
    checkedCount = Item(keep) && Item(keep)->IsChecked() ? 1 : 0;
    InvalidateRect(window, nullptr, FALSE);
    Notify(FLN_CHECK_CHANGED);
}

void IDvFileList::NotifyCheckChange(int32_t previousCount) {
    // The parent hears only of changes between none and some: 0 to 3 and 1 to 0 notify, 3 to 2
    // does not. A negative previous count always notifies.
    if (previousCount < 0 || (previousCount == 0) != (checkedCount == 0)) Notify(FLN_CHECK_CHANGED);
}

bool IDvFileList::IsSelectedFolder() const {
    // One row must have both focus and selection; other selected rows are not considered.
    const int index = int(SendMessageW(window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED | LVNI_SELECTED));
    const IDvFileListItem* item = Item(index);
    return item && item->IsFolder();
}

void IDvFileList::FitColumn() {
    RECT client{};
    GetClientRect(window, &client);
    SendMessageW(window, LVM_SETCOLUMNWIDTH, 0, LPARAM(client.right));
    const int selected = int(SendMessageW(window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (selected >= 0) SendMessageW(window, LVM_ENSUREVISIBLE, WPARAM(selected), FALSE);
}
