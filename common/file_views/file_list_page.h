// IDvFileListPage: what a full-screen dialog around one file list keeps for it: the header band
// with an icon and the current folder above the list, the list laid out below it, and the
// folder menu's states.
#pragma once

#include "common/file_views/file_list.h"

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
    static void GreyUpAtTop(HMENU menu, const IDvFileList& list, UINT upCommand);
};
