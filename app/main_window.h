// The main window's class procedure: finds the application object the window was created with
// and hands every message to it.
#pragma once

#include "platform/user.h"

LRESULT MainWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
