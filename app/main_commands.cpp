/*
 * Sends the main window's commands through one of two tables, depending on whether the session has
 * a link, and carries out the operations behind them. OnCommand picks the table once per message,
 * so a command that opens or drops the link is not run through the other table as well.
 * Disconnecting, the soft keys and leaving the program share CloseSessionLink, while the window
 * itself is closed by a posted WM_CLOSE. Changes to the options or the home folder end in
 * LoadSettings, which applies them only while no link exists.
 */
#include "app/main_commands.h"

#include "app/command_ids.h"
#include "app/data_capture_dialog.h"
#include "app/display_power.h"
#include "app/main_layout.h"
#include "app/manager_commands.h"
#include "app/menu_bars.h"
#include "app/ping_command.h"
#include "app/popup_keybar.h"
#include "app/sliding_keybar.h"
#include "app/recent_sessions.h"
#include "app/session_open.h"
#include "app/settings/data_home.h"
#include "app/settings/global_options.h"
#include "app/text_bar.h"
#include "app/virtual_screen_dialog.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/kit/message_box.h"
#include "common/kit/window_error_message.h"
#include "common/program_version.h"
#include "platform/files/name_fold.h"
#include "terminal/screen/data_capture.h"
#include "terminal/screen/macro_runner.h"
#include "terminal/screen/screen_data.h"
#include "tools/agent/login_agent_dialog.h"
#include "tools/forwards/port_forward_manager_dialog.h"
#include "tools/options/options_dialog.h"

namespace {

constexpr WCHAR kProgramCaption[] = u"Pelicanterm/Mobile";
constexpr WCHAR kClearHistoryQuestion[] =
    u"Recent session history entries under [ Session ] menu will be permanently removed. Continue?";
constexpr WCHAR kDisconnectQuestion[] = u"Connection is still active!\nDo you want to disconnect and exit?";
constexpr WCHAR kAboutCaption[] = u"About";
constexpr WCHAR kAboutText[] = u"Pelicanterm/Mobile\nVersion " PELICAN_PROGRAM_VERSION u"\nTerminal and SSH client";
constexpr WCHAR kSessionInfo[] = u"Session Info";
constexpr WCHAR kCaptureClosed[] = u"Session data capture file closed!";
constexpr WCHAR kHomeFolderTitle[] = u"Data Home Folder";
constexpr UINT IDS_INVALID_HOME_FOLDER = 2309;

// A mask for one bit of the screen's view flags: ToggleViewMode tests, sets and clears it without
// touching the others.
constexpr uint8_t VIEW_FLAG_VIEW_MODE = 0x02;

// Notification codes of WM_COMMAND that are commands: menus, accelerators and the shell.
constexpr WORD kFromMenu = 0;
constexpr WORD kFromAccelerator = 1;
constexpr WORD kFromShell = 0x1000;

// The Login Agent dialog over the application's agent; changed switches go to the options and
// into general.mobile.inx.
void RunLoginAgent(IDvApplication& app) {
    IDvWideString keys;
    BuildDataPath(app.options, DATA_SSH_KEYS, keys);
    // A reference, so the assignment below changes the options themselves.
    uint8_t& flags = app.options.defaults.block.agentFlags;
    IDvLoginAgentDialog dialog(app.agent, (flags & AGENT_FLAG_ENABLED) != 0,
                               (flags & AGENT_FLAG_FORWARDING) != 0, keys.Text());
    if (!dialog.Run(app.mainWindow)) return;
    // Both agent bits are cleared and then set from the dialog; the other bits of the byte keep
    // their values. If the outcome equals the old byte, nothing is saved.
    const uint8_t chosen =
        uint8_t((flags & ~(AGENT_FLAG_ENABLED | AGENT_FLAG_FORWARDING)) |
                (dialog.enabled ? AGENT_FLAG_ENABLED : 0) | (dialog.forwarding ? AGENT_FLAG_FORWARDING : 0));
    if (chosen == flags) return;
    flags = chosen;
    SaveLoginAgentSwitches(app.options, flags);
}

// Callers compare the result with IDYES, so every other way of leaving the box counts as No.
int Ask(IDvApplication& app, LPCWSTR question) {
    IDvMessageBox box;
    return box.Show(app.mainWindow, question, kProgramCaption, MB_YESNO | MB_ICONEXCLAMATION);
}

}  // namespace

