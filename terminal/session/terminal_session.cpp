/*
 * Ties a terminal window to its screen, its interpreter and its link. SetUpScreen builds the
 * screen and the processor that writes to it, and OpenLink then makes a link whose sink is that
 * processor, so the screen has to be set up first. Received bytes run from link to processor to
 * screen; typed or pasted text is converted to the session's code page and goes out through
 * SendToLink, which also feeds the processor when local echo is on. Size changes travel from the
 * window through the screen to the link.
 */
#include "terminal/session/terminal_session.h"

#include <new>

#include "common/kit/wait_cursor.h"
#include "common/xml_document.h"
#include "platform/codepage.h"
#include "platform/gdi.h"
#include "platform/net.h"
#include "platform/user.h"
#include "terminal/links/link_comport.h"
#include "terminal/links/link_ssh.h"
#include "terminal/links/link_tapi.h"
#include "terminal/links/link_tcpdirect.h"
#include "terminal/links/link_telnet.h"
#include "terminal/screen/color_map.h"
#include "terminal/screen/data_capture.h"
#include "terminal/screen/glyph_set.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/screen_processor_xterm.h"
#include "terminal/session/session_macro.h"
#include "terminal/session/terminal_window.h"

namespace {

// Newline word of the screen for a setting: 1 CR, 2 CR LF, 3 LF; anything else sets nothing.
uint16_t LocalNewlinePattern(int32_t setting) {
    switch (setting) {
        case 1:
            return NEWLINE_LOCAL_SET | NEWLINE_LOCAL_CR;
        case 2:
            return NEWLINE_LOCAL_SET | NEWLINE_LOCAL_CR | NEWLINE_LOCAL_LF;
        case 3:
            return NEWLINE_LOCAL_SET | NEWLINE_LOCAL_LF;
        default:
            return 0;
    }
}

// The remote bits are separate from the local ones, so SetUpScreen can OR both results into one
// word: local 1 with remote 3 gives local CR plus remote LF, each with its own SET bit.
uint16_t RemoteNewlinePattern(int32_t setting) {
    switch (setting) {
        case 1:
            return NEWLINE_REMOTE_SET | NEWLINE_REMOTE_CR;
        case 2:
            return NEWLINE_REMOTE_SET | NEWLINE_REMOTE_CR | NEWLINE_REMOTE_LF;
        case 3:
            return NEWLINE_REMOTE_SET | NEWLINE_REMOTE_LF;
        default:
            return 0;
    }
}

}  // namespace

// The link goes first because its sink is the processor deleted next. The screen goes before the
// capture and the macro runner because it holds the addresses of those two session pointers. The
// background objects come last, after the screen that was given their record.
IDvTerminalSession::~IDvTerminalSession() {
    if (link) {
        link->Close(0);
        delete link;
        link = nullptr;
    }
    DeleteScreenAndProcessor();
    if (savedWindowProc && window)
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedWindowProc));
    delete capture;  // closes its file
    capture = nullptr;
    DeleteMacroRunner(*this);
    DeleteBackgroundObjects();
}

// The processor was constructed with a pointer to the screen, so it is deleted first. Both
// pointers are cleared, which makes a second call harmless and lets the other methods test for
// null.
void IDvTerminalSession::DeleteScreenAndProcessor() {
    delete processor;
    processor = nullptr;
    delete screen;
    screen = nullptr;
}

// Call this only once the screen is gone, as both callers do: the screen is handed this record in
// SetUpScreen. The colour and the value stay; only the GDI objects are freed.
void IDvTerminalSession::DeleteBackgroundObjects() {
    if (background.extraObject) DeleteObject(background.extraObject);
    background.extraObject = nullptr;
    if (background.brush) DeleteObject(background.brush);
    background.brush = nullptr;
}

