// The folder tree's file operations: new folder and file, duplicate, rename, delete and move,
// each with its companion file.
#include "common/file_utils.h"
#include "common/file_views/folder_tree.h"
#include "common/file_views/shell_file_operation.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

bool Exists(LPCWSTR path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// False for a folder and for a path that does not exist.
bool IsFile(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The path of the folder that holds `path` (everything before its last backslash), with the
// backslash.
void FolderOf(LPCWSTR path, IDvWideString& out) {
    // The cut lies one past the last backslash. In "\A\b" the backslashes are at 0 and 2, so it
    // ends at 3 and gives "\A\"; without a backslash it stays 0.
    int32_t cut = 0;
    for (int32_t i = 0; path[i]; ++i) {
        if (path[i] == u'\\') cut = i + 1;
    }
    out.Assign(path, cut);
}

}  // namespace

HTREEITEM IDvFolderTree::TargetFolder(HTREEITEM item) const {
    // No item means the root here, whereas DuplicateItem, RenameItem and DeleteItem fall back to
    // the selection.
    if (!item) return Root();
    return GetItemKind(item) == kFolderTreeFile ? Parent(item) : item;
}

// The entry must already exist on disk, because one of the ways to get its item is to list the
// folder. A listed folder gets the item inserted and sorted; an unlisted one without children gets
// it directly.
HTREEITEM IDvFolderTree::AddNewEntry(HTREEITEM folder, LPCWSTR name, int image) {
    HTREEITEM added = nullptr;
    if (!IsUnlisted(folder)) {
        added = InsertItem(folder, name, image);
        SortChildren(folder);
    } else if (!FirstChild(folder)) {
        // A folder not listed yet shows the new entry when it is listed; one without children
        // takes it now, so that it can be selected.
        added = InsertItem(folder, name, image);
    }
    if (!added) {
        // An unlisted folder that has children is opened instead. Opening lists it from the disk,
        // new entry included, and the item is then looked up by name and kind.
        SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
        added = ChildNamed(folder, name, image == kTreeImageFile ? kFolderTreeFile : kFolderTreeFolder);
    }
    if (added) {
        SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(added));
        SendMessageW(window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(added));
    }
    return added;
}

// The directory is made before its tree item, so a failure leaves the tree as it was. The label
// edit that follows lets the user replace the default name, which goes through RenameItem.
BOOL IDvFolderTree::NewFolder(HTREEITEM item) {
    HTREEITEM folder = TargetFolder(item);
    if (!folder) return FALSE;
    IDvWideString path;
    GetItemPath(path, nullptr, folder, true, false);
    WCHAR name[MAX_PATH] = u"New Folder";
    if (!MakeUniqueFileName(name, nullptr, path.Text())) return FALSE;
    path.EnsureTrailingChar(u'\\');
    path.Append(name, lstrlenW(name));
    if (!CreateDirectoryW(path.Text(), nullptr)) return FALSE;
    HTREEITEM added = AddNewEntry(folder, name, kTreeImageFolder);
    if (added) SendMessageW(window, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(added));
    // The folder exists by now, so the result is success even when no item could be found for it.
    return TRUE;
}

