// IDvFileListPage: what a full-screen dialog around one file list keeps for it: the header band
// with an icon and the current folder above the list, the list laid out below it, and the
// folder menu's states.
#pragma once

#include "common/file_views/file_list.h"

// The commands of the file dialogs' menus.
constexpr WORD kFileCancelCommand = 3;
constexpr WORD kFileBackCommand = 4;
constexpr WORD kFileRefreshCommand = 1320;
constexpr WORD kFileUpCommand = 1350;
constexpr WORD kFileOpenCommand = 1351;
constexpr WORD kFileBrowseCommand = 1352;
constexpr WORD kFileCheckAllCommand = 1353;
constexpr WORD kFileUncheckAllCommand = 1354;

struct IDvFileListPage {
    HBITMAP headerIcon = nullptr;  // owned
    int listTop = 0;               // the header's height
    bool laidOut = false;          // the first layout gave the list the focus

    IDvFileListPage() = default;
    IDvFileListPage(const IDvFileListPage&) = delete;
    IDvFileListPage& operator=(const IDvFileListPage&) = delete;
    ~IDvFileListPage();

    // The header icon: cell `icon` of the program's icon set.
    void MakeHeaderIcon(int icon);
    // The header measured for the folder, the list below it one border wider at each side.
    void Layout(HWND dialog, IDvFileList& list);
    void Paint(HWND dialog, const IDvFileList& list) const;
    // Repaints the header band (the folder changed).
    void InvalidateHeader(HWND dialog) const;
    // The Up command is greyed at the top: a folder of separators only, or none.
    static void GreyUpAtTop(HMENU menu, const IDvFileList& list);
    // What every dialog around the list answers alike: layout and painting, the list's items
    // drawn, a tap on the header (up one folder), the list's folder notices, and the commands
    // Cancel, Back, Up, Check all and Uncheck all. True when the message was answered, with the
    // dialog procedure's return in `*result`; false leaves it to the dialog.
    bool HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, IDvFileList& list,
                       INT_PTR* result);
};
