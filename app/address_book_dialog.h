// IDvAddressBookDialog: the address-book folder of the data home as a full-screen tree of folders
// and session tokens (memo files follow their tokens), with the commands that connect, edit,
// create, clone, rename, move and delete them. The caller builds it on its stack and reads the
// result after Run.
#pragma once

#include <memory>

#include "app/settings/options.h"
#include "common/file_views/folder_tree.h"
#include "common/kit/dialog.h"
#include "platform/shell.h"
#include "terminal/session/session_settings.h"

struct IDvAddressBookDialog : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    IDvFolderTree tree;
    // After Run gave 1, exactly one of these is set: the configuration (with its address-book
    // address in `url`) or the host to ping.
    std::unique_ptr<IDvSessionConfig> config;
    IDvWideString url;
    IDvWideString pingTarget;
    SHACTIVATEINFO activateInfo{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};

    explicit IDvAddressBookDialog(IDvOptions& globalOptions) : options(globalOptions) {}

    // 1 when the user connected or asked for a ping, else 2.
    INT_PTR Run(HWND owner);
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Open(HWND hwnd);
    void OnCommand(UINT id);
    LRESULT OnNotify(const NMHDR* header);
    void OnInitMenuPopup(HMENU menu);
    void UpdateConnectKey();
    void ShowContextMenu(HTREEITEM item, POINT at);
    // The path of the selected item with its extension and its kind; null item when nothing is
    // selected.
    HTREEITEM Selected(IDvWideString& path, int32_t* kind) const;

    void Connect(LinkType forced);
    void Ping();
    void Memo();
    void Edit();
    void NewToken();
    void NewFolder();
    void Rename();
    void Clone();
    void Move();
    void Delete();
    // A finished label edit: the rename on disk; nonzero keeps the new label.
    LRESULT OnEndLabelEdit(const NMTVDISPINFOW* info);
    void SortAfterRename();

    IDvOptions& options;
    HTREEITEM renamed_ = nullptr;  // sorted into place once its new label is set
};
