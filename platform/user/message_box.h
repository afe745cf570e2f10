// The message box window, for tests that read and press its buttons.
#pragma once

#include <string>
#include <vector>

#include "platform/user.h"

namespace platform::user {

inline constexpr const WCHAR* kMessageBoxClass = u"MessageBox";

struct MessageBoxView {
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
    std::vector<int> buttons;  // IDOK...IDNO, left to right
    int selected = 0;          // index into buttons
};

// False when `box` is not a message box that is open now.
bool ReadMessageBox(HWND box, MessageBoxView* view);
// The button's rectangle in screen coordinates.
bool MessageBoxButtonRect(HWND box, int id, RECT* rect);

}  // namespace platform::user