// Replaces screen and processor together: on failure the session has neither, and codePage keeps
// its former value because it is set only after both exist.
bool IDvTerminalSession::SetUpScreen(const IDvScreenSettings& screenSettings,
                                     const IDvTerminalSettings& terminalSettings) {
    DeleteScreenAndProcessor();
    DeleteBackgroundObjects();

    background.value = screenSettings.backgroundValue;
    background.color = screenSettings.backgroundColor;
    background.brush = CreateSolidBrush(background.color);
    // UpdateWindow paints at once, while the screen pointer is still null, so this repaint shows
    // no old screen contents.
    if (window) {
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }

    auto* textScreen = new (std::nothrow) IDvScreenData_TextTerm(window);
    IDvScreenProcessor_XTERM* interpreter = nullptr;
    if (textScreen) {
        textScreen->ApplyScreenSettings(screenSettings, background);
        textScreen->options = screenSettings.sessionBlock;
        textScreen->SetLineLimit(screenSettings.textLineBufferSize);
        textScreen->renderer.AddGlyphSet(kDecGraphicsGlyphSet);

        // Only these two bits follow the settings; the rest of the word keeps what the new screen
        // started with.
        uint16_t mode = textScreen->mode & uint16_t(~(MODE_AUTOWRAP | MODE_LOCAL_ECHO));
        if (terminalSettings.flags & TERMINAL_LINE_AUTOWRAP) mode |= MODE_AUTOWRAP;
        if (terminalSettings.flags & TERMINAL_LOCAL_ECHO) mode |= MODE_LOCAL_ECHO;
        textScreen->mode = mode;
        textScreen->savedMode = mode;
        textScreen->newlineMode = LocalNewlinePattern(terminalSettings.newlineLocal) |
                                  RemoteNewlinePattern(terminalSettings.newlineRemote);

        textScreen->keyMap.Load(terminalSettings.keyMap.Text(), UINT(screenSettings.codePage));
        textScreen->UpdateEnterKey();

        // A missing file or element gives the standard colours.
        IDvXmlDocument colorMap;
        colorMap.Load(terminalSettings.colorMap.Text());
        textScreen->renderer.colorMap.Load(colorMap.FindPath(kColorMapElementPath, FALSE));

        // The screen receives the address of the session's pointer, not the object, so a capture
        // or macro that is already running carries over to the rebuilt screen. When there is none
        // yet, OpenDataCapture and QueueMacroLine set the slot later.
        if (capture) textScreen->captureSlot = &capture;
        if (macroRunner) textScreen->macroSlot = &macroRunner;
        // Stored before the interpreter is allocated, so that DeleteScreenAndProcessor frees the
        // screen if that allocation fails.
        screen = textScreen;
        interpreter = new (std::nothrow) IDvScreenProcessor_XTERM(textScreen);
        processor = interpreter;
    }
    if (!screen || !interpreter) {
        DeleteScreenAndProcessor();
        return false;
    }
    codePage = screenSettings.codePage;
    interpreter->hexDump = hexDump;
    interpreter->hexAscii = hexDumpAscii;
    OnSize();
    return true;
}

// The caller owns the result, which is not opened yet. Null means an unknown type or no memory,
// and OpenLink treats both alike.
IDvLink* IDvTerminalSession::CreateLink(LinkType type) {
    // The socket links start Windows Sockets (2.0) in their constructors.
    switch (type) {
        case LINK_SSH: {
            auto* ssh = new (std::nothrow) IDvLink_SSH;
            if (!ssh) return nullptr;
            EnableNetworkConnection(ssh->Client().NetworkConnection(), useConnectionManager != 0);
            ssh->Client().SetDataFolder(sshDataFolder.Text());
            return ssh;
        }
        case LINK_TELNET: {
            auto* telnet = new (std::nothrow) IDvLink_TELNET;
            if (telnet) EnableNetworkConnection(telnet->networkConnection, useConnectionManager != 0);
            return telnet;
        }
        case LINK_TCPDIRECT: {
            auto* tcp = new (std::nothrow) IDvLink_TCPDIRECT;
            if (tcp) EnableNetworkConnection(tcp->networkConnection, useConnectionManager != 0);
            return tcp;
        }
        case LINK_COMPORT:
            return new (std::nothrow) IDvLink_COMPORT;
        case LINK_TAPI:
            return new (std::nothrow) IDvLink_TAPI;
        default:
            return nullptr;
    }
}

