// Command ids of the terminal program's main window (WM_COMMAND wParam): the soft keys and menu
// items of its bars, and the private commands other windows send it.
#pragma once

#include "platform/types.h"

// Soft keys 1 and 2, and the title bar's OK button.
constexpr WORD IDM_SOFT_KEY_1 = 1;
constexpr WORD IDM_SOFT_KEY_2 = 2;

// The idle bar.
constexpr WORD IDM_ADDRESS_BOOK = 1210;
constexpr WORD IDM_NEW_TELNET = 1220;
constexpr WORD IDM_NEW_TCP_DIRECT = 1221;
constexpr WORD IDM_NEW_COM_PORT = 1222;
constexpr WORD IDM_NEW_MODEM = 1223;
constexpr WORD IDM_NEW_SSH = 1230;
constexpr WORD IDM_KNOWN_HOSTS = 1232;
constexpr WORD IDM_HOME_FOLDER = 1235;
constexpr WORD IDM_CLEAR_HISTORY = 1237;
constexpr WORD IDM_OPTIONS_GENERAL = 1240;
constexpr WORD IDM_OPTIONS_SCREEN = 1241;
constexpr WORD IDM_OPTIONS_CONNECTION = 1242;
constexpr WORD IDM_OPTIONS_TERMINAL = 1244;
constexpr WORD IDM_KEY_MAPS = 1245;
constexpr WORD IDM_COLOR_MAPS = 1246;
constexpr WORD IDM_MACROS = 1247;
constexpr WORD IDM_PING = 1330;
constexpr WORD IDM_PORT_FORWARD_MANAGER = 1340;
constexpr WORD IDM_ABOUT = 1370;

// Both bars.
constexpr WORD IDM_DISCONNECT = 1212;
constexpr WORD IDM_EXIT = 1213;  // Ctrl+Q and the menu's Exit

// The connected bar.
constexpr WORD IDM_SESSION_INFO = 1250;
constexpr WORD IDM_TEXT_BAR = 1251;
constexpr WORD IDM_RUN_MACRO = 1252;
constexpr WORD IDM_SCROLL_LOCK = 1253;
constexpr WORD IDM_CLEAR_SCREEN = 1254;
constexpr WORD IDM_RESET_TERMINAL = 1255;
constexpr WORD IDM_FULL_SCREEN = 1256;
constexpr WORD IDM_FULL_SCREEN_ON = 1257;
constexpr WORD IDM_VIRTUAL_SCREEN = 1258;
constexpr WORD IDM_NO_POWER_SAVE = 1259;
constexpr WORD IDM_UPLOAD = 1260;
constexpr WORD IDM_DOWNLOAD = 1262;
constexpr WORD IDM_FILE_BROWSER = 1263;
constexpr WORD IDM_SESSION_CAPTURE = 1300;

// Private commands.
constexpr WORD IDM_OPEN_COMMAND_LINE = 1410;  // another instance left a command line in the registry
constexpr WORD IDM_FOCUS_WINDOW = 1420;       // lParam: a window that got the focus
constexpr WORD IDM_GET_FOCUS_WINDOW = 1421;   // lParam: where to write the remembered focus window
constexpr WORD IDM_RESTORE_FOCUS = 1422;
