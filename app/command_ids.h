// Command ids of the terminal program's main window (WM_COMMAND wParam).
#pragma once

#include "platform/types.h"

constexpr WORD IDM_EXIT = 1213;               // Ctrl+Q and the menu's Exit
constexpr WORD IDM_OPEN_COMMAND_LINE = 1410;  // another instance left a command line in the registry
