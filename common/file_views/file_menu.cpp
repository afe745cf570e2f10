/*
 * Lets the user pick a file from cascading menus and hands back its full path. A hidden window
 * receives the menu's messages, and its procedure fills a popup just before it opens, so folders
 * that stay closed are not searched. The menus themselves are the only record of the tree: paths
 * are rebuilt from the labels, both to search a folder and to resolve the chosen item. The choice
 * must therefore be resolved before the menus are destroyed.
 */
#include "common/file_views/file_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/file_utils.h"
#include "common/kit/wait_cursor.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Reads the label by position, because popups have no command id to ask by. A separator has no
// text and gives an empty string.
std::u16string LabelAt(HMENU menu, int position) {
    WCHAR label[MAX_PATH + 1] = {};
    GetMenuStringW(menu, UINT(position), label, MAX_PATH + 1, MF_BYPOSITION);
    return label;
}

void SortNames(std::vector<std::u16string>& names) {
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return lstrcmpW(a.c_str(), b.c_str()) < 0;
    });
}

}  // namespace

// The folder, root menu, id counter and previous procedure are kept in the object for the whole
// call, so one object can run only one menu at a time.
BOOL IDvFileMenu::Run(LPCWSTR menuFolder, int, IDvWideString& out, int x, int y, UINT flags) {
    HWND helper = CreateWindowExW(0, WC_STATIC, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!helper) return FALSE;
    // The object's address is stored before the procedure is swapped, so HelperWindowProc can find
    // it from its first message on.
    SetWindowLongPtrW(helper, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(helper, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&IDvFileMenu::HelperWindowProc)));
    folder.Assign(menuFolder, -1);
    // Ids start at 1 because TrackPopupMenuEx returns 0 when nothing was chosen.
    nextItemId = 1;
    rootMenu = CreatePopupMenu();
    BOOL chosen = FALSE;
    if (rootMenu) {
        // TPM_RETURNCMD makes the call return the chosen id instead of sending a command. The call
        // lasts as long as the menu is open, and the popups are filled from inside it.
        const UINT command = UINT(TrackPopupMenuEx(rootMenu, flags | TPM_RETURNCMD, x, y, helper, nullptr));
        IDvWideString relative;
        // For the folder "\Data", a file labelled "a" in the submenu "Work" and the extension
        // ".txt", out becomes "\Data\Work\a.txt".
        if (command != 0 && GetItemPath(rootMenu, command, relative)) {
            out.Assign(folder.Text(), folder.length);
            out.Append(u"\\", 1);
            out.Append(relative.Text(), relative.length);
            chosen = TRUE;
        }
        // This destroys the attached submenus too, so they need no list of their own.
        DestroyMenu(rootMenu);
        rootMenu = nullptr;
    }
    // The original procedure is put back first, so the messages of the window's destruction no
    // longer come through this object.
    SetWindowLongPtrW(helper, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
    previousProc = nullptr;
    DestroyWindow(helper);
    return chosen;
}

LRESULT IDvFileMenu::HelperWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* menu = reinterpret_cast<IDvFileMenu*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    if (!menu || !menu->previousProc) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_INITMENUPOPUP) {
        HMENU submenu = reinterpret_cast<HMENU>(wParam);
        // Only an empty popup is filled, so reopening one keeps its items and ids. A folder
        // without entries gets the "No Items" line and is not searched again either.
        if (GetMenuItemCount(submenu) == 0) menu->FillMenu(submenu, menu->rootMenu);
        return 0;
    }
    return CallWindowProcW(menu->previousProc, hwnd, message, wParam, lParam);
}

void IDvFileMenu::FillMenu(HMENU submenu, HMENU root) {
    IDvWaitCursor wait;
    IDvWideString path(folder.Text());
    path.Append(u"\\", 1);
    // The root menu is nobody's submenu, so the search would not find it; its path is the folder
    // itself. For other popups the search leaves a trailing backslash, ready for the pattern.
    if (submenu != root) GetSubmenuPath(root, path, submenu);
    path.Append(u"*.*", 3);
    std::vector<std::u16string> files, folders;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.Text(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            found.cFileName[MAX_PATH - 1] = 0;
            const std::u16string name = found.cFileName;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (name != u"." && name != u"..") folders.push_back(name);
                continue;
            }
            // The pattern lets every name through, so the extension is tested here. The result is
            // the length of the name without it: "a.txt" gives 1 and the label "a".
            const int32_t stem = MatchExtension(found.cFileName, extension.Text());
            if (stem >= 0) files.push_back(name.substr(0, size_t(stem)));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SortNames(files);
    SortNames(folders);
    // The counter runs on across all popups of one run, so an id names one file in the whole tree.
    for (const std::u16string& file : files) AppendMenuW(submenu, MF_STRING, nextItemId++, file.c_str());
    if (!files.empty() && !folders.empty()) AppendMenuW(submenu, MF_SEPARATOR, 0, nullptr);
    for (const std::u16string& name : folders) {
        // The popup is attached empty, which is the sign for HelperWindowProc to fill it when it
        // opens.
        HMENU popup = CreatePopupMenu();
        if (popup) AppendMenuW(submenu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), name.c_str());
    }
    if (files.empty() && folders.empty()) AppendMenuW(submenu, MF_STRING | MF_GRAYED, 0, u"No Items");
}

// Searches depth first and undoes wrong turns. With path "\Data\", 6 characters long, trying the
// submenu "A" makes it "\Data\A\"; if the target is not below it, the length is set back to 6.
BOOL IDvFileMenu::GetSubmenuPath(HMENU menu, IDvWideString& path, HMENU submenu) const {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU child = GetSubMenu(menu, i);
        if (!child) continue;
        const std::u16string label = LabelAt(menu, i);
        const int32_t mark = path.length;
        path.Append(label.c_str(), int32_t(label.size()));
        path.Append(u"\\", 1);
        if (child == submenu || GetSubmenuPath(child, path, submenu)) return TRUE;
        path.SetLength(mark);
    }
    return FALSE;
}

// Walks like GetSubmenuPath, but looks for a command id. The id must not be 0, which separators
// and the "No Items" line carry; Run rules that out before it calls.
BOOL IDvFileMenu::GetItemPath(HMENU menu, UINT id, IDvWideString& path) const {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU child = GetSubMenu(menu, i);
        const std::u16string label = LabelAt(menu, i);
        const int32_t mark = path.length;
        if (child) {
            path.Append(label.c_str(), int32_t(label.size()));
            path.Append(u"\\", 1);
            if (GetItemPath(child, id, path)) return TRUE;
            path.SetLength(mark);
        } else if (GetMenuItemID(menu, i) == id) {
            path.Append(label.c_str(), int32_t(label.size()));
            path.Append(extension.Text(), extension.length);
            return TRUE;
        }
    }
    return FALSE;
}
