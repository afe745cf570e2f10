/*
 * Runs the main window: WM_CREATE stores the application object with the window, and from then on
 * WindowProc handles each message or passes it on to DefWindowProcW. Activation decides who has
 * the hardware buttons and what becomes of full screen and the sliding keybar. Popups are brought
 * up to date just before they open, from the session if it has a link and from the recent sessions
 * otherwise, and the commands chosen go to OnCommand. WM_DESTROY takes down what the window holds
 * and ends the message loop.
 */
#include "app/main_window.h"

#include "app/application.h"
#include "app/command_ids.h"
#include "app/display_power.h"
#include "app/hardware_buttons.h"
#include "app/main_commands.h"
#include "app/main_layout.h"
#include "app/menu_bars.h"
#include "app/recent_sessions.h"
#include "app/sliding_keybar.h"
#include "app/splash.h"
#include "app/text_bar.h"
#include "platform/shell.h"
#include "terminal/links/link_ssh.h"
#include "terminal/screen/data_capture.h"
#include "transfer/dialogs/transfer_notification.h"

namespace {

// WM_CONTEXTMENU carries -1 in both coordinates when it comes from a key rather than a tap.
constexpr int kNoPoint = -1;

// The connected bar's menu state, refreshed whenever one of its popups opens.
void UpdateSessionMenu(IDvApplication& app, HMENU menu) {
    IDvTerminalSession& session = *app.host.session;
    RECT window{};
    GetWindowRect(app.mainWindow, &window);
    // Measured from the window itself, not read from app.fullScreen. On a 240 by 320 screen a
    // window from 0,0 to 240,320 gets the check mark; one whose top is 26 does not.
    const bool wholeScreen = window.left <= 0 && window.top <= 0 &&
                             window.right >= GetSystemMetrics(SM_CXSCREEN) &&
                             window.bottom >= GetSystemMetrics(SM_CYSCREEN);
    CheckMenuItem(menu, IDM_FULL_SCREEN, MF_BYCOMMAND | (wholeScreen ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, IDM_TEXT_BAR,
                  MF_BYCOMMAND | (IsTextBarVisible(app.textBar) ? MF_CHECKED : MF_UNCHECKED));
    const bool capturing = session.capture && session.capture->HasFile();
    CheckMenuItem(menu, IDM_NO_POWER_SAVE,
                  MF_BYCOMMAND | (app.displayPower.Active() ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, IDM_SESSION_CAPTURE, MF_BYCOMMAND | (capturing ? MF_CHECKED : MF_UNCHECKED));
    // The cast gives null for other kinds of link, so the file browser stays grayed unless an SSH
    // link has an SSH-2 session.
    auto* ssh = dynamic_cast<IDvLink_SSH*>(session.link);
    const bool ssh2 = ssh && ssh->Client().Ssh2Session() != nullptr;
    EnableMenuItem(menu, IDM_FILE_BROWSER, MF_BYCOMMAND | (ssh2 ? MF_ENABLED : MF_GRAYED));
}

// The connected bar's second key's menu at the tap point, or at the screen's bottom-right
// corner for a context key without a point.
void ShowContextMenu(IDvApplication& app, LPARAM lParam) {
    if (!app.host.session->link || !app.menuBar) return;
    HMENU bar = reinterpret_cast<HMENU>(SendMessageW(app.menuBar, SHCMBM_GETMENU, 0, 0));
    HMENU menu = bar ? GetSubMenu(bar, 1) : nullptr;
    if (!menu) return;
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN;
    if (x == kNoPoint && y == kNoPoint) {
        x = GetSystemMetrics(SM_CXSCREEN);
        y = GetSystemMetrics(SM_CYSCREEN);
        flags = TPM_RIGHTALIGN | TPM_BOTTOMALIGN;
    }
    // In full screen the bar is out of view: its first key's command joins the menu meanwhile.
    UINT firstKey = 0;
    // firstKey stays 0 outside full screen, which also skips the removal below.
    if (app.fullScreen && (firstKey = FirstSoftKeyCommand(app)) != 0) {
        WCHAR label[64] = {};
        GetMenuStringW(bar, 0, label, 64, MF_BYPOSITION);
        InsertMenuW(menu, IDM_TEXT_BAR, MF_BYCOMMAND | MF_STRING, firstKey, label);
    }
    TrackPopupMenuEx(menu, flags, x, y, app.mainWindow, nullptr);
    // The popup belongs to the bar and outlives this call, so the added item must go again, or
    // each opening in full screen would add another.
    if (firstKey) DeleteMenu(menu, firstKey, MF_BYCOMMAND);
}

bool SessionConnected(const IDvApplication& app) {
    const IDvLink* link = app.host.session->link;
    return link && const_cast<IDvLink*>(link)->IsConnected();
}

void OnActivate(IDvApplication& app, HWND window, WPARAM wParam, LPARAM lParam) {
    SHHandleWMActivate(window, wParam, lParam, &app.activateInfo, 0);
    // The buttons are the program's only while it is active with a session.
    if (LOWORD(wParam) == WA_INACTIVE || SessionConnected(app))
        SetHardwareButtons(app, LOWORD(wParam) != WA_INACTIVE);
    if (LOWORD(wParam) != WA_INACTIVE) {
        // Posted, not called, so that full screen is set again only after this activation has been
        // processed.
        if (app.fullScreen) PostMessageW(window, WM_COMMAND, IDM_FULL_SCREEN_ON, 0);
        RestoreFocus(app);
        return;
    }
    // Another program's window (or any window the main window does not own) hides the sliding
    // keybar; the program goes on.
    HWND activated = reinterpret_cast<HWND>(lParam);
    // On deactivation lParam is the window taking over, which may be null. A dialog owned by the
    // main window leaves the keybar in place.
    if (!activated || GetWindow(activated, GW_OWNER) != window) HideSlidingKeybar(app);
    if (app.fullScreen) {
        RECT work{}, r{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // The taskbar comes back only for a window that reaches below the work area: with the work
        // area ending at 294, a window ending at 320 brings it back and one ending at 294 does
        // not.
        if (activated && GetWindowRect(activated, &r) && r.bottom > work.bottom)
            SHFullScreen(window, SHFS_SHOWTASKBAR | SHFS_SHOWSTARTICON);
    }
}

}  // namespace

// Messages sent before WM_CREATE, such as WM_NCCREATE, find no object yet and get the default
// handling. Whoever creates the window must pass the IDvApplication pointer as the creation
// parameter.
LRESULT MainWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* app = reinterpret_cast<IDvApplication*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_CREATE) {
        app = static_cast<IDvApplication*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
    }
    if (!app) return DefWindowProcW(window, message, wParam, lParam);
    return app->WindowProc(window, message, wParam, lParam);
}

// A case that returns ends the message; one that breaks lets DefWindowProcW see it too.
LRESULT IDvApplication::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            mainWindow = window;
            break;
        case WM_DESTROY:
            // Leaving with the link open brings no closed state: give the power back here.
            if (displayPower.Active() || displayPower.timeoutsSaved) SetDisplayPowerHandling(*this, true);
            SetHardwareButtons(*this, false);
            slidingKeybar.reset();
            // The history is saved while the text bar still exists; the next line destroys it.
            SaveTextBarHistory(*this);
            DestroyTextBar(textBar);
            if (menuBar && IsWindow(menuBar)) DestroyWindow(menuBar);
            menuBar = nullptr;
            // From here on the accelerators fall back to each message's own window as their
            // target.
            mainWindow = nullptr;
            PostQuitMessage(0);
            return 0;
        case WM_PAINT: {
            if (host.terminalWindow) {
                // Nothing is drawn here, but the area must be validated or Windows would keep
                // sending WM_PAINT.
                ValidateRect(window, nullptr);
                return 0;
            }
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client{};
            GetClientRect(window, &client);
            PaintSplash(dc, client);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_KEYUP:
            if (OnHardwareButton(*this, UINT(wParam))) return 0;
            break;
        case WM_TIMER:
            if (wParam == kIdleResetTimer) {
                SystemIdleTimerReset();
                return 0;
            }
            break;
        case WM_SIZE:
            // lParam packs the client width and height; 0 means there is no area to lay out.
            if (lParam != 0) OnMainWindowSize(*this);
            return 0;
        case WM_ACTIVATE:
            OnActivate(*this, window, wParam, lParam);
            break;
        case WM_SETFOCUS:
            RestoreFocus(*this);
            break;
        case WM_SETTINGCHANGE:
            SHHandleWMSettingChange(window, wParam, lParam, &activateInfo);
            if (wParam == SETTINGCHANGE_RESET) SetFullScreen(*this, fullScreen != 0);
            return 0;
        case WM_NOTIFY: {
            // The transfer-completion bubble was dismissed: the notification goes with it.
            const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
            if (notice && !notice->hwndFrom && notice->code == SHNN_DISMISS &&
                notice->idFrom == kTransferNotificationId)
                RemoveTransferNotification();
            break;
        }
        case WM_CONTEXTMENU:
            ShowContextMenu(*this, lParam);
            break;
        case WM_COMMAND:
            OnCommand(*this, wParam, lParam);
            return 0;
        case WM_INITMENUPOPUP:
            if (HIWORD(lParam)) break;  // the system menu
            if (host.session->link)
                UpdateSessionMenu(*this, reinterpret_cast<HMENU>(wParam));
            else
                FillRecentMenu(options, reinterpret_cast<HMENU>(wParam));
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
