// The main window's commands: one table while no link exists, one while a link exists, and the
// operations behind them.
#pragma once

#include "app/application.h"

// WM_COMMAND from menus (code 0), accelerators (1) and the shell (0x1000); others are ignored.
void OnCommand(IDvApplication& app, WPARAM wParam, LPARAM lParam);
void ExecuteIdleCommand(IDvApplication& app, UINT id);
void ExecuteSessionCommand(IDvApplication& app, UINT id);

// Soft keys 1 and 2: a session is closed; without one the program is minimised or closed.
void CloseOrMinimize(IDvApplication& app);
// Asks first when a link exists and ConfirmDisconnectWhenExit is on; then closes the link
// without its closing report and closes the main window.
void ExitProgram(IDvApplication& app);
// A new data home: reported when the path is not usable; a different home is stored and the
// settings are read from it.
void ChangeHomeFolder(IDvApplication& app, LPCWSTR path);
// The link's report (its detail text), when it has one.
void ShowSessionInfo(IDvApplication& app);
// Scroll lock: leaves full screen and the text bar first, then switches view mode.
// While a capture writes its file, ends it and says so; otherwise runs the capture dialog.
void ToggleSessionCapture(IDvApplication& app);
void ToggleViewMode(IDvApplication& app);
// Stops the macro runner and closes the link with the reason; held output is released.
void CloseSessionLink(IDvApplication& app, int reason);
