// IDvFileBrowserDialog: a full-screen check-box list of one folder's files with folder
// navigation, returning the checked entries (folders expanded into their files) as paths
// relative to the browsed folder (list.folder); folder entries end with a backslash.
#pragma once

#include "common/file_views/file_list.h"
#include "common/file_views/file_list_page.h"
#include "common/kit/dialog.h"
#include "common/strings.h"
#include "platform/shell.h"

struct IDvFileBrowserDialog : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    IDvFileList list;
    IDvStringArray* result = nullptr;
    LPCWSTR okText = nullptr;
    // In: offer a "Back" command. Out: the dialog was left by Back or closed, not by Cancel.
    BOOL back = FALSE;
    BOOL refuseFolders = FALSE;
    BOOL refuseShortcuts = TRUE;
    UINT folderMessageId = 0;    // shown once when a refused folder is met; 0: none
    UINT shortcutMessageId = 0;  // the same for shortcuts
    SHACTIVATEINFO activateInfo{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};

    // Browses `startFolder` (the documents folder, or "\", when it is empty or no folder).
    // 1 on OK with `chosen` filled; 0 otherwise.
    int Run(HWND parent, LPCWSTR startFolder, IDvStringArray* chosen, LPCWSTR leftKeyText);
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Open(HWND hwnd);
    void OnInitMenuPopup(HMENU menu);
    void Browse();
    void Collect();
    // Adds folder F (relative to the browsed folder) and everything below it.
    void ExpandFolder(const IDvWideString& relative);
    // Shows the message `id` unless it was shown already in this collection.
    void ShowOnce(UINT id, bool& shown);

    IDvWideString startFolder_;
    IDvFileListPage page_;
};