void OnCommand(IDvApplication& app, WPARAM wParam, LPARAM lParam) {
    const WORD code = HIWORD(wParam);
    // Controls also report through WM_COMMAND, with their notification in the high word, for
    // example EN_CHANGE (0x0300) from an edit field. Without this test their control ids would be
    // taken for command ids.
    if (code != kFromMenu && code != kFromAccelerator && code != kFromShell) return;
    const UINT id = LOWORD(wParam);
    if (app.host.session->link) {
        ExecuteSessionCommand(app, id);
        // The session table has no case for the focus commands and does not receive lParam, so
        // they are handled here. lParam is the window to remember for IDM_FOCUS_WINDOW, and the
        // address of an HWND to fill in for IDM_GET_FOCUS_WINDOW.
        if (id == IDM_FOCUS_WINDOW) app.focusWindow = reinterpret_cast<HWND>(lParam);
        if (id == IDM_GET_FOCUS_WINDOW && lParam) *reinterpret_cast<HWND*>(lParam) = app.focusWindow;
        if (id == IDM_RESTORE_FOCUS) RestoreFocus(app);
        return;
    }
    ExecuteIdleCommand(app, id);
    // Without a link no window is remembered for the focus, whatever lParam says; RestoreFocus
    // does nothing in that state either.
    if (id == IDM_FOCUS_WINDOW) app.focusWindow = nullptr;
}

void ExecuteIdleCommand(IDvApplication& app, UINT id) {
    switch (id) {
        case IDM_SOFT_KEY_1:
        case IDM_SOFT_KEY_2:
            CloseOrMinimize(app);
            break;
        case IDM_EXIT:
            ExitProgram(app);
            break;
        case IDM_NEW_TELNET:
        case IDM_NEW_TCP_DIRECT:
        case IDM_NEW_COM_PORT:
        case IDM_NEW_MODEM:
        case IDM_NEW_SSH:
            NewSessionByType(app, id, nullptr, false);
            break;
        case IDM_ADDRESS_BOOK:
            OpenAddressBook(app);
            break;
        case IDM_KNOWN_HOSTS:
            RunManagerDialog(app, id);
            break;
        case IDM_PING:
            PingCommand(app, nullptr);
            break;
        case IDM_HOME_FOLDER: {
            IDvFolderPickerDialog picker;
            picker.title.Assign(kHomeFolderTitle, -1);
            // selectedPath works both ways: it starts as the current home folder and holds the
            // chosen one after IDOK.
            picker.tree.selectedPath.Assign(app.options.homePath.Text(), app.options.homePath.length);
            picker.tree.selectedKind = kFolderTreeFolder;
            if (picker.Run(app.mainWindow, nullptr) == IDOK) ChangeHomeFolder(app, picker.tree.selectedPath.Text());
            break;
        }
        case IDM_CLEAR_HISTORY:
            if (Ask(app, kClearHistoryQuestion) == IDYES) ClearRecentSessions(app.options);
            break;
        case IDM_ABOUT: {
            IDvMessageBox box;
            box.Show(app.mainWindow, kAboutText, kAboutCaption, MB_OK | MB_ICONINFORMATION);
            break;
        }
        case IDM_OPEN_COMMAND_LINE:
            OpenCommandLine(app, 1);
            break;
        case IDM_OPTIONS_GENERAL:
        case IDM_OPTIONS_SCREEN:
        case IDM_OPTIONS_CONNECTION:
        case IDM_OPTIONS_TERMINAL:
            // The link is tested after the dialog has closed, not before it opens. The settings
            // are read again in both cases; the flag only decides whether they are applied.
            if (RunOptionsDialog(app.mainWindow, app.options, id)) app.LoadSettings(app.host.session->link == nullptr);
            break;
        case IDM_PORT_FORWARD_MANAGER: {
            IDvWideString folder;
            BuildDataPath(app.options, DATA_SSH_PF, folder);
            IDvPortForwardManagerDialog manager(app.options);
            manager.Run(app.mainWindow, folder.Text());
            break;
        }
        case IDM_KEY_MAPS:
        case IDM_COLOR_MAPS:
        case IDM_MACROS:
            RunManagerDialog(app, id);
            break;
        case IDM_LOGIN_AGENT:
            RunLoginAgent(app);
            break;
        default:
            // Recent sessions take up a range of ids, both ends included, so they are tested here
            // instead of in cases. Other unknown ids are ignored.
            if (id >= IDM_RECENT_FIRST && id <= IDM_RECENT_LAST) OpenRecentSession(app, id);
            break;
    }
}