// `outPath` also chooses the mode. With it the caller receives the full path and no label edit
// starts; without it the user names the new file in the tree.
BOOL IDvFolderTree::NewFile(HTREEITEM item, LPCWSTR baseName, IDvWideString* outPath, HTREEITEM* outItem) {
    if (outItem) *outItem = nullptr;
    HTREEITEM folder = TargetFolder(item);
    if (!folder || !IsPlainFileName(baseName)) return FALSE;
    IDvWideString path;
    GetItemPath(path, nullptr, folder, true, false);
    WCHAR name[MAX_PATH] = {};
    lstrcpynW(name, baseName, MAX_PATH);
    if (!MakeUniqueFileName(name, extension, path.Text())) return FALSE;
    path.EnsureTrailingChar(u'\\');
    path.Append(name, lstrlenW(name));
    // The extension goes into the path only; the tree item is added under the bare name.
    if (extension) path.Append(extension, lstrlenW(extension));
    HANDLE file =
        CreateFileW(path.Text(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(file);
    AddNewEntry(folder, name, kTreeImageFile);
    if (outPath) outPath->Assign(path.Text(), path.length);
    // AddNewEntry selects the item it adds, so the new file's item is read back from the
    // selection.
    HTREEITEM selected = Selection();
    if (!outPath && selected) SendMessageW(window, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(selected));
    if (outItem) *outItem = selected;
    return TRUE;
}

HTREEITEM IDvFolderTree::DuplicateItem(HTREEITEM item) {
    if (!item) item = Selection();
    if (GetItemKind(item) != kFolderTreeFile) return nullptr;
    IDvWideString from, folder;
    GetItemPath(from, nullptr, item, true, true);
    FolderOf(from.Text(), folder);
    WCHAR name[MAX_PATH] = {};
    IDvWideString label;
    GetItemText(item, label);
    lstrcpynW(name, label.Text(), MAX_PATH);
    if (!MakeUniqueFileName(name, extension, folder.Text())) return nullptr;
    // FolderOf keeps the trailing backslash, so the name can be appended directly.
    IDvWideString to(folder.Text());
    to.Append(name, lstrlenW(name));
    if (extension) to.Append(extension, lstrlenW(extension));
    // Going through ShellFileOperation copies the companion too. The tree is changed only after
    // the copy succeeded.
    if (!ShellFileOperation(from.Text(), to.Text(), FO_COPY)) return nullptr;
    HTREEITEM parent = Parent(item);
    HTREEITEM copy = InsertItem(parent, name, kTreeImageFile);
    SortChildren(parent);
    if (copy) {
        SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(copy));
        SendMessageW(window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(copy));
    }
    return copy;
}

// Changes the disk but not the label: the control sets that itself when OnEndLabelEdit returns
// true.
BOOL IDvFolderTree::RenameItem(HTREEITEM item, LPCWSTR newName) {
    if (!item) item = Selection();
    if (!item || item == Root()) return FALSE;
    // The new name comes from the user: one that could reach another folder is refused.
    if (!CheckNewFileName(GetParent(window), newName)) return FALSE;
    int32_t kind = kFolderTreeNone;
    IDvWideString from, to;
    GetItemPath(from, &kind, item, true, true);
    GetItemPath(to, nullptr, Parent(item), true, false);
    to.EnsureTrailingChar(u'\\');
    to.Append(newName, lstrlenW(newName));
    // Labels carry no extension, so a file gets it back here. With the extension ".abc", renaming
    // "a" to "b" in "\M" turns "\M\a.abc" into "\M\b.abc".
    if (kind == kFolderTreeFile && extension) to.Append(extension, lstrlenW(extension));
    // An unchanged name succeeds without calling the shell. The comparison is case-sensitive, so a
    // change of case alone is still carried out.
    if (lstrcmpW(from.Text(), to.Text()) == 0) return TRUE;
    return ShellFileOperation(from.Text(), to.Text(), FO_RENAME);
}

BOOL IDvFolderTree::DeleteItem(HTREEITEM item) {
    if (!item) item = Selection();
    if (!item || item == Root()) return FALSE;
    IDvWideString path;
    GetItemPath(path, nullptr, item, true, true);
    if (!ShellFileOperation(path.Text(), nullptr, FO_DELETE)) return FALSE;
    // Removing the item also removes its children from the tree, and `item` is invalid from here
    // on.
    SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
    return TRUE;
}

// A null item is refused here and does not stand for the selection. The order matters: move on
// disk, remove the old item, mark the destination for a new listing, then select the entry there.
BOOL IDvFolderTree::MoveItem(HTREEITEM item, LPCWSTR destinationFolder) {
    if (!item || item == Root() || !destinationFolder) return FALSE;
    int32_t kind = kFolderTreeNone;
    IDvWideString from, to, label;
    GetItemPath(from, &kind, item, true, true);
    GetItemText(item, label);
    to.Assign(destinationFolder, -1);
    to.EnsureTrailingChar(u'\\');
    to.Append(label.Text(), label.length);
    // Copied before the extension is added, because SelectPath matches labels. Moving "a" to
    // "\M\Two" with the extension ".abc" gives "\M\Two\a" here and "\M\Two\a.abc" for the shell.
    // The root folder is still part of it.
    IDvWideString relative(to.Text());
    if (kind == kFolderTreeFile && extension) to.Append(extension, lstrlenW(extension));
    if (!ShellFileOperation(from.Text(), to.Text(), FO_MOVE)) return FALSE;
    SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
    // The destination is listed again the next time it opens.
    BOOL exact = FALSE;
    HTREEITEM destination = FindPath(destinationFolder, kFolderTreeFolder, true, 0, &exact);
    // The root item has a kind of its own, so a move to the root is found only by this second
    // search.
    if (!exact) destination = FindPath(destinationFolder, kFolderTreeRoot, true, 0, &exact);
    if (destination && exact) {
        FillChildren(destination, true);
        SetUnlisted(destination, true);
    }
    // FindPath expands folders on its way, which lists the destination again and makes the moved
    // entry available to select.
    SelectPath(relative.Text(), kind, true);
    return TRUE;
}

// The result is that of the main operation alone; what happens to the companion does not change
// it. When the main operation fails the companion is not touched, so the two stay together.
BOOL IDvFolderTree::ShellFileOperation(LPCWSTR from, LPCWSTR to, UINT operation) {
    const FILEOP_FLAGS flags = operation == FO_DELETE ? FOF_NOCONFIRMATION : 0;
    if (!RunShellFileOperation(window, from, to, operation, flags)) return FALSE;
    if (!extension || !companionExtension) return TRUE;
    IDvWideString companionFrom(from);
    // The companion's path is the source path with the extension exchanged: for ".abc" and ".xyz",
    // "\M\a.abc" gives "\M\a.xyz". When there is no such file, the work is already done.
    if (!ReplaceFileExtension(companionFrom, extension, companionExtension) || !IsFile(companionFrom.Text()))
        return TRUE;
    if (operation == FO_DELETE) {
        RunShellFileOperation(window, companionFrom.Text(), nullptr, FO_DELETE, FOF_NOCONFIRMATION);
        return TRUE;
    }
    IDvWideString companionTo(to);
    if (!to || !ReplaceFileExtension(companionTo, extension, companionExtension)) return TRUE;
    // The companion never replaces a file of that name: that one is not the companion's.
    if (Exists(companionTo.Text())) return TRUE;
    // Runs without confirmation, so the user is not asked a second time for what looks like one
    // file in the tree.
    RunShellFileOperation(window, companionFrom.Text(), companionTo.Text(), operation, FOF_NOCONFIRMATION);
    return TRUE;
}
