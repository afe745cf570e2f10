// Menus behind HMENU handles: items with their type, state, id, text and submenu.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/user.h"

namespace platform::user {

// A menu deeper than this is refused: a submenu that contains its own parent would otherwise
// make every search run for ever.
constexpr int kMaxMenuDepth = 16;
constexpr size_t kMaxMenuItems = 1024;

struct MenuItem {
    UINT type = MFT_STRING;  // MFT_SEPARATOR, MFT_RADIOCHECK, MF_MENUBREAK, MF_MENUBARBREAK
    UINT state = 0;          // MF_GRAYED, MF_DISABLED, MF_CHECKED, MFS_DEFAULT, MF_HILITE
    UINT id = 0;
    HMENU submenu = nullptr;
    std::u16string text;
    ULONG_PTR data = 0;

    bool Separator() const { return (type & MFT_SEPARATOR) != 0; }
    bool Enabled() const { return !(state & (MF_GRAYED | MF_DISABLED)); }
};

// A copy of a menu's items (the menu may change while a copy is used).
bool MenuItems(HMENU menu, std::vector<MenuItem>* items);
// The positions from `menu` down to the item with command `id`: the last entry is the item,
// the others the popups that lead to it. Empty when no item has the id.
std::vector<int> MenuPathTo(HMENU menu, UINT id);

}  // namespace platform::user
