// The modal loop that dialogs, message boxes and popup menus share, with the test device's
// scripted answers applied the same way for each.
#pragma once

#include <functional>

#include "platform/user.h"

namespace platform::user {

// Runs the loop of a modal window that `ended` reports the end of, with the scripted answer
// applied as the test device expects: once the window's queue is idle, `answer.drive` runs
// with the window; once it is idle again and the window has not ended itself, `endWith` is
// called with the scripted result. Unscripted windows just run. False when the loop stopped
// for WM_QUIT or because the window went away. `input` as for RunModalLoop.
bool RunScriptedModal(HWND window, ModalScript script, const ModalAnswer& answer,
                      const std::function<bool()>& ended, const std::function<void(INT_PTR)>& endWith,
                      const std::function<bool(MSG&)>& preTranslate, ModalInput input);

}  // namespace platform::user