void ExecuteSessionCommand(IDvApplication& app, UINT id) {
    IDvTerminalSession& session = *app.host.session;
    IDvScreenData* screen = session.screen;
    switch (id) {
        case IDM_SOFT_KEY_1:
        case IDM_SOFT_KEY_2:
            CloseOrMinimize(app);
            break;
        case IDM_DISCONNECT:
            CloseSessionLink(app, 0);
            break;
        case IDM_EXIT:
            ExitProgram(app);
            break;
        case IDM_SESSION_INFO:
            ShowSessionInfo(app);
            break;
        case IDM_LOGIN_AGENT:
            RunLoginAgent(app);
            break;
        case IDM_TEXT_BAR:
            ToggleTextBar(app);
            break;
        case IDM_SCROLL_LOCK:
            ToggleViewMode(app);
            break;
        case IDM_CLEAR_SCREEN:
        case IDM_RESET_TERMINAL:
            // One call serves both commands: its argument is true for a terminal reset and false
            // for clearing the screen.
            if (screen) screen->Reset(id == IDM_RESET_TERMINAL);
            break;
        case IDM_FULL_SCREEN:
            SetFullScreen(app, !app.fullScreen);
            break;
        case IDM_FULL_SCREEN_ON:
            SetFullScreen(app, true);
            break;
        case IDM_VIRTUAL_SCREEN:
            RunVirtualScreenDialog(app);
            break;
        case IDM_KEYBAR:
            if (app.options.defaults.block.optionFlags & OPTION_USE_SLIDING_KEYBAR)
                ToggleSlidingKeybar(app);
            else
                RunPopupKeybar(app);
            break;
        case IDM_NO_POWER_SAVE:
            ToggleDisplayPowerHandling(app);
            break;
        case IDM_UPLOAD:
            // A link can exist without being connected, so upload, download and browse each test
            // both and do nothing until the connection stands.
            if (session.link && session.link->IsConnected())
                app.transferDialogs.Upload(app.mainWindow, &app.host.transferProgressWindow, session);
            break;
        case IDM_DOWNLOAD:
            if (session.link && session.link->IsConnected())
                app.transferDialogs.Download(app.mainWindow, &app.host.transferProgressWindow, session);
            break;
        case IDM_FILE_BROWSER:
            if (session.link && session.link->IsConnected())
                app.transferDialogs.Browse(app.mainWindow, &app.host.transferProgressWindow, session);
            break;
        case IDM_SESSION_CAPTURE:
            ToggleSessionCapture(app);
            break;
        case IDM_OPEN_COMMAND_LINE:
            OpenCommandLine(app, 0);
            break;
        case IDM_RUN_MACRO:
            RunMacroCommand(app, nullptr);
            break;
        default:
            break;
    }
}

// Each part is tested by itself, since a session may lack a runner, a link or a screen. The runner
// is asked to stop first, while the link is still open.
void CloseSessionLink(IDvApplication& app, int reason) {
    IDvTerminalSession& session = *app.host.session;
    if (session.macroRunner) session.macroRunner->RequestStop();
    if (session.link) session.link->Close(reason);
    if (session.screen) session.screen->HoldOutput(false, false);
}

void CloseOrMinimize(IDvApplication& app) {
    // With a link, a press ends only the session and the window stays. Once the link is gone, the
    // next press minimises or closes the program, as the option says.
    if (app.host.session->link) {
        CloseSessionLink(app, 0);
        return;
    }
    if (app.options.defaults.block.optionFlags & OPTION_MINIMIZE_APP_WHEN_CLOSED)
        ShowWindow(app.mainWindow, SW_MINIMIZE);
    else
        PostMessageW(app.mainWindow, WM_CLOSE, 0, 0);
}

