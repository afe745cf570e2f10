// IDvFolderTreeManager: the base of the full-screen managers over one folder's tree (macros,
// port-forwarding tokens): the dialog with its menu bar, the tree, the context menu by item
// kind, label edits that rename, and the commands every such manager shares (Clone, Rename,
// Move with the folder picker, Delete after the question, Refresh, New Folder).
#pragma once

#include "common/file_views/folder_tree.h"
#include "common/kit/dialog.h"
#include "common/strings.h"
#include "platform/shell.h"

// Commands the managers share.
constexpr WORD kTreeCommandNewFolder = 1270;
constexpr WORD kTreeCommandClone = 1281;
constexpr WORD kTreeCommandEdit = 1282;
constexpr WORD kTreeCommandRename = 1283;
constexpr WORD kTreeCommandMove = 1284;
constexpr WORD kTreeCommandDelete = 1285;
constexpr WORD kTreeCommandRefresh = 1320;

struct IDvFolderTreeManager : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    IDvFolderTree tree;
    SHACTIVATEINFO activateInfo{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};

    // Runs the dialog on the folder (created when missing) with files of the extension; the
    // root's label is `rootLabel`, then " @ " and the last component of `homeFolder` when it
    // has one. The dialog's end code.
    INT_PTR RunManager(HWND owner, LPCWSTR folder, LPCWSTR extension, LPCWSTR rootLabel, LPCWSTR homeFolder);
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  protected:
    // The menu bar the dialog opens with.
    virtual UINT MenuBarId() const = 0;
    // The context menu's entries for an item of the kind (kFolderTreeNone: the root).
    virtual void AppendContextMenu(HMENU menu, int32_t kind) = 0;
    // A command of the bar or the context menu; the base handles the shared ones first.
    virtual void OnCommand(WORD id) = 0;
    // The selection changed (or what is selected may have gone).
    virtual void OnSelectionChanged() {}

    HTREEITEM Selected() const;
    int32_t SelectedKind() const;
    void StartLabelEdit(HTREEITEM item);
    // Clone, Rename, Move, Delete, Refresh, New Folder and the end codes; true when the id was one.
    bool OnSharedCommand(WORD id);
    // The Menu popup: Rename, Move, Delete greyed without a folder or file; Edit and Clone
    // without a file.
    void OnInitMenuPopup(HMENU menu);

  private:
    void OnContextMenu(const NMRGINFO* tapAndHold);
    bool OnEndLabelEdit(const NMTVDISPINFOW* info);
    // A copy of the file beside it, its label edited.
    void Clone();
    void Move();
    void Delete();
};

// One context-menu entry: a command, a separator (0), or the "New" popup (kTreeMenuNewPopup)
// that the manager fills.
constexpr WORD kTreeMenuNewPopup = 0xFFFF;
struct IDvTreeMenuEntry {
    WORD command;
    LPCWSTR text;
};
// Appends the entries; the "New" popup holds `newEntries` (`newCount` of them).
void AppendTreeMenuEntries(HMENU menu, const IDvTreeMenuEntry* entries, int count,
                           const IDvTreeMenuEntry* newEntries, int newCount);