// The old link is closed before the new one is created, so if creation fails the session is left
// without a link and with LINK_NONE. The options then still belong to the config, whose destructor
// frees them.
bool IDvTerminalSession::OpenLink(IDvSessionConfig& config) {
    if (link) {
        link->Close(0);
        delete link;
        link = nullptr;
    }
    linkType = LINK_NONE;

    IDvLink* created = CreateLink(config.linkType);
    if (!created) return false;
    // Sink, window size and connected state are all set before Open, so that data arriving during
    // the open already has a destination and the link knows the size from the start.
    created->sink = processor;
    link = created;
    linkType = config.linkType;
    SendWindowSizeToLink();
    if (screen) screen->SetConnected(true);

    // The options leave the config even when Open fails, so the same config cannot supply them for
    // a second try.
    if (link->Open(config.TakeLinkOptions())) return true;
    if (screen) screen->SetConnected(false);
    delete link;
    link = nullptr;
    return false;
}

// The cast gives null for a missing screen or one of another kind, and both count as echo off.
bool IDvTerminalSession::LocalEchoOn() const {
    auto* textScreen = dynamic_cast<IDvScreenData_TextTerm*>(screen);
    return textScreen && textScreen->ModeSet(MODE_LOCAL_ECHO);
}

// The echo takes the same path as received data and does not depend on the link, so text can
// appear on the screen although the result is false. A partial send is a failure too: 3 of 5 bytes
// accepted gives false.
bool IDvTerminalSession::SendToLink(const char* bytes, int n) {
    if (processor && LocalEchoOn()) processor->OnReceive(bytes, n);
    IDvLink* current = *linkSlot;
    if (!current) return false;
    return current->Send(reinterpret_cast<const BYTE*>(bytes), n) == n;
}

bool IDvTerminalSession::LinkTakesTyping() {
    IDvLink* current = *linkSlot;
    // The link's own state and the session's must agree; a value of connected other than 1 refuses
    // typing.
    if (!current || !current->IsConnected() || connected != 1) return false;
    // A transfer owns the byte stream: typed bytes would corrupt it.
    return !(screen && screen->transferSlot && *screen->transferSlot);
}

// Empty text counts as sent. PasteClipboard relies on this: a blank line gives a piece of length
// 0, which must not end the paste.
bool IDvTerminalSession::SendText(const WCHAR* text, int32_t n) {
    if (n <= 0) return true;
    if (sendText.AssignWide(text, n, UINT(codePage)) <= 0) return true;  // nothing to send
    // The converted length is used, not n, since one unit can become several bytes in a multibyte
    // code page.
    return SendToLink(sendText.Text(), sendText.length);
}

