// The dialog class and the state each dialog window keeps beyond its DWL_ slots.
#pragma once

#include "platform/user.h"

namespace platform::user {

// Registers "Dialog" on first use.
void EnsureDialogClass();
bool IsDialogWindow(HWND window);
// The dialog's default command (DM_SETDEFID, else a BS_DEFPUSHBUTTON button, else IDOK).
int DialogDefaultId(HWND dialog);
// Remembers the control that had the focus when the dialog was deactivated.
void SetDialogSavedFocus(HWND dialog, HWND control);

}  // namespace platform::user
