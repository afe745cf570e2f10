// The menu calls over one table of menus shared by every thread.
#include "platform/user/menu_object.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/resources.h"

namespace platform::user {
namespace {

// Keeps menus as vectors of items in one process-wide map and hands out the map's keys, cast to
// HMENU, as handles. Calls that read or change a menu take the table's lock, turn the handle into
// a pointer or into a menu and an index, and work on the stored item in place. The lookup helpers
// take no lock, so their caller must hold it until it is done with the result. A submenu is stored
// as a handle, not as a nested object, so it can be gone while an item still names it, and lookups
// have to cope with that.
constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;

struct Menu {
    bool popup = false;
    std::vector<MenuItem> items;
};

struct MenuTable {
    std::recursive_mutex lock;
    std::unordered_map<uintptr_t, Menu> menus;
    // Starts above the 16-bit range, so 16-bit command ids stay clear of submenu handles when
    // Locate compares one number with both.
    uintptr_t next = 0x20000;
};

MenuTable& Table() {
    // The first caller builds the table, and the language makes that happen once even when threads
    // race.
    static auto* table = new MenuTable;  // lives until exit
    return *table;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// Gives null for an unknown or destroyed handle. The pointer survives adding and erasing other
// menus, because unordered_map does not move its nodes; it dies with its own entry.
Menu* Find(HMENU handle) {
    auto& menus = Table().menus;
    auto found = menus.find(reinterpret_cast<uintptr_t>(handle));
    return found == menus.end() ? nullptr : &found->second;
}

HMENU NewMenu(bool popup) {
    MenuTable& table = Table();
    Guard guard(table.lock);
    // Handles go up by 4: 0x20000, then 0x20004. A destroyed menu's value is not reused at once,
    // so a stale handle keeps failing instead of naming a newer menu. The loop below matters when
    // the counter has wrapped onto live entries.
    uintptr_t value = table.next;
    while (table.menus.count(value)) value += 4;
    table.next = value + 4;
    table.menus[value].popup = popup;
    return reinterpret_cast<HMENU>(value);
}

// A null `menu` means nothing was found. The index holds only until that menu's items are inserted
// or erased.
struct Located {
    Menu* menu = nullptr;
    size_t index = 0;
};

// An item by position, or by command anywhere below `handle` (the platform searches the
// submenus too); a popup item matches by its submenu handle as well.
Located Locate(HMENU handle, UINT item, UINT flags, int depth = 0) {
    Menu* menu = Find(handle);
    // The starting menu is depth 0, so depths 0 to 16 are searched. A cycle of submenus ends here
    // instead of using up the stack.
    if (!menu || depth > kMaxMenuDepth) return {};
    if (flags & MF_BYPOSITION) {
        if (item < menu->items.size()) return Located{menu, item};
        return {};
    }
    // The menu's own items go before anything nested: if id 5 is item 3 here and also sits inside
    // the popup at item 0, the answer is item 3.
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& entry = menu->items[i];
        if (!entry.submenu && entry.id == item) return Located{menu, i};
        if (entry.submenu && reinterpret_cast<uintptr_t>(entry.submenu) == item) return Located{menu, i};
    }
    for (const MenuItem& entry : menu->items) {
        if (!entry.submenu) continue;
        // The result names the inner menu, so callers edit the submenu that holds the item, not
        // the menu they were given.
        Located inner = Locate(entry.submenu, item, flags, depth + 1);
        if (inner.menu) return inner;
    }
    return {};
}

// With MF_POPUP, `item` is a submenu handle that must be in the table. On false the type and state
// are already overwritten, so callers pass a new item or a copy. `data` is not touched, which is
// why ModifyMenuW keeps it.
bool FillItem(MenuItem& entry, UINT flags, UINT_PTR item, LPCWSTR text) {
    // `flags` mixes type, state and lookup bits such as MF_BYPOSITION, and the masks sort them
    // out. A bit that is absent gets cleared: modifying a checked item without MF_CHECKED unchecks
    // it.
    entry.type = flags & (MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK | MFT_RADIOCHECK);
    entry.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE);
    if (flags & MF_POPUP) {
        HMENU submenu = reinterpret_cast<HMENU>(item);
        if (!Find(submenu)) return false;
        entry.submenu = submenu;
        entry.id = UINT(item);
    } else {
        entry.submenu = nullptr;
        entry.id = UINT(item);
    }
    entry.text = (text && !(flags & MF_SEPARATOR)) ? std::u16string(text) : std::u16string();
    return true;
}

void DestroyTree(HMENU handle, int depth) {
    Menu* menu = Find(handle);
    if (!menu) return;
    // The items are moved out because the erase frees their vector. With the entry gone before the
    // recursion, a submenu that leads back to this menu finds nothing and stops.
    std::vector<MenuItem> items = std::move(menu->items);
    Table().menus.erase(reinterpret_cast<uintptr_t>(handle));
    if (depth >= kMaxMenuDepth) return;
    for (const MenuItem& entry : items)
        if (entry.submenu) DestroyTree(entry.submenu, depth + 1);
}

// Searches in Locate's order, but popups and separators do not match the id. An index is pushed
// before a descent and popped when it fails, so a failed search leaves `path` as it was. Item 2 of
// the popup at item 0 gives {0, 2}.
bool PathTo(HMENU handle, UINT id, std::vector<int>& path, int depth) {
    Menu* menu = Find(handle);
    if (!menu || depth > kMaxMenuDepth) return false;
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& entry = menu->items[i];
        if (!entry.submenu && !entry.Separator() && entry.id == id) {
            path.push_back(int(i));
            return true;
        }
    }
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& entry = menu->items[i];
        if (!entry.submenu) continue;
        path.push_back(int(i));
        if (PathTo(entry.submenu, id, path, depth + 1)) return true;
        path.pop_back();
    }
    return false;
}

