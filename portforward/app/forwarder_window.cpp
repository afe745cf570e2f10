// Start-up, the main window and its commands.
#include "app/command_argument.h"
#include "app/command_line.h"
#include "app/session_start.h"
#include "app/settings/data_home.h"
#include "app/single_instance.h"
#include "common/application_key.h"
#include "common/kit/message_box.h"
#include "common/kit/message_box_layout.h"
#include "common/kit/window.h"
#include "common/kit/window_painting.h"
#include "common/program_version.h"
#include "net/link_events.h"
#include "net/network_connection.h"
#include "platform/codepage.h"
#include "platform/controls.h"
#include "platform/display/display_backend.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/user.h"
#include "portforward/app/forwarder_app.h"
#include "portforward/forwarding/forwarding_token.h"

// The state shared by the window, the pickers and the token functions. The log's edit and the menu
// bar can be null, before they are created or when that fails, so their users test them first.
IDvForwarderApp g_forwarder;

namespace {

constexpr DWORD kForwarderStyle = 0x16000000;  // WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS
constexpr DWORD kForwarderExStyle = 0x80000000;
constexpr DWORD kLogExtraStyle = 0x201040;  // WS_VSCROLL | ES_WANTRETURN | ES_AUTOVSCROLL
constexpr UINT IDI_FORWARDER = 100;
constexpr int kLogFontTenths = 85;  // "Tahoma" 8.5 points
constexpr LPCWSTR kBanner = u"Pelicanterm.Tubex/Mobile\r\nVersion " PELICAN_PROGRAM_VERSION u"\r\nSSH port forwarding: local, remote and dynamic (SOCKS4, SOCKS4a, SOCKS5).";
constexpr LPCWSTR kAddEditText =
    u"If you wish to add or edit SSH port forward settings, please launch Pelicanterm/Mobile and use the menu item "
    u"[ Tools ] \u00bb [ SSH Port Forward Manager ].";
constexpr LPCWSTR kUserIdCaption = u"SSH | Pelicanterm.Tubex/Mobile";
constexpr LPCWSTR kStartFailed = u"Starting SSH port forwarding session failed.";

// SetConnectionState indexes this with the state, so the order must follow the state values: idle,
// connecting, forwarding, disconnecting.
const LPCWSTR kLeftKeyTexts[] = {u"Connect", u"Connecting...", u"Disconnect", u"Disconnecting..."};

// A running instance's window: the class and a title ending in the program's title.
HWND FindRunningForwarder() {
    HWND window = FindWindowW(kForwarderWindowClass, nullptr);
    if (!window) return nullptr;
    WCHAR title[128] = {};
    const int n = GetWindowTextW(window, title, 128);
    const int want = lstrlenW(kForwarderTitle);
    // The length is tested first, as a shorter title would put the compared tail before the
    // buffer.
    if (n < want || lstrcmpW(title + (n - want), kForwarderTitle) != 0) return nullptr;
    return window;
}

void LogLine(LPCWSTR text) {
    g_forwarder.log.AppendLine(text, true);
}

// The common way back from a start that fails after the connection object exists. The object must
// go as well as the state, since the Connect command wants both an idle state and no connection.
void StartFailed(bool corrupted) {
    g_forwarder.connection.reset();
    if (corrupted) LogLine(u"Invalid or corrupted configuration file.");
    LogLine(kStartFailed);
    SetConnectionState(kForwarderIdle);
}

// The header strip with the token name; its bottom. Paints only with paint set.
int PaintTokenName(HDC dc, bool paint) {
    RECT client{};
    GetClientRect(g_forwarder.mainWindow, &client);
    const LPCWSTR name = g_forwarder.tokenName.length > 0 ? g_forwarder.tokenName.Text() : u"(not set)";
    return DrawDialogHeader(dc, name, client, true, nullptr, 0, paint);
}

// With fit, the window first takes the work area above the soft-key bar.
void Layout(bool fit) {
    if (fit) {
        const RECT work = WorkAreaAboveBar(g_forwarder.menuBar);
        MoveWindow(g_forwarder.mainWindow, work.left, work.top, work.right - work.left,
                   work.bottom - work.top, FALSE);
    }
    RECT client{};
    GetClientRect(g_forwarder.mainWindow, &client);
    HDC dc = GetDC(g_forwarder.mainWindow);
    // A longer or shorter token name can change the header's height, so it is measured again on
    // each layout.
    const int top = PaintTokenName(dc, false);
    ReleaseDC(g_forwarder.mainWindow, dc);
    const int border = GetSystemMetrics(SM_CXBORDER);
    // The side borders are pushed out of view: with a border of 1 and a client width of 240 the
    // edit starts at -1 and is 242 wide.
    MoveWindow(g_forwarder.log.edit, -border, top, client.right + 2 * border, client.bottom - top, TRUE);
    // The text keeps clear of the pane's edges, which lie just outside the window.
    RECT format{};
    // Read after the move, because the margins are taken from the edit's new client area.
    GetClientRect(g_forwarder.log.edit, &format);
    format.left += 3 * border;
    format.top += 2 * GetSystemMetrics(SM_CYBORDER);
    SendMessageW(g_forwarder.log.edit, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&format));
}

