// The main window's soft-key bar, which follows the session: idle, connecting, connected.
#pragma once

#include "platform/types.h"

class IDvApplication;

constexpr UINT IDR_MENUBAR_IDLE = 1000;        // no link
constexpr UINT IDR_MENUBAR_CONNECTED = 1001;   // the link is up
constexpr UINT IDR_MENUBAR_CONNECTING = 1002;  // the link is being opened

// The first key of the connected bar and the connected bar's items that follow the link.
constexpr UINT IDM_KEYBAR = 1214;
constexpr UINT IDM_CONNECTION_INFO = 1250;
constexpr UINT IDM_LOGIN_AGENT = 1360;

// Replaces the main window's bar by bar `id`; the previous one is destroyed. On failure the
// program has no bar: the out-of-memory message is shown and the main window is closed.
bool SetMenuBar(IDvApplication& app, UINT id);
// The command of the current bar's first soft key, or 0.
UINT FirstSoftKeyCommand(const IDvApplication& app);