HMENU BuildFromTemplate(const MenuItemTemplate* items, UINT count, bool popup, int depth) {
    if (depth > kMaxMenuDepth || count > kMaxMenuItems) return nullptr;
    HMENU menu = popup ? CreatePopupMenu() : CreateMenu();
    for (UINT i = 0; i < count; ++i) {
        const MenuItemTemplate& item = items[i];
        if (item.flags & MF_POPUP) {
            // The submenu must exist before it is appended, since FillItem refuses a handle that
            // is not in the table.
            HMENU submenu = BuildFromTemplate(item.items, item.itemCount, true, depth + 1);
            if (!submenu) {
                // This also destroys the submenus appended so far, so a failure deep in the
                // template leaves no half-built tree.
                DestroyMenu(menu);
                return nullptr;
            }
            AppendMenuW(menu, item.flags, reinterpret_cast<UINT_PTR>(submenu), item.text);
        } else {
            AppendMenuW(menu, item.flags, item.id, item.text);
        }
    }
    return menu;
}

}  // namespace

// On false, `*items` keeps its old content.
bool MenuItems(HMENU handle, std::vector<MenuItem>* items) {
    Guard guard(Table().lock);
    Menu* menu = Find(handle);
    if (!menu) return false;
    *items = menu->items;
    return true;
}

std::vector<int> MenuPathTo(HMENU menu, UINT id) {
    Guard guard(Table().lock);
    std::vector<int> path;
    if (!PathTo(menu, id, path, 0)) path.clear();
    return path;
}

}  // namespace platform::user

using platform::user::ERROR_MENU_ITEM_NOT_FOUND;
using platform::user::Find;
using platform::user::Guard;
using platform::user::Locate;
using platform::user::Located;
using platform::user::MenuItem;
using platform::user::Table;

HMENU CreateMenu() {
    return platform::user::NewMenu(false);
}

HMENU CreatePopupMenu() {
    return platform::user::NewMenu(true);
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
    const platform::MenuTemplate* menu = platform::FindMenuTemplate(instance, name);
    if (!menu) return nullptr;
    return platform::user::BuildFromTemplate(menu->items, menu->itemCount, false, 0);
}

