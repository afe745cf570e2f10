// The port-forwarding program: one window that runs one forwarding session at a time from the
// token whose name it holds, with a log pane, a soft-key bar and the session's events.
//
// Threads: everything here runs on the UI thread; the connection's threads reach it only
// through PostForwardingEvent, which turns each event into WM_LINK_EVENT to the main window.
#pragma once

#include <memory>

#include "common/application_key.h"
#include "common/strings.h"
#include "platform/shell.h"
#include "platform/types.h"
#include "portforward/app/log_view.h"
#include "portforward/forwarding/forward_connection.h"

constexpr LPCWSTR kForwarderWindowClass = u"PelicantermTubex";
constexpr LPCWSTR kForwarderTitle = u"Pelicanterm.Tubex/Mobile";
constexpr LPCWSTR kLastTokenValue = kLastTubexValue;

// Commands of the window, its soft keys and its popup menu.
constexpr UINT IDC_FORWARDER_MINIMIZE = 1;
constexpr UINT IDC_FORWARDER_HIDE = 2;
constexpr UINT IDC_FORWARDER_FRONT = 490;
constexpr UINT IDC_FORWARDER_CONNECT = 500;
constexpr UINT IDC_FORWARDER_DISCONNECT = 510;
constexpr UINT IDC_FORWARDER_EXIT_SESSION = 520;
constexpr UINT IDM_FORWARDER_TOGGLE = 1100;
constexpr UINT IDM_FORWARDER_SELECT = 1150;
constexpr UINT IDM_FORWARDER_ADD_EDIT = 1151;
constexpr UINT IDM_FORWARDER_HOME = 1152;
constexpr UINT IDM_FORWARDER_EXIT = 1153;
constexpr UINT IDM_FORWARDER_SESSION_INFO = 1161;
constexpr UINT IDM_FORWARDER_TAKE_LAST = 1500;
constexpr UINT IDM_FORWARDER_TAKE_COMMAND_LINE = 1501;
constexpr UINT IDR_FORWARDER_MENUBAR = 1000;
constexpr UINT IDR_FORWARDER_ACCELERATORS = 500;
constexpr int IDC_FORWARDER_LOG = 501;
constexpr DWORD kStatusBubbleId = 17790;

// Connection states.
constexpr int kForwarderIdle = 0;
constexpr int kForwarderConnecting = 1;
constexpr int kForwarderForwarding = 2;
constexpr int kForwarderDisconnecting = 3;

struct IDvForwarderApp {
    HINSTANCE instance = nullptr;
    HWND mainWindow = nullptr;
    HWND menuBar = nullptr;
    SHACTIVATEINFO activateInfo{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};
    int localForwardsUp = 0;
    int localBridges = 0;
    int remoteForwardsUp = 0;
    int remoteBridges = 0;
    std::unique_ptr<IDvForwardConnection> connection;
    int state = kForwarderIdle;
    IDvLogView log;
    IDvWideString dataHome;
    IDvWideString tokenName;  // relative to the ssh\pf folder, without ".pel"
    IDvWideString page;       // the status bubble's HTML last built
    HICON bubbleIcon = nullptr;
    std::unique_ptr<IDvProxySettings> proxy;  // of the session defaults; null: direct
    const GUID* bubbleClass = nullptr;  // null: no bubble shown; else the form it was added with
};

extern IDvForwarderApp g_forwarder;

// Start-up: hands the command line to a running instance, or opens the window. False when
// this process is to end.
bool InitForwarderInstance(HINSTANCE instance, LPCWSTR commandLine, int show);
LRESULT ForwarderWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void ToggleForwardingSession();
// Minimises the window; unless a bubble is shown, the next visible top-level window below it
// comes to the front.
void MinimizeForwarderWindow();
void SetConnectionState(int state);
// The owner callback of the connection (userData: the main window).
int32_t PostForwardingEvent(int32_t code, intptr_t detail, intptr_t window);
void OnForwardingEvent(int code, LPARAM detail);
// The forward report of one list into the log; the forwards that are up. *allUp tells
// whether every forward of the list is.
int ReportForwards(const IDvForwardSpecList& list, bool local, bool* allUp);

// The status bubble's HTML into the page field, with the buttons of the full form or without.
void BuildStatusPage(bool buttons);
extern const GUID kReadyBubbleClass;
extern const GUID kFullBubbleClass;
// Replaces a shown bubble by the ready form (ready set while forwarding) or the full form.
void ShowStatusNotification(bool ready);
void RemoveStatusNotification();
// The shown bubble's page replaced by a new full-form page.
void UpdateStatusNotification();

// Reads the session defaults of the data home: the crypto engine is applied, the proxy kept.
void LoadForwarderDefaults();
// The global options' connection-manager choice; false when the file or the value is missing.
bool LoadUseConnectionManager();

// The token file of the current name; false when the name is empty.
bool GetForwardingTokenPath(IDvWideString& path);
// Reads and deletes `LastTubex`; with take, a new name becomes the token name (true then).
bool TakeLastForwardingToken(bool take);
// Writes `LastTubex` = the token name, or deletes it when the name is empty.
void StoreLastForwardingToken();
// A path into a data home's ssh\pf folder: the data home before the marker and, for an existing
// file, the token's path after it. False outside any such folder or for a missing parent.
bool SplitForwardingTokenPath(LPCWSTR path, IDvWideString& folder, IDvWideString& name);
// An existing item becomes the data home (a last component "Pelicanterm" cut off; another home
// clears the token name); otherwise the default home is taken and false returned.
bool SetDataHome(LPCWSTR path);
// A command-line token path: its data home and token name. True when a token was taken.
bool SetTokenFromPath(LPCWSTR text);
// The cascading menu of the ssh\pf folder's tokens at (x, y), or above the soft-key bar when both
// are -1; a chosen token becomes the token name.
void PickForwardingToken(int x, int y);
// The folder picker preset to the data home; the chosen folder goes to ChangeDataHome.
void PickDataHomeFolder();
// SetDataHome, with the invalid-path box when the folder is refused.
void ChangeDataHome(LPCWSTR path);
