// IDvPortForwardManagerDialog: the ssh\pf folder of the data home as a tree of folders and
// ".pel" port-forwarding tokens, where the user creates, edits, clones, renames, moves and
// deletes them, and starts the port-forwarding program on one ("Start"; the manager stays open).
#pragma once

#include "app/settings/options.h"
#include "common/file_views/folder_tree.h"
#include "common/kit/dialog.h"
#include "common/strings.h"
#include "platform/shell.h"

struct IDvPortForwardManagerDialog : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    IDvFolderTree tree;
    SHACTIVATEINFO activateInfo{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};
    const IDvOptions& options;

    explicit IDvPortForwardManagerDialog(const IDvOptions& globalOptions);

    // `pfFolder` is the tree's root (created when missing); the root's label names the last
    // component of the data home when it has one. The dialog's end code.
    INT_PTR Run(HWND owner, LPCWSTR pfFolder);
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Open(HWND hwnd);
    void OnCommand(WORD id);
    void OnContextMenu(const NMRGINFO* tapAndHold);
    void OnInitMenuPopup(HMENU menu);
    void UpdateStartKey();
    bool OnEndLabelEdit(const NMTVDISPINFOW* info);
    HTREEITEM Selected() const;
    int32_t SelectedKind() const;
    void Start();
    void Edit();
    void NewToken();
    void Clone();
    void Move();
    void Delete();
    void StartLabelEdit(HTREEITEM item);
};
