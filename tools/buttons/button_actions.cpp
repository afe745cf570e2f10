/*
 * Translates between the names, codes and menu commands of the button actions. One table,
 * kButtonActions, drives it all: name lookup and code check search it, and the popup is built from
 * it and maps the chosen command back to a table entry. A new table row therefore shows up in all
 * three without changes here.
 */
#include "tools/buttons/button_actions.h"

#include <iterator>

#include "platform/text.h"

namespace {

// Menu command of the default entry; the actions take 100 + their table index.
constexpr UINT kDefaultCommand = 1;
constexpr UINT kFirstActionCommand = 100;

void AppendGroup(HMENU menu, ButtonActionGroup group) {
    for (size_t i = 0; i < std::size(kButtonActions); ++i) {
        if (kButtonActions[i].group != group) continue;
        // Break stands apart from the cursor keys.
        if (kButtonActions[i].code == 3) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        // The command holds the table index, not the place in the menu: F1 is entry 2, so its
        // command is 102 in whichever menu it appears.
        AppendMenuW(menu, MF_STRING, kFirstActionCommand + i, kButtonActions[i].name);
    }
}

}  // namespace

int32_t ActionCodeFromName(LPCWSTR name) {
    if (!name || !name[0]) return -1;
    for (const IDvButtonAction& action : kButtonActions)
        if (lstrcmpiW(name, action.name) == 0) return action.code;
    // No table entry has the code -1, so IsButtonActionCode rejects this result.
    return -1;
}

bool IsButtonActionCode(int32_t code) {
    for (const IDvButtonAction& action : kButtonActions)
        if (action.code == code) return true;
    return false;
}

LPCWSTR ShowActionMenu(HWND owner, LPCWSTR defaultText, int x, int y) {
    HMENU menu = CreatePopupMenu();
    HMENU functionKeys = CreatePopupMenu();
    HMENU specialKeys = CreatePopupMenu();
    // The submenus are not attached yet, so each menu that was created must be destroyed by
    // itself.
    if (!menu || !functionKeys || !specialKeys) {
        if (menu) DestroyMenu(menu);
        if (functionKeys) DestroyMenu(functionKeys);
        if (specialKeys) DestroyMenu(specialKeys);
        return nullptr;
    }
    AppendMenuW(menu, MF_STRING, kDefaultCommand, defaultText);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendGroup(menu, ButtonActionGroup::Main);
    AppendGroup(functionKeys, ButtonActionGroup::FunctionKey);
    AppendGroup(specialKeys, ButtonActionGroup::SpecialKey);
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(functionKeys), u"Function Key");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(specialKeys), u"Special Key");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendGroup(menu, ButtonActionGroup::LastBlock);
    const UINT chosen = UINT(TrackPopupMenuEx(
        menu, TPM_LEFTALIGN | TPM_VCENTERALIGN | TPM_NONOTIFY | TPM_RETURNCMD, x, y, owner, nullptr));
    DestroyMenu(menu);  // its submenus go with it
    // This is the caller's own pointer, valid as long as the caller's text; the other names are
    // constants.
    if (chosen == kDefaultCommand) return defaultText;
    // A dismissed menu gives 0 and falls through to null, while 102 gives entry 2, "F1".
    if (chosen >= kFirstActionCommand && chosen - kFirstActionCommand < std::size(kButtonActions))
        return kButtonActions[chosen - kFirstActionCommand].name;
    return nullptr;
}
