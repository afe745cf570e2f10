// Shell services the windows use: the input-method mode and shortcut targets.
#pragma once

#include "platform/user.h"

// Asks the shell for the window's input mode, then reads it back. 1 only when both calls
// succeed and the mode read back is the one asked for. `readBack` (may be null) receives the
// mode read back, or the mode asked for when a call failed.
int SetInputMode(HWND window, DWORD mode, DWORD* readBack);

// Units of the path buffer GetShortcutTarget works in.
constexpr int kShortcutPathUnits = 260;
// Replaces the shortcut file's path in `path` (kShortcutPathUnits units) by its target, without
// the quotes around it. Nonzero when a target was found; otherwise `path` is emptied.
BOOL GetShortcutTarget(WCHAR* path);
