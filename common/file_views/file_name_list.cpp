// The settings-file list: one folder's files of one extension, and their copy, rename and delete.
#include "common/file_utils.h"
#include "common/file_views/list_view.h"
#include "common/file_views/shell_file_operation.h"
#include "common/kit/wait_cursor.h"
#include "platform/files.h"
#include "platform/text.h"

// Turns a row's label into a file path: the folder "\Data", the label "work" and the extension
// ".txt" give "\Data\work.txt". The folder gets a backslash only if it lacks one, so the root "\"
// is not doubled.
void IDvFileNameList::FilePath(LPCWSTR name, IDvWideString& out) const {
    out.Assign(folder.Text(), folder.length);
    out.EnsureTrailingChar(u'\\');
    out.Append(name, lstrlenW(name));
    out.Append(extension.Text(), extension.length);
}

// Returns the index at which the control put the row, or -1 on failure. The const_cast serves the
// shared structure; an insert only reads the text.
int IDvFileNameList::InsertName(int index, LPCWSTR name) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<LPWSTR>(name);
    return int(SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void IDvFileNameList::Fill() {
    IDvWaitCursor wait;
    SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    IDvWideString pattern(folder.Text());
    pattern.EnsureTrailingChar(u'\\');
    pattern.Append(u"*", 1);
    // With the extension ".txt" the pattern ends in "*.txt"; without an extension it takes every
    // file.
    if (extension.length > 0)
        pattern.Append(extension.Text(), extension.length);
    else
        pattern.Append(u".*", 2);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.Text(), &found);
    int count = 0;
    if (search != INVALID_HANDLE_VALUE) {
        IDvWideString name;
        do {
            // In a do-while loop, continue jumps to the condition, so the next file is still
            // fetched.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            found.cFileName[MAX_PATH - 1] = 0;
            const int32_t stem =
                extension.length > 0 ? MatchExtension(found.cFileName, extension.Text()) : -1;
            // The stem cuts the extension off the label; -1 takes the name up to its terminator.
            name.Assign(found.cFileName, stem >= 0 ? stem : -1);
            // The count moves on only after a successful insert, so the rows stay without gaps.
            if (InsertName(count, name.Text()) >= 0) ++count;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // The first row is selected so that the commands have a target at once. An empty folder leaves
    // nothing selected.
    if (count > 0) {
        LVITEMW state{};
        state.state = state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
        SendMessageW(window, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    }
}

// Copies the file first and adds the row only afterwards, so a failed copy leaves the list as it
// was. The new row goes directly below its source and becomes the selected one; if just the row
// cannot be added, the result is still TRUE because the file exists.
BOOL IDvFileNameList::CloneItem(int index) {
    IDvWideString name, from;
    if (GetItemText(index, name) <= 0) return FALSE;
    FilePath(name.Text(), from);
    WCHAR unique[MAX_PATH] = {};
    // The name is made unique in place, so it needs a writable buffer; lstrcpynW cuts it to
    // MAX_PATH - 1 characters.
    lstrcpynW(unique, name.Text(), MAX_PATH);
    if (!MakeUniqueFileName(unique, extension.length > 0 ? extension.Text() : nullptr, folder.Text()))
        return FALSE;
    IDvWideString to;
    FilePath(unique, to);
    if (!ShellFileOperation(from.Text(), to.Text(), FO_COPY)) return FALSE;
    const int copy = InsertName(index + 1, unique);
    if (copy >= 0) {
        // A zero state under this mask clears focus and selection, and index -1 applies that to
        // all rows. Only then is the copy selected, so it is the only one.
        LVITEMW state{};
        state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
        SendMessageW(window, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_FOCUSED | LVIS_SELECTED;
        SendMessageW(window, LVM_SETITEMSTATE, WPARAM(copy), reinterpret_cast<LPARAM>(&state));
        SendMessageW(window, LVM_ENSUREVISIBLE, WPARAM(copy), FALSE);
    }
    return TRUE;
}

// Renames the file only; the row's text is not changed here and still supplies the old name.
BOOL IDvFileNameList::RenameItem(int index, LPCWSTR newName) {
    // The new name comes from the user: one that could reach another folder is refused.
    if (!CheckNewFileName(GetParent(window), newName)) return FALSE;
    IDvWideString name, from, to;
    if (GetItemText(index, name) <= 0) return FALSE;
    FilePath(name.Text(), from);
    FilePath(newName, to);
    // An unchanged name succeeds without a shell operation. The comparison respects case, so
    // changing "a" to "A" still renames the file.
    if (lstrcmpW(from.Text(), to.Text()) == 0) return TRUE;
    return ShellFileOperation(from.Text(), to.Text(), FO_RENAME);
}

BOOL IDvFileNameList::DeleteItem(int index) {
    IDvWideString name, path;
    if (GetItemText(index, name) <= 0) return FALSE;
    FilePath(name.Text(), path);
    // A deletion has no target, hence the null. The row goes only once the file is gone, so a
    // failure keeps both.
    if (!ShellFileOperation(path.Text(), nullptr, FO_DELETE)) return FALSE;
    SendMessageW(window, LVM_DELETEITEM, WPARAM(index), 0);
    return TRUE;
}

// Deletes run without the shell's confirmation, so a caller that wants the user asked must do it
// before DeleteItem. Copies and renames pass no flags.
BOOL IDvFileNameList::ShellFileOperation(LPCWSTR from, LPCWSTR to, UINT operation) {
    return RunShellFileOperation(window, from, to, operation,
                                 operation == FO_DELETE ? FOF_NOCONFIRMATION : 0);
}
