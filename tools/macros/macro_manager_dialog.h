// IDvMacroManagerDialog: the macro folder of the data home as a tree of folders and ".txt"
// macros, where the user creates, edits, clones, renames, moves and deletes them. Opened for
// running, its left key picks the macro to run; opened to manage, it only edits.
#pragma once

#include "common/file_views/folder_tree_manager.h"
#include "common/strings.h"

struct IDvMacroManagerDialog : IDvFolderTreeManager {
    bool manageOnly = false;  // set by the caller before Run
    IDvWideString result;     // the full path of the macro chosen with Run

    // `macroFolder` is the tree's root (created when missing); the root's label names the last
    // component of `homeFolder` when it has one. 1 with `result` set when a macro was chosen
    // with Run, else 2.
    INT_PTR Run(HWND owner, LPCWSTR macroFolder, LPCWSTR homeFolder);

  protected:
    UINT MenuBarId() const override;
    void AppendContextMenu(HMENU menu, int32_t kind) override;
    void OnCommand(WORD id) override;
    void OnSelectionChanged() override;

  private:
    // The memo editor on the macro file; its end code.
    INT_PTR EditMacro(LPCWSTR path);
    void Edit();
    void NewMacro();
};