// Runs the commands of the menu, the notification bubbles and a second instance. They can arrive
// late or in an unexpected state, so those that depend on the session test the state again instead
// of relying on greyed items.
void OnCommand(UINT id) {
    switch (id) {
        case IDC_FORWARDER_MINIMIZE:
            MinimizeForwarderWindow();
            return;
        case IDC_FORWARDER_HIDE:
            // Acts while the ready bubble is the one shown; with another bubble up, or none, the
            // command does nothing.
            if (g_forwarder.bubbleClass == &kReadyBubbleClass) ShowStatusNotification(false);
            return;
        case IDC_FORWARDER_FRONT:
            SetForegroundWindow(g_forwarder.mainWindow);
            return;
        case IDC_FORWARDER_CONNECT:
            // ToggleForwardingSession works both ways, so these tests make the command one-way: a
            // repeated Connect cannot end the session that the first one began.
            if (g_forwarder.state == kForwarderIdle && !g_forwarder.connection) ToggleForwardingSession();
            return;
        case IDC_FORWARDER_DISCONNECT:
            if (g_forwarder.connection) ToggleForwardingSession();
            return;
        case IDC_FORWARDER_EXIT_SESSION:
        case IDM_FORWARDER_EXIT:
            // Begins the disconnect but does not wait for it. The close is posted, and WM_DESTROY
            // deletes whatever is left of the connection.
            if (g_forwarder.connection) ToggleForwardingSession();
            PostMessageW(g_forwarder.mainWindow, WM_CLOSE, 0, 0);
            return;
        case IDM_FORWARDER_TOGGLE:
            ToggleForwardingSession();
            return;
        case IDM_FORWARDER_SELECT:
            // The name is locked during a session, as the header shows it and closing the window
            // stores it.
            if (g_forwarder.state == kForwarderIdle) PickForwardingToken(-1, -1);
            return;
        case IDM_FORWARDER_HOME:
            if (g_forwarder.state == kForwarderIdle) PickDataHomeFolder();
            return;
        case IDM_FORWARDER_ADD_EDIT: {
            IDvMessageBox box;
            box.Show(g_forwarder.mainWindow, kAddEditText, kForwarderTitle, MB_ICONINFORMATION);
            return;
        }
        case IDM_FORWARDER_SESSION_INFO: {
            // The details belong to a running session, so both the state and the object are tested
            // before the object is used.
            if (g_forwarder.state != kForwarderForwarding || !g_forwarder.connection) return;
            IDvByteString info;
            g_forwarder.connection->FormatSessionInfo(info);
            if (info.length == 0) return;
            info.Append("\n", 1);
            IDvWideString text, caption;
            text.AppendMultiByte(info.Text(), info.length, CP_ACP);
            const IDvByteString& host = g_forwarder.connection->Options().host;
            caption.AppendMultiByte(host.Text(), host.length, CP_ACP);
            // The separator is added after a known host: "myhost | Session Info", or just "Session
            // Info" without one.
            if (caption.length > 0) caption.Append(u" | ", 3);
            caption.Append(u"Session Info", 12);
            IDvMessageBox box;
            box.Show(g_forwarder.mainWindow, text.Text(), caption.Text(), MB_ICONINFORMATION);
            return;
        }
        case IDM_FORWARDER_TAKE_COMMAND_LINE: {
            IDvWideString text;
            // The order of the tests matters: the stored command line is taken in any state, but
            // the token is changed only when idle.
            if (TakeCommandLine(&text) && g_forwarder.state == kForwarderIdle && SetTokenFromPath(text.Text())) {
                Layout(false);
                InvalidateRect(g_forwarder.mainWindow, nullptr, TRUE);
                // Posted as the Connect command, so its own tests apply once more when it is
                // handled.
                PostMessageW(g_forwarder.mainWindow, WM_COMMAND, IDC_FORWARDER_CONNECT, 0);
            }
            return;
        }
        case IDM_FORWARDER_TAKE_LAST:
            // Called during a session too, with false, so that the waiting name is removed and
            // does not turn up later.
            if (TakeLastForwardingToken(g_forwarder.state == kForwarderIdle)) {
                // The hand-over carries just the relative name, so the data home it belongs to is
                // loaded again, followed by the defaults.
                LoadHomeFolderPath(g_forwarder.dataHome);
                LoadForwarderDefaults();
                Layout(false);
                InvalidateRect(g_forwarder.mainWindow, nullptr, TRUE);
            }
            return;
        default:
            return;
    }
}

}  // namespace