void ExitProgram(IDvApplication& app) {
    if (app.host.session->link) {
        // With the option off, the question is skipped and the link is closed at once. With it on,
        // any answer but Yes leaves both the link and the window as they are.
        if ((app.options.defaults.block.optionFlags & OPTION_CONFIRM_DISCONNECT_WHEN_EXIT) &&
            Ask(app, kDisconnectQuestion) != IDYES)
            return;
        CloseSessionLink(app, 1);
    }
    // Posted, not sent, so the window closes only after the current command has returned.
    PostMessageW(app.mainWindow, WM_CLOSE, 0, 0);
}

void ChangeHomeFolder(IDvApplication& app, LPCWSTR path) {
    // Kept before ValidateHomeFolder is handed homePath, so that the old and the new folder can be
    // compared below.
    IDvWideString previous(app.options.homePath.Text());
    // A null or empty path that fails is not reported; the comparison below then decides whether
    // anything changed.
    if (!ValidateHomeFolder(app.options.homePath, path) && path && path[0]) {
        ShowErrorMessage(app.mainWindow, IDS_INVALID_HOME_FOLDER, path);
        return;
    }
    // Case does not count: choosing \DATA when the home is \Data neither stores the path nor reads
    // the settings again.
    if (platform::files::EqualsNoCase({previous.Text(), size_t(previous.length)},
                                      {app.options.homePath.Text(), size_t(app.options.homePath.length)}))
        return;
    SaveHomeFolderPath(app.options.homePath.Text());
    app.LoadSettings(app.host.session->link == nullptr);
}

void ShowSessionInfo(IDvApplication& app) {
    IDvTerminalSession& session = *app.host.session;
    IDvWideString name, detail;
    session.GetLinkTypeName(&name, &detail);
    if (detail.length == 0) return;
    detail.Append(u"\n", 1);
    IDvWideString caption;
    if (session.link) session.link->GetDescription(&caption);
    // The separator is added only after a description, so the caption is either "description |
    // Session Info" or plain "Session Info".
    if (caption.length > 0) caption.Append(u" | ", 3);
    caption.Append(kSessionInfo, int32_t(std::char_traits<WCHAR>::length(kSessionInfo)));
    IDvMessageBox box;
    box.Show(app.mainWindow, detail.Text(), caption.Text(), MB_OK | MB_ICONINFORMATION);
}

void ToggleSessionCapture(IDvApplication& app) {
    IDvTerminalSession& session = *app.host.session;
    // A capture object without an open file does not count as running, so the dialog comes up in
    // that case too.
    if (session.capture && session.capture->HasFile()) {
        session.capture->Stop();
        IDvMessageBox box;
        box.Show(app.mainWindow, kCaptureClosed, kProgramCaption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    RunDataCaptureDialog(app.mainWindow, app.options, session, CAPTURE_NONE);
}

// Switching can take two passes. If full screen or the text bar had to be left, the first pass
// only does that and posts IDM_SCROLL_LOCK again; the second finds both gone and switches the
// mode. SetFullScreen and ToggleTextBar must therefore really clear the states tested here, or the
// command would keep posting itself.
void ToggleViewMode(IDvApplication& app) {
    bool left = false;
    if (app.fullScreen) {
        SetFullScreen(app, false);
        left = true;
    }
    if (IsTextBarVisible(app.textBar)) {
        ToggleTextBar(app);
        left = true;
    }
    if (left) {
        PostMessageW(app.mainWindow, WM_COMMAND, IDM_SCROLL_LOCK, 0);
        return;
    }
    IDvTerminalSession& session = *app.host.session;
    if (!session.screen) return;
    // The screen's own flag decides the direction, so no second copy of the mode has to be kept in
    // step. Only leaving view mode sends the window size to the link.
    if (session.screen->GetViewFlags() & VIEW_FLAG_VIEW_MODE) {
        session.screen->SetViewFlags(VIEW_FLAG_VIEW_MODE, false);
        session.SendWindowSizeToLink();
        SetMenuBar(app, IDR_MENUBAR_CONNECTED);
    } else {
        SetMenuBar(app, IDR_MENUBAR_VIEW_MODE);
        session.screen->SetViewFlags(VIEW_FLAG_VIEW_MODE, true);
    }
}
