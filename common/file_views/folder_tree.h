// IDvFolderTree: a folder of the device as a tree of its folders and, with an extension, of its
// files of that extension (shown without it), listed lazily as branches open, with the file
// operations of the managers built on it. A companion extension makes the file of the same name
// with that extension follow every copy, move, rename and delete.
//
// The owner hands the tree's WM_NOTIFY messages to OnNotify first: that is how branches are
// listed when they open. Label edits end at the owner, which renames with RenameItem.
#pragma once

#include <cstdint>

#include "common/kit/window.h"
#include "common/strings.h"
#include "platform/tree_view.h"

// What an item is, as callers see it.
enum IDvFolderTreeKind : int32_t {
    kFolderTreeNone = 0,
    kFolderTreeRoot = 1,
    kFolderTreeFolder = 2,  // a folder or a storage card
    kFolderTreeFile = 3,
};

// The image index of an item inside the tree: the root, a folder, a storage card, a file.
enum IDvFolderTreeImage : int {
    kTreeImageRoot = 0,
    kTreeImageFolder = 1,
    kTreeImageCard = 2,
    kTreeImageFile = 3,
};

// The images of the folder trees (device, folder, storage card, document) from the program's
// icon set, in IDvFolderTreeImage order; null when it cannot be built.
HIMAGELIST BuildFolderTreeImageList();

struct IDvFolderTree : IDvWindow {
    IDvWideString rootFolder;  // empty: the device root "\"
    IDvWideString rootLabel;
    IDvWideString selectedPath;  // result fields, also reselected by Create
    int32_t selectedKind = kFolderTreeNone;
    LPWSTR extension = nullptr;           // owned
    LPWSTR companionExtension = nullptr;  // owned; only together with an extension
    HIMAGELIST imageList = nullptr;       // owned

    IDvFolderTree();
    HWND Detach() override;
    ~IDvFolderTree() override;

    // The label defaults to the text after the path's last backslash.
    void SetRoot(LPCWSTR folder, LPCWSTR label);
    void SetFileTypes(LPCWSTR fileExtension, LPCWSTR companion);
    // Replaces (and destroys) the previous list; the tree owns the new one.
    void SetImageList(HIMAGELIST list);
    // The "SysTreeView32" child over the parent's whole client area, filled, with the stored
    // selection reselected. 1, or 0 when the control cannot be made.
    BOOL Create(HWND parent, const void* unused1, int unused2, DWORD style);
    void Refresh(bool keepSelection);

    int32_t GetItemKind(HTREEITEM item) const;
    // The label (at most MAX_PATH units) into `out`; its length.
    int32_t GetItemText(HTREEITEM item, IDvWideString& out) const;
    // The labels from the item up to the root item (not included) joined by backslashes; the
    // root item's path is empty. 1, or 0 (path empty, kind none) without an item.
    BOOL GetItemPath(IDvWideString& out, int32_t* kind, HTREEITEM item, bool prefixRootFolder,
                     bool addExtension) const;
    void PrependRootFolder(IDvWideString& path) const;
    // The item of the path (of `kind`), expanding folders on the way; else the deepest folder
    // reached, or null when the path is not below the root folder.
    HTREEITEM FindPath(LPCWSTR path, int32_t kind, bool pathIncludesRoot, int32_t unused, BOOL* found);
    // Selects what FindPath gives and scrolls it into view; 1 when the exact item was found.
    BOOL SelectPath(LPCWSTR path, int32_t kind, bool pathIncludesRoot);
    bool IsUnlisted(HTREEITEM item) const;
    // Appended as the parent's last child (null parent: a top-level item); an empty name
    // inserts nothing (null).
    HTREEITEM InsertItem(HTREEITEM parent, LPCWSTR name, int image);
    void FillChildren(HTREEITEM item, bool firstOnly);
    void SortChildren(HTREEITEM item);
    // Folders and storage cards before files, then by label in the platform's order.
    int CompareItems(HTREEITEM first, HTREEITEM second) const;
    LRESULT OnNotify(const NMHDR* header);
    LRESULT OnItemExpanding(const NMTREEVIEWW* info);

    // The file operations: 1 on success, 0 when the shell operation or the creation failed
    // (the tree is then unchanged). A null item means the selection.
    BOOL NewFolder(HTREEITEM item);
    BOOL NewFile(HTREEITEM item, LPCWSTR baseName, IDvWideString* outPath, HTREEITEM* outItem);
    HTREEITEM DuplicateItem(HTREEITEM item);
    // A new name that is not one plain entry of the folder (empty, "..", a separator or another
    // forbidden character) shows the invalid-character text and gives 0 with ERROR_INVALID_NAME.
    BOOL RenameItem(HTREEITEM item, LPCWSTR newName);
    BOOL DeleteItem(HTREEITEM item);
    BOOL MoveItem(HTREEITEM item, LPCWSTR destinationFolder);
    BOOL ShellFileOperation(LPCWSTR from, LPCWSTR to, UINT operation);

    static LRESULT TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    HTREEITEM Root() const;
    HTREEITEM Selection() const;
    HTREEITEM Parent(HTREEITEM item) const;
    HTREEITEM FirstChild(HTREEITEM item) const;
    HTREEITEM NextSibling(HTREEITEM item) const;
    void SetUnlisted(HTREEITEM item, bool unlisted);
    HTREEITEM ChildNamed(HTREEITEM parent, LPCWSTR name, int32_t kind) const;
    // The folder item new entries go into: the root or a folder itself, a file's parent.
    HTREEITEM TargetFolder(HTREEITEM item) const;
    // Puts a new entry into a folder's branch as NewFolder and NewFile do; the new item.
    HTREEITEM AddNewEntry(HTREEITEM folder, LPCWSTR name, int image);
    LRESULT OnPen(UINT message, WPARAM keys, LPARAM lParam);

    WNDPROC previousProc_ = nullptr;
};