// The one place that changes the state, so the left key and the menu stay in step with it. The
// state is stored before the bar is tested, since other code reads it even when there is no bar.
void SetConnectionState(int state) {
    g_forwarder.state = state;
    if (!g_forwarder.menuBar) return;
    TBBUTTONINFOW button{};
    button.cbSize = sizeof button;
    // With TBIF_BYINDEX the 0 passed in the message below is a position, the first button, and not
    // a command identifier.
    button.dwMask = TBIF_BYINDEX | TBIF_TEXT | TBIF_STATE;
    button.pszText = const_cast<LPWSTR>(kLeftKeyTexts[state]);
    // The key is usable while idle and while forwarding; it waits while the session changes.
    button.fsState = state == kForwarderIdle || state == kForwarderForwarding ? TBSTATE_ENABLED : 0;
    SendMessageW(g_forwarder.menuBar, TB_SETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&button));
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(g_forwarder.menuBar, SHCMBM_GETMENU, 0, 0));
    if (!menu) return;
    const UINT idle = state == kForwarderIdle ? MF_ENABLED : MF_GRAYED;
    // These would change the token or its home, or open a box about editing it, so they are open
    // while idle.
    for (UINT id : {IDM_FORWARDER_SELECT, IDM_FORWARDER_ADD_EDIT, IDM_FORWARDER_HOME})
        EnableMenuItem(menu, id, MF_BYCOMMAND | idle);
    EnableMenuItem(menu, IDM_FORWARDER_SESSION_INFO,
                   MF_BYCOMMAND | (state == kForwarderForwarding ? MF_ENABLED : MF_GRAYED));
}

// Windows that are hidden, have a parent or are owned by this one are passed over, so that the one
// brought forward is another visible top-level window.
void MinimizeForwarderWindow() {
    HWND window = g_forwarder.mainWindow;
    // Found first: a minimised window leaves its place in the window order.
    HWND next = GetWindow(window, GW_HWNDNEXT);
    // The soft-key bar is a top-level window of its own, owned by this one.
    while (next && (!IsWindowVisible(next) || GetParent(next) || GetWindow(next, GW_OWNER) == window))
        next = GetWindow(next, GW_HWNDNEXT);
    ShowWindow(window, SW_MINIMIZE);
    // While a bubble is shown, no other window is brought forward.
    if (next && !g_forwarder.bubbleClass) SetForegroundWindow(next);
}

