/*
 * Sets up the screen for a session, opens its link and reacts when the link comes up or closes.
 * StartSession prepares the screen, asks for a missing SSH user ID and calls OpenLink; what
 * follows is driven by the state events that reach OnApplicationLinkEvent. On connection it queues
 * the auto-login, then the startup macro, and only then starts the runner; on closing it puts the
 * application back into its idle state. The functions share app.host.session, whose link supplies
 * the login and macro options, and both kinds of lines go into the same runner's queue.
 */
#include "app/session_start.h"

#include <cstdio>
#include <string_view>

#include "app/command_ids.h"
#include "app/data_capture_dialog.h"
#include "app/display_power.h"
#include "app/hardware_buttons.h"
#include "app/menu_bars.h"
#include "app/main_layout.h"
#include "app/sliding_keybar.h"
#include "app/text_bar.h"
#include "app/settings/data_home.h"
#include "common/file_utils.h"
#include "common/kit/input_dialog.h"
#include "common/kit/message_box.h"
#include "net/link_events.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/screen/data_capture.h"
#include "terminal/screen/screen_data.h"
#include "terminal/session/session_macro.h"
#include "tools/agent/agent_requests.h"

namespace {

constexpr WCHAR kProgramTitle[] = u"Pelicanterm/Mobile";
constexpr WCHAR kTitleSeparator[] = u" - ";
constexpr WCHAR kSshCaption[] = u"SSH | Pelicanterm/Mobile";
constexpr WCHAR kUserIdPromptStart[] = u"Please enter your login user ID\r\nfor '";
constexpr WCHAR kUserIdPromptEnd[] = u"'.";
constexpr WCHAR kUserIdRequired[] = u"Login user ID required.";
constexpr WCHAR kStartupMacroCaption[] = u"Startup Macro";
constexpr WCHAR kFileNotFound[] = u"File not found.";
constexpr WCHAR kDialogClass[] = u"Dialog";
constexpr UINT IDS_NO_SESSION_CONFIGURATION = 2303;
// What the runner waits after a prompt before it answers.
constexpr WCHAR kAutoLoginDelay[] = u"#wait 490";

constexpr uint8_t VIEW_FLAG_SESSION = 0x01;
constexpr uint8_t VIEW_FLAG_VIEW_MODE = 0x02;
constexpr uint8_t VIEW_FLAGS_ALL = 0xFF;

void Append(IDvWideString& out, std::u16string_view text) {
    out.Append(text.data(), int32_t(text.size()));
}

void AppendBytes(IDvWideString& out, const IDvByteString& bytes, UINT codePage) {
    if (bytes.length > 0) out.AppendMultiByte(bytes.Text(), bytes.length, codePage);
}

// The configuration's screen, or one made from the session defaults.
void SetUpSessionScreen(IDvApplication& app, IDvSessionConfig* config) {
    IDvTerminalSession& session = *app.host.session;
    if (config) {
        session.SetUpScreen(config->screen, config->terminal);
        return;
    }
    const IDvSessionDefaults& defaults = app.options.defaults;
    IDvScreenSettings screen;
    CopyScreenFontAndBackground(defaults.screen, screen);
    screen.textLineBufferSize = defaults.screen.textLineBufferSize;
    // This points at the options' own block rather than a copy, while the two settings objects are
    // locals that end with this function.
    screen.sessionBlock = &app.options.defaults.block;
    IDvTerminalSettings terminal;
    // Only the maps, the newline modes and the flags are taken over; the other terminal settings
    // keep the values they were constructed with.
    terminal.keyMap.Assign(defaults.terminal.keyMap.Text(), defaults.terminal.keyMap.length);
    terminal.colorMap.Assign(defaults.terminal.colorMap.Text(), defaults.terminal.colorMap.length);
    terminal.newlineLocal = defaults.terminal.newlineLocal;
    terminal.newlineRemote = defaults.terminal.newlineRemote;
    terminal.flags = defaults.terminal.flags;
    session.SetUpScreen(screen, terminal);
}

// The session name, then " (host)"; without a name the host and ":" port.
void LoginTarget(const IDvSessionConfig& config, const IDvLinkOptions_SSH& ssh, IDvWideString& out) {
    const UINT codePage = UINT(config.screen.codePage);
    // A session "Mail" on host "h1" gives "Mail (h1)"; without a name, host "h1" and port 22 give
    // "h1:22".
    if (config.sessionName.length > 0) {
        out.Assign(config.sessionName.Text(), config.sessionName.length);
        Append(out, u" (");
        AppendBytes(out, ssh.host, codePage);
        Append(out, u")");
        return;
    }
    AppendBytes(out, ssh.host, codePage);
    // A colon, a sign, ten digits and the terminator take 13 bytes, so a 32-bit port number fits.
    char port[16];
    std::snprintf(port, sizeof port, ":%d", ssh.port);
    // The characters are plain ASCII, so widening them one by one needs no code page.
    for (const char* c = port; *c; ++c) {
        const WCHAR unit = WCHAR(*c);
        out.Append(&unit, 1);
    }
}

bool IsFile(const IDvWideString& path) {
    const DWORD attributes = GetFileAttributesW(path.Text());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Passed through LoadTextFile as an untyped pointer; it lives on the stack of LoadMacroFile for
// the length of that call.
struct MacroFileContext {
    IDvTerminalSession* session;
    // Set when a line cannot be queued and not cleared again, so that LoadMacroFile can tell this
    // from a read failure.
    bool failed;
};

int AddMacroFileLine(LPCWSTR text, int units, int, void* context) {
    auto* macro = static_cast<MacroFileContext*>(context);
    if (!QueueMacroLine(*macro->session, text, units)) macro->failed = true;
    return macro->failed ? 0 : 1;
}

// Callback for EnumWindows. It returns TRUE on every path, because FALSE would end the enumeration
// before the remaining windows were seen.
BOOL CloseOwnedDialog(HWND window, LPARAM mainWindow) {
    if (!IsWindowVisible(window)) return TRUE;
    // A longer class name is cut to 15 characters, which still cannot equal the six letters of
    // "Dialog".
    WCHAR name[16];
    const int length = GetClassNameW(window, name, 16);
    if (length < 0 || std::u16string_view(name, size_t(length)) != kDialogClass) return TRUE;
    // Following the owners upwards also finds nested dialogs: a message box owned by a dialog
    // owned by the main window is matched at the second step.
    for (HWND owner = GetWindow(window, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER)) {
        if (owner == reinterpret_cast<HWND>(mainWindow)) {
            // Sent rather than posted, so the dialog has handled the message before the
            // enumeration goes on.
            SendMessageW(window, WM_CLOSE, 0, 0);
            break;
        }
    }
    return TRUE;
}

}  // namespace

void PrepareSessionScreen(IDvApplication& app, LPCWSTR sessionName, IDvSessionConfig* config) {
    IDvTerminalSession& session = *app.host.session;
    if (!app.host.terminalWindow) app.host.CreateTerminalWindow(app.mainWindow);
    // A null name and an empty one both leave the session without a name.
    session.sessionName.Reset(sessionName && sessionName[0] ? sessionName : nullptr);
    SetUpSessionScreen(app, config);
    if (session.screen) {
        const IDvScreenSettings& defaults = app.options.defaults.screen;
        if (session.screen->SetVirtualSize(defaults.virtualWidth, defaults.virtualHeight)) session.OnSize();
        // Clearing all flags first leaves the session flag as the only one set; view mode, which
        // the close handling turns on, is therefore off for the new session.
        session.screen->SetViewFlags(VIEW_FLAGS_ALL, false);
        session.screen->SetViewFlags(VIEW_FLAG_SESSION, true);
    }
    // Forced, because there may be no link yet and the session name would otherwise be left out of
    // the title.
    UpdateTitle(app, true);
    if (app.host.terminalWindow) {
        SetFocus(app.host.terminalWindow);
        app.focusWindow = app.host.terminalWindow;
    }
}

void StartSession(IDvApplication& app, IDvSessionConfig* config, bool withCapture) {
    if (!config) return;
    IDvTerminalSession& session = *app.host.session;
    // The screen is prepared before the user ID is asked for, so cancelling that prompt leaves the
    // new screen in place.
    PrepareSessionScreen(app, config->sessionName.Text(), config);
    if (config->linkType == LINK_SSH) {
        // The cast gives null when the options are not SSH options; the prompt is then skipped.
        auto* ssh = dynamic_cast<IDvLinkOptions_SSH*>(config->linkOptions);
        if (ssh && ssh->userName.length == 0) {
            IDvWideString target;
            LoginTarget(*config, *ssh, target);
            // The answer is written straight into the link options, where OpenLink finds it
            // through the configuration.
            if (!PromptLoginUserId(ssh->userName, target.Text(), UINT(app.options.defaults.screen.codePage),
                                   app.mainWindow)) {
                // The menu bar has not been changed yet at this point, so only the title has to be
                // updated.
                UpdateTitle(app, false);
                delete config;
                return;
            }
        }
    }
    SetMenuBar(app, IDR_MENUBAR_CONNECTING);
    // This comes before the link is opened, so that a capture can take in the session from its
    // first data.
    if (withCapture) RunDataCaptureDialog(app.mainWindow, app.options, session, config->captureMode);
    // The connection manager choice and the SSH folder are set on the session and not passed to
    // OpenLink, so both must be in place before that call.
    session.useConnectionManager =
        (app.options.defaults.block.optionFlags & OPTION_USE_INTERNET_CONN_MANAGER) != 0;
    WCHAR sshFolder[MAX_PATH];
    GetSshFolderPath(app.options, sshFolder, MAX_PATH);
    session.sshDataFolder.Reset(sshFolder);
    // On success the connecting bar stays until the LINKSTATE_CONNECTED event replaces it; on
    // failure the idle bar comes back here.
    if (!session.OpenLink(*config)) {
        UpdateTitle(app, false);
        // Only a configuration without a link type is reported here; other failures just restore
        // the title and the bar.
        if (config->linkType == LINK_NONE) {
            IDvWideString text;
            text.LoadResourceText(IDS_NO_SESSION_CONFIGURATION, true);
            IDvMessageBox box;
            box.Show(app.mainWindow, text.Text(), kProgramTitle, MB_OK | MB_ICONSTOP);
        }
        SetMenuBar(app, IDR_MENUBAR_IDLE);
    }
    // OpenLink was given a reference, so the configuration is still owned here whether it
    // succeeded or not.
    delete config;
}

// The target must not be null, since its length is measured. The user ID is left untouched when
// the prompt is cancelled or answered with nothing.
bool PromptLoginUserId(IDvByteString& userId, LPCWSTR target, UINT codePage, HWND owner, LPCWSTR caption) {
    if (!caption) caption = kSshCaption;
    IDvWideString prompt(kUserIdPromptStart);
    prompt.Append(target, int32_t(std::char_traits<WCHAR>::length(target)));
    Append(prompt, kUserIdPromptEnd);
    IDvInputDialog dialog;
    if (dialog.Run(owner, prompt.Text(), nullptr, caption, false) != IDOK) return false;
    // An empty answer is refused with a message, while cancelling ends without one.
    if (dialog.value.length == 0) {
        IDvMessageBox box;
        box.Show(owner, kUserIdRequired, caption, MB_OK | MB_ICONSTOP);
        return false;
    }
    userId.AssignWide(dialog.value.Text(), dialog.value.length, codePage);
    // Tested again after the conversion, because the caller needs a user ID with at least one byte
    // in the code page.
    return userId.length > 0;
}

void QueueAutoLogin(IDvApplication& app) {
    IDvTerminalSession& session = *app.host.session;
    IDvLinkOptions* options = session.link ? session.link->GetOptions() : nullptr;
    if (!options) return;
    IDvAutoLogin* record = options->autoLogin;
    if (record && record->enable) {
        // The pairs refer to strings inside the record, so it must not be freed before the loop
        // ends. The user ID comes first, as the runner works through the lines in order.
        const struct {
            const IDvWideString& prompt;
            const IDvWideString& response;
        } pairs[] = {{record->userIdPrompt, record->userIdResponse},
                     {record->passwordPrompt, record->passwordResponse}};
        for (const auto& pair : pairs) {
            // An empty response drops its whole pair, so the runner does not wait for a prompt it
            // has no answer to.
            if (pair.response.length == 0) continue;
            // For example, the prompt a/b\c is queued as #waitfor "a\x2fb\\c".
            IDvWideString waitFor(u"#waitfor \"");
            // The prompt is matched as given: a backslash or slash is written as an escape, so
            // that neither escape decoding nor the "//" comment cut changes it.
            for (int32_t i = 0; i < pair.prompt.length; ++i) {
                const WCHAR unit = pair.prompt.data[i];
                if (unit == u'\\') {
                    Append(waitFor, u"\\\\");
                } else if (unit == u'/') {
                    Append(waitFor, u"\\x2f");
                } else {
                    waitFor.Append(&unit, 1);
                }
            }
            Append(waitFor, u"\"");
            QueueMacroLine(session, waitFor.Text(), waitFor.length);
            QueueMacroLine(session, kAutoLoginDelay,
                           int32_t(std::char_traits<WCHAR>::length(kAutoLoginDelay)));
            // Only the answer is queued as a literal line; the two lines before it are commands
            // for the runner.
            QueueMacroLine(session, pair.response.Text(), pair.response.length, true);
        }
    }
    // This also runs for a disabled record, so the password does not stay in the link's options
    // after this point.
    options->FreeAutoLogin();
}

void RunStartupMacro(IDvApplication& app, HWND owner) {
    IDvTerminalSession& session = *app.host.session;
    IDvLinkOptions* options = session.link ? session.link->GetOptions() : nullptr;
    if (!options || !options->startupMacro) return;
    IDvWideString text(options->startupMacro);
    // The text is copied before this, and the pointer is then cleared, so a second connected event
    // on the same link does not run the macro again. The field must hold memory that std::free can
    // release.
    std::free(options->startupMacro);
    options->startupMacro = nullptr;
    if (text.length == 0) return;
    for (int32_t i = 0; i < text.length; ++i)
        if (text.data[i] == u'/') text.data[i] = u'\\';
    IDvWideString path(text.Text());
    if (!IsFile(path)) {
        // Leading backslashes are dropped because the folder is joined with one below. "/login" is
        // tried as "\login", then as "login" in the macro folder, and last as "login.txt" there.
        const WCHAR* relative = text.Text();
        while (*relative == u'\\') ++relative;
        BuildDataPath(app.options, DATA_MACRO, path);
        Append(path, u"\\");
        path.Append(relative, int32_t(std::char_traits<WCHAR>::length(relative)));
        if (!IsFile(path)) Append(path, u".txt");
    }
    if (IsFile(path)) {
        // Appending keeps the auto-login lines already in the queue, so the macro runs after them.
        LoadMacroFile(app, path.Text(), true);
        return;
    }
    // The path now holds the last candidate tried, and that is the one the message shows.
    IDvWideString message(kFileNotFound);
    Append(message, u"\n(");
    message.Append(path.Text(), path.length);
    Append(message, u")");
    IDvWideString caption;
    if (session.sessionName.length > 0) {
        caption.Assign(session.sessionName.Text(), session.sessionName.length);
        Append(caption, u" | ");
    }
    Append(caption, kStartupMacroCaption);
    IDvMessageBox box;
    box.Show(owner, message.Text(), caption.Text(), MB_OK | MB_ICONEXCLAMATION);
}

bool LoadMacroFile(IDvApplication& app, LPCWSTR path, bool append) {
    IDvTerminalSession& session = *app.host.session;
    // Replacing the queue: the old runner goes, and the file's first line makes a fresh one.
    if (!append && !DeleteMacroRunner(session)) return false;
    MacroFileContext context{&session, false};
    // A readable file still gives false when one of its lines could not be queued. Lines queued
    // before the failure stay in the queue.
    return LoadTextFile(path, AddMacroFileLine, &context) != 0 && !context.failed;
}

// Applies the user's session options on connecting and disconnecting. The exit command is posted,
// unlike the two sent ones, so that the caller finishes its close handling first.
void OnSessionActivity(IDvApplication& app, bool connected) {
    const uint16_t flags = app.options.defaults.block.optionFlags;
    if (connected) {
        if (flags & OPTION_FULL_SCREEN_WHEN_SESSION_STARTS) {
            // The state is cleared first so that the command's handler starts from a screen that
            // is not full.
            app.fullScreen = 0;
            SendMessageW(app.mainWindow, WM_COMMAND, IDM_FULL_SCREEN, 0);
        }
        // 1259 toggles: only a handling that is not on yet is turned on.
        if ((flags & OPTION_NO_POWERSAVE_WHILE_CONNECTED) && !app.displayPower.Active())
            SendMessageW(app.mainWindow, WM_COMMAND, IDM_NO_POWER_SAVE, 0);
        return;
    }
    // Only a session that got as far as the connected bar ends the program.
    if ((flags & OPTION_EXIT_WHEN_DISCONNECTED) && FirstSoftKeyCommand(app) == IDM_KEYBAR)
        PostMessageW(app.mainWindow, WM_COMMAND, IDM_EXIT, 0);
}

void OnApplicationLinkEvent(IDvApplication& app, int code, LPARAM detail) {
    IDvTerminalSession& session = *app.host.session;
    // Agent requests get the first look; an event handled there goes no further.
    if (HandleAgentRequest(app.agent, (app.options.defaults.block.agentFlags & AGENT_FLAG_ENABLED) != 0, code,
                           detail))
        return;
    if (code != LINKEVT_STATE) return;
    if (detail == LINKSTATE_CONNECTED) {
        // A connection without a link type applies only the session options: no menu bar change,
        // hardware buttons, login or macro.
        if (session.linkType == LINK_NONE) {
            OnSessionActivity(app, true);
            return;
        }
        SetMenuBar(app, IDR_MENUBAR_CONNECTED);
        SetHardwareButtons(app, true);
        OnSessionActivity(app, true);
        // Both calls only fill the queue. The runner starts after them, so the login lines come
        // before those of the startup macro.
        QueueAutoLogin(app);
        RunStartupMacro(app, app.mainWindow);
        StartMacroRunner(session);
        UpdateTitle(app, false);
    } else if (detail == LINKSTATE_CLOSED) {
        SetHardwareButtons(app, false);
        // The terminal window kept the capture file open; a capture never runs on into the
        // next session.
        if (session.capture) session.capture->Stop();
        app.slidingKeybar.reset();  // its window and strip; it would cover the idle bar
        // A disabled main window means that a modal dialog is open, which would otherwise outlast
        // the session.
        if (app.mainWindow && !IsWindowEnabled(app.mainWindow)) CloseChildDialogs(app.mainWindow);
        if (app.fullScreen) SetFullScreen(app, false);
        if (app.displayPower.Active() || app.displayPower.timeoutsSaved) SetDisplayPowerHandling(app, true);
        if (IsTextBarVisible(app.textBar)) ToggleTextBar(app);
        if (session.screen) session.screen->SetViewFlags(VIEW_FLAG_VIEW_MODE, true);
        UpdateTitle(app, false);
        // This must come before the idle bar is set: the exit test recognises a session that was
        // connected by the command on the first soft key, and the idle bar would replace it.
        if (session.linkType != LINK_NONE) OnSessionActivity(app, false);
        SetMenuBar(app, IDR_MENUBAR_IDLE);
        if (HWND active = GetActiveWindow()) SetForegroundWindow(active);
    }
}

// The name "Mail" and the description "h1:22" give "Mail (h1:22)"; without a name the description
// stands alone, and without either the result is empty.
void GetSessionTitle(const IDvApplication& app, IDvWideString& out) {
    const IDvTerminalSession& session = *app.host.session;
    out.Assign(session.sessionName.Text(), session.sessionName.length);
    if (!session.link) return;
    IDvWideString description;
    session.link->GetDescription(&description);
    if (description.length == 0) return;
    if (out.length > 0) {
        Append(out, u" (");
        out.Append(description.Text(), description.length);
        Append(out, u")");
    } else {
        out.Assign(description.Text(), description.length);
    }
}

void UpdateTitle(IDvApplication& app, bool force) {
    IDvWideString title;
    // Without a link and without force the title is the program name alone, which is how a failed
    // or cancelled start removes the session name.
    if (force || app.host.session->link) {
        GetSessionTitle(app, title);
        // The separator depends on the title text, so an empty one does not leave " - " in front
        // of the program name.
        if (title.length > 0) Append(title, kTitleSeparator);
    }
    Append(title, kProgramTitle);
    if (!app.mainWindow) return;
    SetWindowTextW(app.mainWindow, title.Text());
    SHSetNavBarText(app.mainWindow, title.Text());
}

void CloseChildDialogs(HWND mainWindow) {
    // Owned dialogs are top-level windows, not children of their owner, so the search has to go
    // through all top-level windows.
    EnumWindows(CloseOwnedDialog, reinterpret_cast<LPARAM>(mainWindow));
}
