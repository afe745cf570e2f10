/*
 * Takes a session text, or a choice in the address book, to a started session. OpenSessionArgument
 * is the junction for texts: token addresses go to OpenToken, which loads the configuration from a
 * file, and URLs go to NewSessionByType, which gets one from the prompt or builds it from the
 * address. The address book brings its own configuration and joins the others only at the end. A
 * route that obtains a configuration hands it to StartSession, which takes ownership, so it must
 * not be read after that call.
 */
#include "app/session_open.h"

#include <memory>

#include "app/address_book_dialog.h"
#include "app/address_session.h"
#include "app/command_argument.h"
#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/main_commands.h"
#include "app/new_session_prompt.h"
#include "app/ping_command.h"
#include "app/recent_sessions.h"
#include "app/session_address.h"
#include "app/session_start.h"
#include "app/settings/session_config.h"
#include "common/kit/window_error_message.h"
#include "platform/shell.h"

namespace {

constexpr UINT IDS_NO_SESSION_CONFIGURATION = 2303;
constexpr int kMaxMenuText = 256;

// The quick-connect command of each URL scheme key (2 to 9).
UINT SchemeCommand(int key) {
    // The four SSH schemes share one command; the text passed along with it still carries the
    // exact scheme.
    switch (key) {
        case URL_SCHEME_TELNET:
            return IDM_NEW_TELNET;
        case URL_SCHEME_SSH:
        case URL_SCHEME_SSH2:
        case URL_SCHEME_SSH21:
        case URL_SCHEME_SSH1:
            return IDM_NEW_SSH;
        case URL_SCHEME_TCP:
            return IDM_NEW_TCP_DIRECT;
        case URL_SCHEME_COM:
            return IDM_NEW_COM_PORT;
        case URL_SCHEME_PHONE:
            return IDM_NEW_MODEM;
        default:
            return 0;
    }
}

LinkType CommandLinkType(UINT command) {
    switch (command) {
        case IDM_NEW_TELNET:
            return LINK_TELNET;
        case IDM_NEW_TCP_DIRECT:
            return LINK_TCPDIRECT;
        case IDM_NEW_COM_PORT:
            return LINK_COMPORT;
        case IDM_NEW_MODEM:
            return LINK_TAPI;
        case IDM_NEW_SSH:
            return LINK_SSH;
        default:
            return LINK_NONE;
    }
}

void OpenToken(IDvApplication& app, LPCWSTR text, IDvUrl& url) {
    // The scheme separates two cases below: a text with one is kept in the recent sessions, while
    // one without may move the home folder to the data around its token.
    const bool hadScheme = url.scheme.length > 0;
    std::unique_ptr<IDvSessionConfig> config(new (std::nothrow) IDvSessionConfig);
    if (!config) {
        SHShowOutOfMemory(app.mainWindow, 0);
        return;
    }
    ResolveAddressBookPath(app.options, url.host);
    // The file is tested again because ResolveAddressBookPath leaves the text as it is when it
    // finds no token.
    if (!hadScheme && IsExistingFile(url.host.Text())) {
        IDvWideString dataFolder;
        if (FindTokenDataFolder(app.options, dataFolder, url.host.Text()))
            ChangeHomeFolder(app, dataFolder.Text());
    }
    const LinkType forced = ForcedLinkType(url.port);
    IDvWideString reason;
    // LINK_NONE means that loading failed. The configuration is then freed by its unique_ptr, and
    // the address is not recorded.
    if (LoadSessionToken(*config, url.host.Text(), app.options.defaults, forced, &reason) == LINK_NONE) {
        ShowErrorMessage(app.mainWindow, IDS_NO_SESSION_CONFIGURATION, url.host.Text(), reason.Text());
        return;
    }
    // The text is recorded as it was given, so a forced type such as ":ssh" is kept with it.
    if (hadScheme) AddRecentSession(app.options, text, false);
    ResolveSessionMapPaths(app.options, *config, url.host.Text());
    // Read before the call, because release() empties the pointer and the order in which arguments
    // are evaluated is not fixed.
    const bool capture = config->captureMode != CAPTURE_NONE;
    StartSession(app, config.release(), capture);
}

}  // namespace

void OpenSessionArgument(IDvApplication& app, LPCWSTR text, bool capture) {
    IDvUrl url;
    const int key = ParseSessionArgument(url, text);
    if (key == URL_SCHEME_ADDRESS_BOOK) {
        OpenToken(app, text, url);
        return;
    }
    if (key == URL_SCHEME_UNKNOWN) {
        ShowUnknownScheme(app.mainWindow, url, text);
        return;
    }
    const UINT command = SchemeCommand(key);
    if (!command) return;
    // A TCP/IP address is checked before quick connect takes it up, which would drop a port
    // it cannot read.
    const LinkType type = CommandLinkType(command);
    // COM port and modem addresses skip this check.
    if ((type == LINK_SSH || type == LINK_TELNET || type == LINK_TCPDIRECT) &&
        !CheckSessionAddress(app.mainWindow, url, text))
        return;
    NewSessionByType(app, command, text, capture);
}

void OpenCommandLine(IDvApplication& app, int mode) {
    if (mode == 0) {
        // A start while a session runs is not taken up; the value must not wait for a later one.
        IDvWideString ignored;
        TakeCommandLine(&ignored);
        return;
    }
    IDvWideString line;
    if (!TakeCommandLine(&line)) return;
    IDvWideString argument;
    ParseCommandArgument(&argument, line.Text(), nullptr);
    OpenSessionArgument(app, argument.Text(), false);
}

void OpenRecentSession(IDvApplication& app, UINT id) {
    if (!app.menuBar) return;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(app.menuBar, SHCMBM_GETMENU, 0, 0));
    HMENU session = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!session) return;
    // The buffer is zeroed and one unit longer than the size passed on, so the text stays
    // terminated.
    WCHAR text[kMaxMenuText + 1] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_DATA;
    info.dwTypeData = text;
    info.cch = kMaxMenuText;
    // The Recent popup is a submenu of the Session menu; item lookup by command searches it.
    if (!GetMenuItemInfoW(session, id, FALSE, &info)) return;
    OpenSessionArgument(app, text, info.dwItemData != 0);
}

void NewSessionByType(IDvApplication& app, UINT command, LPCWSTR text, bool capture) {
    const LinkType type = CommandLinkType(command);
    if (type == LINK_NONE) return;
    IDvSessionConfig* config = nullptr;
    IDvWideString address;
    // The prompt gets the capture flag by address and can change it. Without a prompt, only a
    // non-empty text leads to a session.
    if (app.newSessionPrompt) {
        config = app.newSessionPrompt->Run(app.mainWindow, type, text, &capture, &address);
    } else if (text && text[0]) {
        config = BuildAddressSession(type, text, app.options.defaults);
        address.Assign(text, -1);
    }
    if (!config) return;
    // Recorded before the link is tried, so an address that fails to connect is kept as well.
    AddRecentSession(app.options, address.Text(), capture);
    StartSession(app, config, capture);
}

void OpenAddressBook(IDvApplication& app) {
    IDvAddressBookDialog book(app.options);
    if (book.Run(app.mainWindow) != IDOK) return;
    // OK without a configuration is how the dialog hands back a ping request.
    if (!book.config) {
        if (book.pingTarget.length > 0) PingCommand(app, book.pingTarget.Text());
        return;
    }
    AddRecentSession(app.options, book.url.Text(), false);
    const bool capture = book.config->captureMode != CAPTURE_NONE;
    StartSession(app, book.config.release(), capture);
}