// The result tells whether the clipboard held text, not whether it was sent.
bool IDvTerminalSession::PasteClipboard() {
    if (!OpenClipboard(nullptr)) return false;
    bool found = false;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        IDvWaitCursor wait;
        HGLOBAL data = GetClipboardData(CF_UNICODETEXT);
        const auto* text = data ? static_cast<const WCHAR*>(GlobalLock(data)) : nullptr;
        if (text) {
            // The clipboard's block may lack a terminator: never read past its size.
            const size_t units = GlobalSize(data) / sizeof(WCHAR);
            size_t end = 0;
            while (end < units && text[end]) ++end;
            found = end > 0;
            // A paste is typing: refused, it sends nothing, but the text was there.
            if (found && LinkTakesTyping()) {
                size_t start = 0;
                size_t i = 0;
                bool sent = true;
                while (sent && i < end) {
                    // Splits the text at each CR and swallows the LFs right after it.
                    // "ab\r\n\r\ncd" sends "ab", Enter, an empty piece, Enter, and then "cd" after
                    // the loop. An LF with no CR before it stays inside its piece.
                    if (text[i] != u'\r') {
                        ++i;
                        continue;
                    }
                    sent = SendText(text + start, int32_t(i - start));
                    if (!sent) break;
                    // The key map's Enter sequence, sent as the Enter key sends it.
                    suppressedChar = 0;
                    if (screen) OnKeyDown(this, VK_RETURN, 0);
                    ++i;
                    while (i < end && text[i] == u'\n') ++i;
                    start = i;
                }
                if (sent) SendText(text + start, int32_t(end - start));
            }
            // The memory belongs to the clipboard, so it is unlocked but not freed.
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return found;
}

void IDvTerminalSession::SetTelnetBinaryMode(bool on) {
    // linkType vouches for the static_cast below. The link is tested as well because linkType
    // keeps its value after a failed open.
    if (linkType != LINK_TELNET || !link) return;
    // The protocol records both requests as pending, so that the server's answers are not
    // answered again, and sends IAC WILL/DO BINARY (or WONT/DONT).
    static_cast<IDvLink_TELNET*>(link)->SetBinaryMode(on);
}

bool IDvTerminalSession::IsTelnetBinaryMode() {
    return linkType == LINK_TELNET && link && static_cast<IDvLink_TELNET*>(link)->IsBinaryMode();
}

// Both strings are overwritten. Only an SSH session with a link fills the detail; for the others
// it stays empty.
void IDvTerminalSession::GetLinkTypeName(IDvWideString* name, IDvWideString* detail) {
    detail->Assign(nullptr, 0);
    switch (linkType) {
        case LINK_SSH:
            if (link) {
                // The option record holds the protocol the version exchange chose.
                const auto* options = static_cast<const IDvLinkOptions_SSH*>(link->GetOptions());
                // A missing option record, or a protocol value other than the SSH2 one, is named
                // SSH1.
                name->Assign(options && options->protocol == kSshChoseSsh2 ? u"SSH2" : u"SSH1", -1);
                IDvByteString report;
                static_cast<IDvLink_SSH*>(link)->Client().FormatSessionInfo(report);
                detail->AppendMultiByte(report.Text(), report.length, CP_ACP);
            } else {
                name->Assign(u"SSH", -1);
            }
            break;
        case LINK_TELNET:
            name->Assign(u"Telnet", -1);
            break;
        case LINK_TCPDIRECT:
            name->Assign(u"TCP Direct", -1);
            break;
        case LINK_COMPORT:
            name->Assign(u"COM Port", -1);
            break;
        case LINK_TAPI:
            name->Assign(u"Modem (Phone)", -1);
            break;
        default:
            name->Assign(nullptr, 0);
            break;
    }
}

void IDvTerminalSession::OnSize() {
    if (!window) return;
    if (!screen) {
        // An all-zero range and page make Windows hide both scroll bars while there is no screen.
        SCROLLINFO none{};
        none.cbSize = sizeof none;
        none.fMask = SIF_RANGE | SIF_PAGE;
        SetScrollInfo(window, SB_HORZ, &none, TRUE);
        SetScrollInfo(window, SB_VERT, &none, TRUE);
        return;
    }
    SIZE cellsBefore{}, pixelsBefore{}, cellsAfter{}, pixelsAfter{};
    screen->GetSize(&cellsBefore, &pixelsBefore);
    screen->OnResize(0, 0);  // the window's client size
    screen->GetSize(&cellsAfter, &pixelsAfter);
    // Pixels are compared as well as cells: a grid that stays 80 x 24 while its pixel size changes
    // is still reported to the link.
    if (cellsBefore.cx != cellsAfter.cx || cellsBefore.cy != cellsAfter.cy ||
        pixelsBefore.cx != pixelsAfter.cx || pixelsBefore.cy != pixelsAfter.cy) {
        UpdateLinkWindowSize();
    }
}

void IDvTerminalSession::UpdateLinkWindowSize() {
    if (!screen || !link || (screen->GetViewFlags() & VIEW_NO_SIZE_CHANGES)) return;
    SIZE cells{}, pixels{};
    screen->GetSize(&cells, &pixels);
    link->SetWindowSize(int(cells.cx), int(cells.cy), int(pixels.cx), int(pixels.cy));
}

// OnSize reports only changes, so a new link would not learn a size that stays the same; OpenLink
// calls this to pass the current one.
void IDvTerminalSession::SendWindowSizeToLink() {
    UpdateLinkWindowSize();
}
