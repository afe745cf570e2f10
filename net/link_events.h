// Link events (WM_LINK_EVENT codes): what links and the SSH engine report to the terminal
// window through their sink. The same numbers are the SSH engine's owner-callback codes.
#pragma once

#include "platform/types.h"

constexpr UINT WM_LINK_EVENT = 0x8274;  // wParam: LINKEVT_* code, lParam: detail
// A link event passed on to the open transfer progress window, wParam and lParam as above; a
// transfer also posts it to itself to continue on the UI thread.
constexpr UINT WM_TRANSFER_LINK_EVENT = 0x8276;

constexpr int LINKEVT_STATE = 100;
constexpr int LINKEVT_CONNECT = 150;
constexpr int LINKEVT_RESOLVE = 200;
constexpr int LINKEVT_SSH_REQUESTED = 251;
constexpr int LINKEVT_SSH_STARTED = 252;
constexpr int LINKEVT_SSH_DENIED = 253;
constexpr int LINKEVT_X11_FORWARDING = 255;
constexpr int LINKEVT_AGENT_FORWARDING = 256;
constexpr int LINKEVT_SSH_READY = 270;
constexpr int LINKEVT_CHANNEL_CLOSED = 290;
constexpr int LINKEVT_BRIDGE = 300;
constexpr int LINKEVT_TRANSFER_NEXT_FILE = 310;
constexpr int LINKEVT_NETWORK_PATH = 350;
constexpr int LINKEVT_PROMPT = 500;
constexpr int LINKEVT_GET_TERMINAL_SIZE = 510;
constexpr int LINKEVT_MESSAGE_BOX = 530;
constexpr int LINKEVT_TEXT = 550;
constexpr int LINKEVT_TEXT_LINES = 551;
constexpr int LINKEVT_ERROR_TEXT = 552;
constexpr int LINKEVT_WARNING_TEXT = 553;
constexpr int LINKEVT_AGENT_GET = 700;
constexpr int LINKEVT_AGENT_STORE = 701;
constexpr int LINKEVT_AGENT_FORGET = 702;
constexpr int LINKEVT_AGENT_LIST_SSH1_KEYS = 710;
constexpr int LINKEVT_AGENT_LIST_SSH2_KEYS = 720;

// Details of LINKEVT_STATE.
constexpr LPARAM LINKSTATE_CONNECTED = 10;
constexpr LPARAM LINKSTATE_CLOSING = 11;
constexpr LPARAM LINKSTATE_CLOSED = 12;

// Details of LINKEVT_CONNECT.
constexpr LPARAM LINKCONNECT_TRYING = 10;
constexpr LPARAM LINKCONNECT_CONNECTED = 11;
constexpr LPARAM LINKCONNECT_FAILED = 12;

// Details of LINKEVT_RESOLVE.
constexpr LPARAM LINKRESOLVE_RESOLVING = 20;
constexpr LPARAM LINKRESOLVE_FOUND = 21;
constexpr LPARAM LINKRESOLVE_NOT_FOUND = 22;
constexpr LPARAM LINKRESOLVE_INVALID = 23;

// Details of LINKEVT_NETWORK_PATH.
constexpr LPARAM LINKPATH_CHECKING = 10;
constexpr LPARAM LINKPATH_NOT_AVAILABLE = 11;
