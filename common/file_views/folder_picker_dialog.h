// IDvFolderPickerDialog: a full-screen folder tree that returns one path and its kind. The
// caller presets the tree's selected path and kind (and the title) and reads them afterwards.
#pragma once

#include "common/file_views/folder_tree.h"
#include "common/kit/dialog.h"
#include "platform/shell.h"

struct IDvFolderPickerDialog : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    IDvFolderTree tree;
    LPCWSTR okText = nullptr;  // the left soft key's text, or null for "Select"
    IDvWideString title;       // empty: no header
    SHACTIVATEINFO activateInfo{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};

    // The end code: 1 on Select (the tree's selected path and kind are then the choice).
    INT_PTR Run(HWND parent, LPCWSTR okText);
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Open(HWND hwnd);
    void Layout();
    void Select();
    bool laidOut_ = false;
};
