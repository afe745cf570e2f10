// IDvFileMenu: a cascading popup menu of a folder's files of one extension and its sub-folders,
// each level filled when the user opens it, from which the user picks one file.
#pragma once

#include "common/strings.h"
#include "platform/user.h"

struct IDvFileMenu {
    HMENU rootMenu = nullptr;
    UINT nextItemId = 1;
    WNDPROC previousProc = nullptr;  // of the hidden helper window
    IDvWideString folder;
    IDvWideString extension;  // ".txt" in the terminal program, ".pel" in the port forwarder

    // Shows the menu of `menuFolder` at (x, y) with the TrackPopupMenuEx flags. 1 when a file
    // was chosen: `out` is then its path (folder, backslash, the relative path, the extension).
    BOOL Run(LPCWSTR menuFolder, int unused, IDvWideString& out, int x, int y, UINT flags);
    static LRESULT HelperWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void FillMenu(HMENU submenu, HMENU root);
    // The folder of `submenu` relative to the menu's folder: the labels of the submenus that
    // lead to it, each followed by a backslash, appended to `path`. 1 when found.
    BOOL GetSubmenuPath(HMENU menu, IDvWideString& path, HMENU submenu) const;
    // The relative path of the item with `id`: submenu labels with backslashes, the item's label
    // and the extension, appended to `path`. 1 when found.
    BOOL GetItemPath(HMENU menu, UINT id, IDvWideString& path) const;
};
