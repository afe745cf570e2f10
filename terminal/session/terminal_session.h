// The program's one terminal session record: it ties the terminal window to the screen, the
// interpreter that is the link's sink, and the link. It lives as long as the program and is
// reused for every session: each start replaces the screen and interpreter (SetUpScreen) and
// the link (OpenLink); the end of a link removes link and interpreter but keeps the screen, so
// the last session's text stays visible until the next start.
//
// Everything here runs on the UI thread. Link threads reach the session only through the
// interpreter and through messages to the terminal window.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"
#include "platform/user.h"
#include "terminal/links/link.h"
#include "terminal/screen/text_renderer.h"
#include "terminal/session/session_settings.h"

class IDvDataCapture;
class IDvMacroRunner;
class IDvScreenData;
class IDvScreenProcessor;

class IDvTerminalSession {
  public:
    IDvTerminalSession() = default;
    IDvTerminalSession(const IDvTerminalSession&) = delete;
    IDvTerminalSession& operator=(const IDvTerminalSession&) = delete;
    // Deletes what the session owns. The host deletes the link first (it may still report to the
    // interpreter); a link left here is closed and deleted before the interpreter goes.
    ~IDvTerminalSession();

    // A fresh screen and interpreter for a session. False when either cannot be made; then the
    // session has neither.
    bool SetUpScreen(const IDvScreenSettings& screenSettings, const IDvTerminalSettings& terminalSettings);
    // The link factory: replaces the link by one of the configuration's type, with the
    // interpreter as its sink, and opens it. The configuration's link options pass to the link
    // whatever the result. False for a type that has no link here or when Open fails; no link
    // is kept then.
    bool OpenLink(IDvSessionConfig& config);
    // Whether the screen has local echo on; the interpreter changes it on the receive thread.
    bool LocalEchoOn() const;
    // Local echo (when the screen has it on), then the link's Send. True only when the link took
    // all n bytes.
    bool SendToLink(const char* bytes, int n);
    // Sends the clipboard's text line by line, each CR as the Enter key. Nothing is sent unless
    // the link is up and no file transfer is attached to the screen. True when the clipboard
    // held non-empty text, also when it could not all be sent.
    bool PasteClipboard();
    // Telnet links only: asks for (or gives up) binary transmission both ways.
    void SetTelnetBinaryMode(bool on);
    // Whether a Telnet link transmits binary; false for every other link.
    bool IsTelnetBinaryMode();
    // The display name of the current link's kind and, for SSH, the session report.
    void GetLinkTypeName(IDvWideString* name, IDvWideString* detail);
    // Keeps the link's idea of the terminal size current.
    void OnSize();
    void UpdateLinkWindowSize();
    void SendWindowSizeToLink();
    // Someone outside the session works with the link's insides (the SFTP browser with the SSH2
    // session and its channel) while it dispatches this window's messages. A link that closes
    // meanwhile is deleted only when the last hold is let go.
    void HoldLink() { ++linkHolds; }
    void ReleaseLink();

    HWND window = nullptr;  // the terminal window
    int32_t codePage = DEFAULT_CODE_PAGE;
    int32_t suppressedChar = 0;  // a character OnKeyDown already sent; the next WM_CHAR drops it
    uint8_t connected = 0;       // 1 between LINKSTATE_CONNECTED and LINKSTATE_CLOSING
    uint8_t mouseButtonState = 0;
    IDvByteString sendText;  // conversion buffer for text sent to the link
    IDvWideString imeText;
    IDvScreenProcessor* processor = nullptr;  // owned; the link's sink
    IDvScreenData* screen = nullptr;          // owned
    IDvLink** linkSlot = &link;               // where every sender finds the current link
    WNDPROC savedWindowProc = nullptr;        // the window's class procedure while subclassed
    uint8_t hexDump = 0;
    uint8_t hexDumpAscii = 1;
    IDvBackgroundRecord background;         // owns its brush and extra object
    IDvLink* link = nullptr;                // owned
    IDvDataCapture* capture = nullptr;      // owned; created by the first capture
    IDvMacroRunner* macroRunner = nullptr;  // owned; written atomically (the screen reads it)
    LinkType linkType = LINK_NONE;
    IDvWideString sessionName;
    int32_t useConnectionManager = 0;  // socket links get a network connection when set
    int32_t linkHolds = 0;
    bool linkClosePending = false;  // LINKSTATE_CLOSED came while the link was held
    // The data home's ssh folder: SSH links keep their known hosts there and find key files in
    // its keys folder. Set by whoever starts the session.
    IDvWideString sshDataFolder;

  private:
    void DeleteScreenAndProcessor();
    void DeleteBackgroundObjects();
    IDvLink* CreateLink(LinkType type);
    // The link is there, connected, and no transfer owns the byte stream.
    bool LinkTakesTyping();
    // Converts n UTF-16 units with the session's code page and sends them.
    bool SendText(const WCHAR* text, int32_t n);
};
