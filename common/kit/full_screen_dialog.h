// What the full-screen dialogs share with the shell: their soft-key bar, the work area with the
// title bar's Cancel button, the left key's own text, and activation and setting changes.
#pragma once

#include "common/kit/window.h"
#include "platform/shell.h"

// Creates the bar `menuBarId` and sizes the dialog full screen with a Cancel button. On failure
// the platform's out-of-memory message is shown and the dialog ends with 2; false then.
bool InitFullScreenDialog(HWND dialog, UINT menuBarId, HWND* menuBar);
// Gives the key of command `command` on the bar the text.
void SetSoftKeyText(HWND menuBar, int command, LPCWSTR text);
// Enables or greys the key of command `command` on the bar.
void EnableSoftKey(HWND menuBar, int command, bool enabled);
// What every full-screen dialog answers alike: WM_ACTIVATE and WM_SETTINGCHANGE go to the
// shell's handlers, WM_CLOSE ends the dialog with 2, and WM_DESTROY destroys its one control and
// the bar. True when the message was one of these; `result` is then the dialog procedure's.
bool HandleFullScreenMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info,
                             IDvWindow& control, HWND& menuBar, INT_PTR* result);
