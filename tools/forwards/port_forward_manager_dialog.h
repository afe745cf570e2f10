// IDvPortForwardManagerDialog: the ssh\pf folder of the data home as a tree of folders and
// ".pel" port-forwarding tokens, where the user creates, edits, clones, renames, moves and
// deletes them, and starts the port-forwarding program on one ("Start"; the manager stays open).
#pragma once

#include "app/settings/options.h"
#include "common/file_views/folder_tree_manager.h"

struct IDvPortForwardManagerDialog : IDvFolderTreeManager {
    const IDvOptions& options;

    explicit IDvPortForwardManagerDialog(const IDvOptions& globalOptions);

    // `pfFolder` is the tree's root (created when missing); the root's label names the last
    // component of the data home when it has one. The dialog's end code.
    INT_PTR Run(HWND owner, LPCWSTR pfFolder);

  protected:
    UINT MenuBarId() const override;
    void AppendContextMenu(HMENU menu, int32_t kind) override;
    void OnCommand(WORD id) override;
    void OnSelectionChanged() override;

  private:
    void Start();
    void Edit();
    void NewToken();
};