BOOL DestroyMenu(HMENU menu) {
    Guard guard(Table().lock);
    if (!Find(menu)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    platform::user::DestroyTree(menu, 0);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    Guard guard(Table().lock);
    return Find(menu) != nullptr;
}

// `position` names the item to insert before. UINT(-1), or an item that is not found, means the
// end of `handle`: position 5 in a menu of three items inserts at index 3. A command id may match
// inside a submenu, and the new item then goes there.
BOOL InsertMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR item, LPCWSTR text) {
    Guard guard(Table().lock);
    platform::user::Menu* menu = Find(handle);
    if (!menu || menu->items.size() >= platform::user::kMaxMenuItems) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    MenuItem entry;
    if (!platform::user::FillItem(entry, flags, item, text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t at = menu->items.size();
    if (position != UINT(-1)) {
        Located found = Locate(handle, position, flags);
        if (found.menu) {
            found.menu->items.insert(found.menu->items.begin() + ptrdiff_t(found.index), std::move(entry));
            return TRUE;
        }
    }
    menu->items.insert(menu->items.begin() + ptrdiff_t(at), std::move(entry));
    return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text) {
    return InsertMenuW(menu, UINT(-1), flags | MF_BYPOSITION, item, text);
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCWSTR text) {
    Guard guard(Table().lock);
    Located found = Locate(menu, position, flags);
    if (!found.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    MenuItem& entry = found.menu->items[found.index];
    HMENU old = entry.submenu;
    // Filling a copy leaves the stored item unchanged when the new submenu handle is refused.
    MenuItem replaced = entry;
    if (!platform::user::FillItem(replaced, flags, item, text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    entry = std::move(replaced);
    // A popup replaced by something else takes its old submenu with it, as on the platform.
    if (old && old != entry.submenu) platform::user::DestroyTree(old, 0);
    return TRUE;
}

// A removed popup's submenu stays in the table, so its handle can be attached elsewhere or must be
// destroyed by the caller. DeleteMenu destroys it instead.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    Guard guard(Table().lock);
    Located found = Locate(menu, position, flags);
    if (!found.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    found.menu->items.erase(found.menu->items.begin() + ptrdiff_t(found.index));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    Guard guard(Table().lock);
    Located found = Locate(menu, position, flags);
    if (!found.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Read before the erase, which destroys the item that holds the handle.
    HMENU submenu = found.menu->items[found.index].submenu;
    found.menu->items.erase(found.menu->items.begin() + ptrdiff_t(found.index));
    if (submenu) platform::user::DestroyTree(submenu, 0);
    return TRUE;
}

// Returns the previous grayed and disabled bits, or UINT(-1) when nothing matches. MF_ENABLED is
// zero, so passing neither bit enables the item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    Guard guard(Table().lock);
    Located found = Locate(menu, item, flags);
    if (!found.menu) return UINT(-1);
    MenuItem& entry = found.menu->items[found.index];
    const UINT previous = entry.state & (MF_GRAYED | MF_DISABLED);
    entry.state = (entry.state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    Guard guard(Table().lock);
    Located found = Locate(menu, item, flags);
    if (!found.menu) return DWORD(-1);
    MenuItem& entry = found.menu->items[found.index];
    const DWORD previous = entry.state & MF_CHECKED;
    entry.state = (entry.state & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

// Works in the one menu that holds `first`, which may be a submenu when searching by command. With
// positions 2 to 4 and `check` 3, items 2 and 4 lose their check mark and 3 gets a radio mark;
// popups and items outside the range stay as they are. FALSE when no item was checked, though
// others may have been cleared.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    Guard guard(Table().lock);
    Located anchor = Locate(menu, first, flags);
    if (!anchor.menu) return FALSE;
    std::vector<MenuItem>& items = anchor.menu->items;
    bool checked = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const UINT key = (flags & MF_BYPOSITION) ? UINT(i) : items[i].id;
        if (items[i].submenu || key < first || key > last) continue;
        if (key == check) {
            items[i].state |= MF_CHECKED;
            items[i].type |= MFT_RADIOCHECK;
            checked = true;
        } else {
            items[i].state &= ~MF_CHECKED;
        }
    }
    return checked;
}

HMENU GetSubMenu(HMENU handle, int position) {
    Guard guard(Table().lock);
    platform::user::Menu* menu = Find(handle);
    if (!menu || position < 0 || size_t(position) >= menu->items.size()) return nullptr;
    return menu->items[size_t(position)].submenu;
}

// A popup answers UINT(-1), just like a bad position, although its entry stores an id.
UINT GetMenuItemID(HMENU handle, int position) {
    Guard guard(Table().lock);
    platform::user::Menu* menu = Find(handle);
    if (!menu || position < 0 || size_t(position) >= menu->items.size()) return UINT(-1);
    const MenuItem& entry = menu->items[size_t(position)];
    return entry.submenu ? UINT(-1) : entry.id;
}

int GetMenuItemCount(HMENU handle) {
    Guard guard(Table().lock);
    platform::user::Menu* menu = Find(handle);
    if (!menu) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return int(menu->items.size());
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    Guard guard(Table().lock);
    Located found = Locate(menu, item, flags);
    if (!found.menu) return UINT(-1);
    const MenuItem& entry = found.menu->items[found.index];
    UINT state = entry.state | entry.type;
    if (entry.submenu) {
        platform::user::Menu* sub = Find(entry.submenu);
        // A popup reports its item count above the low byte: an enabled text popup with three
        // items gives 0x310, and a submenu that no longer exists counts as 0.
        state |= MF_POPUP | (UINT(sub ? sub->items.size() : 0) << 8);
    }
    return state;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
    if (!info) return FALSE;
    Guard guard(Table().lock);
    Located found = Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!found.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    const MenuItem& entry = found.menu->items[found.index];
    if (info->fMask & MIIM_STATE) info->fState = entry.state;
    if (info->fMask & MIIM_ID) info->wID = entry.id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = entry.submenu;
    if (info->fMask & MIIM_DATA) info->dwItemData = entry.data;
    if (info->fMask & MIIM_TYPE) {
        info->fType = entry.type;
        // With a buffer the text is copied (cch is its size, then the units copied); without
        // one cch receives the text's length.
        if (info->dwTypeData && info->cch > 0 && !entry.Separator()) {
            // One unit is kept for the terminator: with `cch` 5, "Settings" is copied as "Sett"
            // and `cch` becomes 4.
            const size_t n = std::min(entry.text.size(), size_t(info->cch) - 1);
            std::copy_n(entry.text.data(), n, info->dwTypeData);
            info->dwTypeData[n] = 0;
            info->cch = UINT(n);
        } else {
            info->cch = UINT(entry.text.size());
        }
    }
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
    if (!info) return FALSE;
    Guard guard(Table().lock);
    Located found = Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!found.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    MenuItem& entry = found.menu->items[found.index];
    if (info->fMask & MIIM_SUBMENU) {
        // Checked before any field is written, so a dead submenu handle leaves the item as it was.
        if (info->hSubMenu && !Find(info->hSubMenu)) return FALSE;
        entry.submenu = info->hSubMenu;
    }
    if (info->fMask & MIIM_STATE) entry.state = info->fState;
    if (info->fMask & MIIM_ID) entry.id = info->wID;
    if (info->fMask & MIIM_DATA) entry.data = info->dwItemData;
    if (info->fMask & MIIM_TYPE) {
        entry.type = info->fType;
        entry.text =
            (info->dwTypeData && !(info->fType & MFT_SEPARATOR)) ? std::u16string(info->dwTypeData) : u"";
    }
    return TRUE;
}

// Without a buffer the full length is returned. Otherwise the text is cut to fit: "Open" with
// `outSize` 4 gives "Ope" and returns 3.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR out, int outSize, UINT flags) {
    Guard guard(Table().lock);
    Located found = Locate(menu, item, flags);
    if (!found.menu) return 0;
    const std::u16string& text = found.menu->items[found.index].text;
    if (!out || outSize <= 0) return int(text.size());
    const size_t n = std::min(text.size(), size_t(outSize) - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return int(n);
}
