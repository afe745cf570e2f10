/*
 * Keeps the main window, its menu bar, the text bar and the terminal window in place as full
 * screen, the input panel and the text bar come and go. The window's rectangle is worked out
 * afresh from the current state each time, and the children then share its client area.
 * SetFullScreen changes the state, and OnMainWindowSize restores the rectangle after a size
 * change.
 */
#include "app/main_layout.h"

#include "app/text_bar.h"
#include "platform/shell.h"
#include "platform/shell/menu_bar.h"

namespace {

RECT WorkArea() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

bool InputPanelUp() {
    SIPINFO info{};
    info.cbSize = sizeof info;
    // A failed query counts as the panel being down.
    return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON);
}

void MoveTo(HWND window, const RECT& r) {
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The main window's rectangle in the current state.
RECT MainWindowRect(const IDvApplication& app) {
    if (app.fullScreen) return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT r = WorkArea();
    // While the panel is down, the window must end where the menu bar starts: a work area down to
    // 320 with the bar at 294 gives a bottom of 294. While it is up, the work area is used
    // unchanged.
    if (!InputPanelUp() && r.bottom > platform::shell::MenuBarTop()) r.bottom = platform::shell::MenuBarTop();
    return r;
}

// The bar stands under the window, or below the screen's bottom while in full screen.
void PlaceMenuBar(const IDvApplication& app) {
    if (!app.menuBar) return;
    const int top = app.fullScreen ? GetSystemMetrics(SM_CYSCREEN) : platform::shell::MenuBarTop();
    SetWindowPos(app.menuBar, nullptr, 0, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void SetFullScreen(IDvApplication& app, bool on) {
    HWND window = app.mainWindow;
    if (!window) return;
    // Set first, because MainWindowRect and PlaceMenuBar below read it.
    app.fullScreen = on ? 1 : 0;
    SHINITDLGINFO init{SHIDIM_FLAGS, window, 0};
    if (on) {
        SHDoneButton(window, SHDB_HIDE);
        init.dwFlags = SHIDIF_FULLSCREENNOMENUBAR;
        SHInitDialog(&init);
        SetForegroundWindow(window);
        SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON);
    } else {
        SHFullScreen(window, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON);
        init.dwFlags = SHIDIF_SIZEDLG;
        SHInitDialog(&init);
    }
    // Comes after SHInitDialog, which sizes the window by its own rules.
    MoveTo(window, MainWindowRect(app));
    PlaceMenuBar(app);
}

void OnMainWindowSize(IDvApplication& app) {
    if (!app.mainWindow) return;
    const RECT wanted = MainWindowRect(app);
    RECT current{};
    GetWindowRect(app.mainWindow, &current);
    if (current.left != wanted.left || current.top != wanted.top || current.right != wanted.right ||
        current.bottom != wanted.bottom)
        MoveTo(app.mainWindow, wanted);  // sends WM_SIZE again, which finds the place right
    PlaceMenuBar(app);
    LayoutWindows(app);
}

void LayoutWindows(IDvApplication& app) {
    RECT client{};
    GetClientRect(app.mainWindow, &client);
    int bottom = client.bottom;
    if (IsTextBarVisible(app.textBar)) {
        RECT box{};
        GetWindowRect(app.textBar.comboBox, &box);
        const int height = box.bottom - box.top;
        const int border = GetSystemMetrics(SM_CXBORDER);
        bottom -= height;
        // The side borders fall outside the client area: at width 240 and border 1, the box starts
        // at -1 and is 242 wide.
        MoveWindow(app.textBar.comboBox, -border, bottom, client.right + 2 * border, height, TRUE);
    }
    if (app.host.terminalWindow) MoveWindow(app.host.terminalWindow, 0, 0, client.right, bottom, TRUE);
}

void RestoreFocus(IDvApplication& app) {
    if (!app.host.session->link) return;
    // The remembered window may have been destroyed or hidden since, in which case the terminal
    // window takes the focus.
    if (app.focusWindow && IsWindow(app.focusWindow) && IsWindowVisible(app.focusWindow)) {
        SetFocus(app.focusWindow);
        return;
    }
    if (app.host.terminalWindow) SetFocus(app.host.terminalWindow);
}