// Ends the session when a connection object exists, whatever its state, and otherwise starts one
// from the selected token. Problems found before the state becomes connecting just replace the
// log's text; later ones go through StartFailed, which restores the idle state.
void ToggleForwardingSession() {
    if (g_forwarder.connection) {
        // Set before the call, so the left key is already disabled while the session ends. The
        // object is not deleted here, as it is still in use.
        SetConnectionState(kForwarderDisconnecting);
        g_forwarder.connection->Disconnect(0);
        return;
    }
    IDvWideString path;
    if (!GetForwardingTokenPath(path)) {
        g_forwarder.log.SetText(u"No configuration file selected.\r\n");
        return;
    }
    IDvWideString text;
    if (!IsExistingFile(path.Text())) {
        text.Assign(u"File not found.\r\n(", -1);
        text.Append(path.Text(), path.length);
        text.Append(u")\r\n", 3);
        g_forwarder.log.SetText(text.Text());
        return;
    }
    SetConnectionState(kForwarderConnecting);
    text.Assign(u"Reading configuration file...\r\n(", -1);
    text.Append(path.Text(), path.length);
    text.Append(u")\r\n\r\n", 5);
    g_forwarder.log.SetText(text.Text());
    // The counts of the session before would otherwise carry over into this one.
    g_forwarder.localForwardsUp = g_forwarder.localBridges = 0;
    g_forwarder.remoteForwardsUp = g_forwarder.remoteBridges = 0;
    if (g_forwarder.bubbleClass) ShowStatusNotification(false);
    // Created before the token is read, because the reading fills the object's options. From here
    // on its existence alone makes the next toggle a disconnect.
    g_forwarder.connection = std::make_unique<IDvForwardConnection>(g_forwarder.mainWindow);
    IDvForwardConnection& connection = *g_forwarder.connection;
    if (!LoadForwardingToken(connection, path.Text())) {
        StartFailed(true);
        return;
    }
    // A user name in the token is used as it is; the user is asked when there is none. Cancelling
    // ends the start without the message about a corrupted file.
    if (connection.Options().userName.length == 0) {
        // "name (host)" names what the user ID is for.
        IDvWideString target;
        if (g_forwarder.tokenName.length > 0)
            target.Assign(g_forwarder.tokenName.Text(), g_forwarder.tokenName.length);
        else
            target.Assign(u"(not set)", -1);
        target.Append(u" (", 2);
        target.AppendMultiByte(connection.Options().host.Text(), connection.Options().host.length, CP_ACP);
        target.Append(u")", 1);
        if (!PromptLoginUserId(connection.Options().userName, target.Text(), CP_ACP, g_forwarder.mainWindow,
                               kUserIdCaption)) {
            StartFailed(false);
            return;
        }
    }
    // A borrowed pointer: g_forwarder keeps the ownership, so the proxy must outlive the
    // connection.
    connection.Options().proxy = g_forwarder.proxy.get();
    EnableNetworkConnection(connection.NetworkConnection(), LoadUseConnectionManager());
    // The callback and its window have to be in place before StartThread, as the thread may report
    // at once.
    connection.Options().callback = PostForwardingEvent;
    connection.Options().userData = reinterpret_cast<intptr_t>(g_forwarder.mainWindow);
    IDvWideString sshFolder;
    sshFolder.Assign(g_forwarder.dataHome.Text(), g_forwarder.dataHome.length);
    // The 16 is the length of the literal and must change with it.
    sshFolder.Append(u"\\Pelicanterm\\ssh", 16);
    connection.SetDataFolder(sshFolder.Text());
    connection.Options().clientVersion.Assign(nullptr, 0);
    connection.Options().serverVersion.Assign(nullptr, 0);
    if (!connection.StartThread()) StartFailed(true);
}

