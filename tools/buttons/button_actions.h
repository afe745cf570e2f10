// The actions a hardware button can be given: their names, codes and the popup to choose one.
#pragma once

#include "platform/user.h"

// The program's own actions; codes below 500 are virtual keys (3 is the break key).
constexpr int32_t BUTTON_ACTION_MACRO_MENU = 501;
constexpr int32_t BUTTON_ACTION_CONTROL_PICKER = 502;
constexpr int32_t BUTTON_ACTION_SCROLL_LOCK = 503;

// The popup group an action is listed in.
enum class ButtonActionGroup { Main, FunctionKey, SpecialKey, LastBlock };

struct IDvButtonAction {
    LPCWSTR name;
    int32_t code;
    ButtonActionGroup group;
};

// In the popup's order within each group.
inline constexpr IDvButtonAction kButtonActions[] = {
    {u"ESC", 27, ButtonActionGroup::Main},
    {u"Tab", 9, ButtonActionGroup::Main},
    {u"F1", 112, ButtonActionGroup::FunctionKey},
    {u"F2", 113, ButtonActionGroup::FunctionKey},
    {u"F3", 114, ButtonActionGroup::FunctionKey},
    {u"F4", 115, ButtonActionGroup::FunctionKey},
    {u"F5", 116, ButtonActionGroup::FunctionKey},
    {u"F6", 117, ButtonActionGroup::FunctionKey},
    {u"F7", 118, ButtonActionGroup::FunctionKey},
    {u"F8", 119, ButtonActionGroup::FunctionKey},
    {u"F9", 120, ButtonActionGroup::FunctionKey},
    {u"F10", 121, ButtonActionGroup::FunctionKey},
    {u"F11", 122, ButtonActionGroup::FunctionKey},
    {u"F12", 123, ButtonActionGroup::FunctionKey},
    {u"Home", 36, ButtonActionGroup::SpecialKey},
    {u"End", 35, ButtonActionGroup::SpecialKey},
    {u"Page Up", 33, ButtonActionGroup::SpecialKey},
    {u"Page Down", 34, ButtonActionGroup::SpecialKey},
    {u"Insert", 45, ButtonActionGroup::SpecialKey},
    {u"Delete", 46, ButtonActionGroup::SpecialKey},
    {u"Break", 3, ButtonActionGroup::SpecialKey},
    {u"Send Macro", BUTTON_ACTION_MACRO_MENU, ButtonActionGroup::LastBlock},
    {u"<CTRL> Key Panel", BUTTON_ACTION_CONTROL_PICKER, ButtonActionGroup::LastBlock},
    {u"Scroll Lock", BUTTON_ACTION_SCROLL_LOCK, ButtonActionGroup::LastBlock},
};

// The code of the named action (letter case ignored); -1 for null, empty or unknown text.
int32_t ActionCodeFromName(LPCWSTR name);
// Whether a button may carry the code.
bool IsButtonActionCode(int32_t code);
// The action menu at (x, y), vertically centred on it. Returns the chosen action's name, the
// default text when the first entry was chosen, or null when the menu was dismissed.
LPCWSTR ShowActionMenu(HWND owner, LPCWSTR defaultText, int x, int y);
