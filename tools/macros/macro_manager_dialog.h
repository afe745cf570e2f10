// IDvMacroManagerDialog: the macro folder of the data home as a tree of folders and ".txt"
// macros, where the user creates, edits, clones, renames, moves and deletes them. Opened for
// running, its left key picks the macro to run; opened to manage, it only edits.
#pragma once

#include "common/file_views/folder_tree.h"
#include "common/kit/dialog.h"
#include "common/strings.h"
#include "platform/shell.h"

struct IDvMacroManagerDialog : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    IDvFolderTree tree;
    bool manageOnly = false;  // set by the caller before Run
    IDvWideString result;     // the full path of the macro chosen with Run
    SHACTIVATEINFO activateInfo{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};

    // `macroFolder` is the tree's root (created when missing); the root's label names the last
    // component of `homeFolder` when it has one. 1 with `result` set when a macro was chosen
    // with Run, else 2.
    INT_PTR Run(HWND owner, LPCWSTR macroFolder, LPCWSTR homeFolder);
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Open(HWND hwnd);
    void OnCommand(WORD id);
    void OnContextMenu(const NMRGINFO* tapAndHold);
    void OnInitMenuPopup(HMENU menu);
    void UpdateRunKey();
    bool OnEndLabelEdit(const NMTVDISPINFOW* info);
    HTREEITEM Selected() const;
    int32_t SelectedKind() const;
    // The memo editor on the macro file; its end code.
    INT_PTR EditMacro(LPCWSTR path);
    void Edit();
    void NewMacro();
    void NewFolder();
    void Clone();
    void Move();
    void Delete();
    void StartLabelEdit(HTREEITEM item);
};