LRESULT ForwarderWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // Set here because messages sent during creation arrive before CreateWindowExW has
            // returned the handle.
            g_forwarder.mainWindow = window;
            return 0;
        case WM_SIZE:
            // The first size messages come before the log is created.
            if (g_forwarder.log.edit) Layout(false);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            PaintTokenName(dc, true);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_COMMAND: {
            const UINT code = HIWORD(wParam);
            // Menus send code 0 and accelerators 1. The filter keeps out the log edit's own
            // notifications, such as EN_CHANGE with 0x300, which arrive as WM_COMMAND too.
            if (code == 0 || code == 1 || code == 0x1000) OnCommand(LOWORD(wParam));
            return 0;
        }
        case WM_KEYDOWN:
            // The key normally goes to the log, which has the focus and passes Return on to this
            // window. Posting lets that key message finish before the picker opens.
            if (wParam == WPARAM(VK_RETURN) && g_forwarder.state == kForwarderIdle)
                PostMessageW(window, WM_COMMAND, IDM_FORWARDER_SELECT, 0);
            return 0;
        case WM_LBUTTONDOWN:
            if (g_forwarder.state == kForwarderIdle) {
                // The tap is in client coordinates, while the picker places its menu on the
                // screen.
                POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                ClientToScreen(window, &at);
                PickForwardingToken(at.x, at.y);
            }
            return 0;
        case WM_SETTINGCHANGE:
            // The shell keeps its input panel state in activateInfo, so this call and the one
            // under WM_ACTIVATE must share the same structure.
            SHHandleWMSettingChange(window, wParam, lParam, &g_forwarder.activateInfo);
            return 0;
        case WM_ACTIVATE:
            SHHandleWMActivate(window, wParam, lParam, &g_forwarder.activateInfo, 0);
            // Coming to the front removes the bubble, as the window itself shows the state, and
            // gives the log the focus so that Return reaches it.
            if (LOWORD(wParam) != WA_INACTIVE) {
                RemoveStatusNotification();
                if (g_forwarder.log.edit) SetFocus(g_forwarder.log.edit);
            } else if (!g_forwarder.bubbleClass) {
                // Another program came to the front: the bubble shows the state meanwhile.
                const HWND other = reinterpret_cast<HWND>(lParam);
                // A window whose parent is this one, such as one of its own dialogs, does not
                // count as another program. A null handle does.
                if (!other || GetParent(other) != window) ShowStatusNotification(false);
            }
            return 0;
        case WM_NOTIFY: {
            const auto* notice = reinterpret_cast<const NMSHN*>(lParam);
            // A ready bubble that times out is replaced by the status one; one closed by the user
            // stays closed.
            if (notice && notice->hdr.idFrom == kStatusBubbleId && notice->hdr.code == SHNN_DISMISS &&
                notice->fTimeout && g_forwarder.bubbleClass == &kReadyBubbleClass)
                ShowStatusNotification(false);
            return 0;
        }
        case WM_LINK_EVENT:
            OnForwardingEvent(int(wParam), lParam);
            return 1;
        case WM_DESTROY: {
            // Cleared first, so that events raised while it is deleted are ignored.
            RemoveStatusNotification();
            std::unique_ptr<IDvForwardConnection> ended = std::move(g_forwarder.connection);
            ended.reset();
            g_forwarder.mainWindow = nullptr;
            if (g_forwarder.menuBar) DestroyWindow(g_forwarder.menuBar);
            g_forwarder.menuBar = nullptr;
            // Runs after the session has ended and leaves the selected token for the next start,
            // which takes it in InitForwarderInstance.
            StoreLastForwardingToken();
            PostQuitMessage(0);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Returns true when the message loop is to run. False means that an instance is already running
// and has been told, or that no window could be made.
bool InitForwarderInstance(HINSTANCE instance, LPCWSTR commandLine, int show) {
    // Stored before the search, so that a running instance finds the text when the message reaches
    // it.
    const bool stored = commandLine && *commandLine && StoreCommandLine(commandLine);
    g_forwarder.instance = instance;
    if (HWND running = FindRunningForwarder()) {
        SetForegroundWindow(running);
        // Without a command line the running instance is asked to take the last token name
        // instead.
        PostMessageW(running, WM_COMMAND, stored ? IDM_FORWARDER_TAKE_COMMAND_LINE : IDM_FORWARDER_TAKE_LAST, 0);
        return false;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ForwarderWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_FORWARDER));
    windowClass.lpszClassName = kForwarderWindowClass;
    if (!RegisterClassW(&windowClass)) return false;
    HWND window = CreateWindowExW(kForwarderExStyle, kForwarderWindowClass, kForwarderTitle, kForwarderStyle,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  instance, nullptr);
    if (!window) return false;
    g_forwarder.mainWindow = window;
    platform::display::SetMainWindow(window);

    IDvWindow log;
    // Without the edit the program carries on: log.edit stays null, and the log's functions then
    // do nothing.
    if (log.CreateMultiLineEdit(window, IDvPlacement{}, IDC_FORWARDER_LOG, kLogExtraStyle, false)) {
        // The handle passes to the log view, whose destructor destroys it, so the local object
        // must give it up.
        g_forwarder.log.edit = log.Detach();
        SendMessageW(g_forwarder.log.edit, EM_SETREADONLY, TRUE, 0);
        // Has to follow the creation, since it replaces the window procedure that the kit has
        // installed on the edit.
        g_forwarder.log.PassReturnToParent();
        g_forwarder.log.font = CreatePointFont(u"Tahoma", kLogFontTenths, FW_NORMAL);
        if (g_forwarder.log.font) SendMessageW(g_forwarder.log.edit, WM_SETFONT, WPARAM(g_forwarder.log.font), TRUE);
        g_forwarder.log.SetText(kBanner);
        // Ends the banner's last line, so the next text starts on a line of its own.
        g_forwarder.log.AppendLine(u"", true);
        SetFocus(g_forwarder.log.edit);
    }
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    bar.hwndParent = window;
    bar.hInstRes = instance;
    bar.nToolBarId = IDR_FORWARDER_MENUBAR;
    if (!SHCreateMenuBar(&bar)) {
        SHShowOutOfMemory(window, 0);
        // The close is posted and true is still returned further down, so the message loop must
        // run to carry it out.
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
        g_forwarder.menuBar = bar.hwndMB;
    }
    // Comes after the bar is known; earlier, the key's text and the menu items would not be set.
    SetConnectionState(kForwarderIdle);
    LoadHomeFolderPath(g_forwarder.dataHome);
    LoadForwarderDefaults();
    // The result is not needed, as the window is laid out and shown afterwards in either case.
    TakeLastForwardingToken(true);
    // The layout depends on the bar's position and on the token name, so both are settled first.
    Layout(true);
    ShowWindow(window, show);
    UpdateWindow(window);
    // Posted last, so a token from the command line replaces the one taken above and connects once
    // the window is visible.
    if (stored) PostMessageW(window, WM_COMMAND, IDM_FORWARDER_TAKE_COMMAND_LINE, 0);
    return true;
}
