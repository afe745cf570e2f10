// Finding a folder tree inside a running dialog and selecting its items by label, as a user
// picks them (the dialog objects themselves are not at hand in a scripted modal).
#pragma once

#include <string>

#include "platform/tree_view.h"
#include "platform/user.h"

// The dialog's "SysTreeView32" child, or null.
inline HWND FindDialogTree(HWND dialog) {
    HWND child = GetWindow(dialog, GW_CHILD);
    for (WCHAR name[32]; child; child = GetWindow(child, GW_HWNDNEXT)) {
        const int length = GetClassNameW(child, name, 32);
        if (std::u16string(name, size_t(length > 0 ? length : 0)) == u"SysTreeView32") return child;
    }
    return nullptr;
}

// Selects the child of the tree's root item that has the label; false when there is none.
inline bool SelectRootChild(HWND tree, const std::u16string& label) {
    const auto next = [tree](WPARAM how, HTREEITEM item) {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    };
    for (HTREEITEM item = next(TVGN_CHILD, next(TVGN_ROOT, nullptr)); item; item = next(TVGN_NEXT, item)) {
        WCHAR text[MAX_PATH] = {};
        TVITEMW info{};
        info.mask = TVIF_TEXT;
        info.hItem = item;
        info.pszText = text;
        info.cchTextMax = MAX_PATH;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
        if (label == text) {
            SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
            return true;
        }
    }
    return false;
}
