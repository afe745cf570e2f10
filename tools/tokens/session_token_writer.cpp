/*
 * Writes a session's configuration into the XML tree of a session token and saves it.
 * SaveSessionToken loads an existing token or starts an empty document, and WriteSessionToken then
 * fills the connection, terminal and screen parts in turn. Elements are found or created by path
 * and their attributes overwritten, so content these writers don't touch survives a save. What
 * belongs to another connection type is removed explicitly. The 8-bit texts of the link options
 * are converted with the code page of the screen settings, which is why it is passed down to the
 * writers that need it.
 */
#include "tools/tokens/session_token_writer.h"

#include <cstdio>
#include <cstring>

#include "common/xml_document.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "ssh/options/method_names.h"
#include "terminal/links/link_options_comport.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tapi.h"
#include "terminal/links/link_options_tcp.h"
#include "tools/passwords/stored_password.h"

namespace {

// Ties an XML element to its slice of the ssh2Methods array: `slots` entries from `offset` on,
// each an index into the name table that `kind` selects.
struct MethodElement {
    LPCWSTR element;
    int kind;
    int offset;
    int slots;
};
constexpr MethodElement kSsh2Elements[] = {
    {u"UserAuth", kSsh2UserAuthKind, kSsh2UserAuthOffset, kSsh2UserAuthSlots},
    {u"KeyExchange", kSsh2KexKind, kSsh2KexOffset, kSsh2KexSlots},
    {u"HostKeyType", kSsh2HostKeyKind, kSsh2HostKeyOffset, kSsh2HostKeySlots},
    {u"Cipher", kSsh2CipherKind, kSsh2CipherOffset, kSsh2CipherSlots},
    {u"MAC", kSsh2MacKind, kSsh2MacOffset, kSsh2MacSlots},
    {u"Compression", kSsh2CompressionKind, kSsh2CompressionOffset, kSsh2CompressionSlots},
};

// Indexed by captureMode, so the order has to follow the values of that enumeration. WriteTerminal
// uses the first name for a value past the last one.
constexpr LPCWSTR kCaptureNames[] = {u"None", u"Raw Data", u"Text Only"};

struct FlowAttribute {
    LPCWSTR name;
    uint16_t flag;
};
constexpr FlowAttribute kHardwareAttributes[] = {
    {u"dtr", COM_FLOW_FLAG_DTR}, {u"dtr_handshake", COM_FLOW_FLAG_DTR_HANDSHAKE}, {u"dsr", COM_FLOW_FLAG_DSR},
    {u"rts", COM_FLOW_FLAG_RTS}, {u"rts_handshake", COM_FLOW_FLAG_RTS_HANDSHAKE}, {u"cts", COM_FLOW_FLAG_CTS},
};
constexpr FlowAttribute kSoftwareAttributes[] = {{u"receive", COM_FLOW_FLAG_XIN},
                                                 {u"transmit", COM_FLOW_FLAG_XOUT}};

// TRUE creates the missing elements of the path. An existing element is reused, so attributes that
// the caller doesn't set keep their values.
IDvXmlNode* Path(IDvXmlNode* parent, LPCWSTR path) {
    return parent->FindPath(path, TRUE, nullptr);
}

void SetBool(IDvXmlNode* element, LPCWSTR name, bool value) {
    element->SetAttribute(name, value ? u"1" : u"0");
}

void SetBytes(IDvXmlNode* element, LPCWSTR name, const char* bytes, UINT codePage) {
    IDvWideString text;
    text.AssignMultiByte(bytes, codePage);
    element->SetAttribute(name, text.Text());
}

void SetAscii(IDvXmlNode* element, LPCWSTR name, const char* text) {
    // ASCII text reads the same in UTF-8, so the result doesn't depend on the session's code page.
    SetBytes(element, name, text, CP_UTF8);
}

void SetColor(IDvXmlNode* element, LPCWSTR name, COLORREF color) {
    // Holds "#", six digits and the NUL. A COLORREF keeps red in its lowest byte, so the bytes are
    // taken from the low end up: 0x00FF8000 has red 00, green 80 and blue FF and becomes
    // "#0080ff".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(color & 0xFF), unsigned((color >> 8) & 0xFF),
                  unsigned((color >> 16) & 0xFF));
    SetAscii(element, name, text);
}

// "name,name,..." of the slots up to the first unused one.
void SetMethodList(IDvXmlNode* element, const MethodElement& list, const uint8_t* methods) {
    const char* const* names = GetSsh2DefaultMethodNames(list.kind);
    // The name table ends with a null pointer; its length is needed to reject indexes beyond it.
    int count = 0;
    while (names[count]) ++count;
    IDvByteString text;
    for (int i = 0; i < list.slots; ++i) {
        const uint8_t index = methods[list.offset + i];
        if (index == kNoMethod) break;
        // An index without a name is skipped, and the list goes on. The comma depends on the text
        // so far rather than on i, so a skipped slot leaves no stray comma: with three names a, b
        // and c, the slots 7, 2, 0 give "c,a".
        if (index >= count) continue;
        if (text.length > 0) text.Append(",", 1);
        text.Append(names[index], int32_t(std::strlen(names[index])));
    }
    SetAscii(element, u"Methods", text.Text());
}

// Here the slots hold method numbers, not table indexes, so each is looked up by value and an
// unknown number adds nothing. With `firstOnly` the search ends at the first number that has a
// name: for names 1 = x and 3 = y, the slots 9, 3, 1 give "y", and without it "y,x".
template <size_t N, size_t Slots>
void SetSsh1List(IDvXmlNode* element, LPCWSTR attribute, const IDvSsh1MethodName (&names)[N],
                 const uint8_t (&slots)[Slots], bool firstOnly) {
    IDvByteString text;
    for (uint8_t number : slots) {
        if (number == kNoMethod) break;
        for (const IDvSsh1MethodName& known : names) {
            if (known.number != number) continue;
            if (text.length > 0) text.Append(",", 1);
            text.Append(known.name, int32_t(std::strlen(known.name)));
        }
        if (firstOnly && text.length > 0) break;
    }
    SetAscii(element, attribute, text.Text());
}

void WriteSsh(IDvXmlNode* tcpip, const IDvLinkOptions_SSH& ssh, UINT codePage) {
    IDvXmlNode* element = Path(tcpip, u"SSH");
    element->SetIntAttribute(u"Port", ssh.port);
    element->SetIntAttribute(u"ProtocolPref", ssh.protocol);
    IDvXmlNode* ssh2 = Path(element, u"SSH2");
    int32_t length = 0;
    const char* copy = ssh.GetString(kSshKeyRemoteCopyCommand, &length);
    // An unset or empty command is written as "scp", so the attribute is never left empty for lack
    // of a setting.
    SetBytes(ssh2, u"RemoteCopyCommand", length > 0 ? copy : "scp", codePage);
    for (const MethodElement& list : kSsh2Elements)
        SetMethodList(Path(ssh2, list.element), list, ssh.ssh2Methods);
    // The same element that the loop has just given its method list; the key files are added to
    // it.
    IDvXmlNode* userAuth = Path(ssh2, u"UserAuth");
    userAuth->SetAttribute(u"KeyFile_publickey", ssh.ssh2PublickeyKeyFile.Text());
    userAuth->SetAttribute(u"KeyFile_hostbased", ssh.ssh2HostbasedKeyFile.Text());
    IDvXmlNode* ssh1 = Path(element, u"SSH1");
    IDvXmlNode* ssh1Auth = Path(ssh1, u"UserAuth");
    SetSsh1List(ssh1Auth, u"Methods", kSsh1AuthNames, ssh.ssh1AuthMethods, false);
    ssh1Auth->SetAttribute(u"KeyFile_publickey", ssh.ssh1KeyFile.Text());
    // An SSH1 session uses one cipher, so only the first known one is written, under the singular
    // attribute name.
    SetSsh1List(Path(ssh1, u"Cipher"), u"Method", kSsh1CipherNames, ssh.ssh1Ciphers, true);
    Path(ssh1, u"Compression")->SetIntAttribute(u"Level", ssh.ssh1CompressionLevel);
}

void WriteComPort(IDvXmlNode* connection, const IDvLinkOptions_COMPORT& com) {
    IDvXmlNode* element = Path(connection, u"COMPort");
    element->SetIntAttribute(u"Port", com.port);
    element->SetIntAttribute(u"BaudRate", com.baudRate);
    element->SetIntAttribute(u"DataBits", com.dataBits);
    element->SetIntAttribute(u"Parity", com.parity);
    element->SetIntAttribute(u"StopBits", com.stopBits);
    const bool hardware = com.flowKind == COM_FLOW_HARDWARE;
    const bool software = com.flowKind == COM_FLOW_SOFTWARE;
    element->SetAttribute(u"FlowControl", hardware ? u"hardware" : software ? u"software" : u"");
    // The child of a flow control that is no longer chosen is removed, so an older save leaves no
    // stale flags. Without any flow control both go and the attribute is empty.
    if (!hardware) element->RemoveChildren(u"hardware", TRUE);
    if (!software) element->RemoveChildren(u"software", TRUE);
    if (hardware) {
        IDvXmlNode* child = Path(element, u"hardware");
        // Every flag is written, also those that are off, so a value from an earlier save cannot
        // remain.
        for (const FlowAttribute& a : kHardwareAttributes)
            SetBool(child, a.name, (com.flowFlags & a.flag) != 0);
    }
    if (software) {
        IDvXmlNode* child = Path(element, u"software");
        for (const FlowAttribute& a : kSoftwareAttributes)
            SetBool(child, a.name, (com.flowFlags & a.flag) != 0);
    }
}

// UserID and Password; an SSH session keeps them as its login rather than as a record.
void WriteAutoLogin(IDvXmlNode* connection, const IDvLinkOptions& options, UINT codePage) {
    // The password is held in clear text from here until it is wiped at the end, so a new return
    // in between has to wipe it too. For SSH both prompts stay empty.
    IDvWideString userPrompt, user, passwordPrompt, password;
    if (const auto* ssh = dynamic_cast<const IDvLinkOptions_SSH*>(&options)) {
        user.AssignMultiByte(ssh->userName.Text(), codePage);
        password.AssignMultiByte(ssh->password.Text(), codePage);
    } else if (options.autoLogin) {
        userPrompt.Assign(options.autoLogin->userIdPrompt.Text(), -1);
        user.Assign(options.autoLogin->userIdResponse.Text(), -1);
        passwordPrompt.Assign(options.autoLogin->passwordPrompt.Text(), -1);
        password.Assign(options.autoLogin->passwordResponse.Text(), -1);
    }
    IDvXmlNode* element = Path(connection, u"AutoLogin");
    if (userPrompt.length == 0 && user.length == 0 && passwordPrompt.length == 0 && password.length == 0) {
        // With nothing to log in with, the element is emptied, so that an earlier user name or
        // stored password doesn't stay in the file. The pointer must be cleared after the free, or
        // the tree would still refer to the freed nodes.
        if (element->firstChild) element->firstChild->FreeChain();
        element->firstChild = nullptr;
    } else {
        // One non-empty text is enough to write both elements: a user name alone also gives a
        // Password element with empty attributes.
        IDvXmlNode* userId = Path(element, u"UserID");
        userId->SetAttribute(u"Prompt", userPrompt.Text());
        userId->SetAttribute(u"Send", user.Text());
        IDvXmlNode* passwordElement = Path(element, u"Password");
        passwordElement->SetAttribute(u"Prompt", passwordPrompt.Text());
        // Takes the clear text and writes its encrypted form, so the password must not be set like
        // the other attributes.
        WriteStoredPasswordAttribute(passwordElement, u"Send", password.Text());
    }
    WipeWideString(password);
}

// The link type decides which subtree remains and what `Type` says, while the details depend on
// the actual class of the options. When the options are null or of another class, the type is
// still written and the details are left out.
void WriteConnection(IDvXmlNode* root, const IDvSessionConfig& config, UINT codePage) {
    IDvXmlNode* connection = Path(root, u"Connection");
    const IDvLinkOptions* options = config.linkOptions;
    const LinkType type = config.linkType;
    if (type == LINK_COMPORT) {
        connection->RemoveChildren(u"TCPIP", TRUE);
        connection->RemoveChildren(u"Modem", TRUE);
        connection->SetAttribute(u"Type", u"COMPort");
        if (const auto* com = dynamic_cast<const IDvLinkOptions_COMPORT*>(options))
            WriteComPort(connection, *com);
    } else if (type == LINK_TAPI) {
        connection->RemoveChildren(u"TCPIP", TRUE);
        connection->RemoveChildren(u"COMPort", TRUE);
        connection->SetAttribute(u"Type", u"Modem");
        if (const auto* tapi = dynamic_cast<const IDvLinkOptions_TAPI*>(options)) {
            IDvXmlNode* modem = Path(connection, u"Modem");
            modem->SetAttribute(u"Dial", tapi->dialString.Text());
            modem->SetAttribute(u"Device", tapi->deviceName.Text());
        }
    } else {
        connection->RemoveChildren(u"COMPort", TRUE);
        connection->RemoveChildren(u"Modem", TRUE);
        connection->SetAttribute(u"Type", u"TCPIP");
        IDvXmlNode* tcpip = Path(connection, u"TCPIP");
        // Any type besides SSH and direct TCP that reaches this branch is written as Telnet. The
        // elements of the other protocols under TCPIP are kept, so this attribute tells which one
        // applies.
        tcpip->SetAttribute(u"DefaultProtocol", type == LINK_SSH         ? u"SSH"
                                                : type == LINK_TCPDIRECT ? u"TCPDirect"
                                                                         : u"Telnet");
        if (const auto* ssh = dynamic_cast<const IDvLinkOptions_SSH*>(options)) {
            SetBytes(tcpip, u"Address", ssh->host.Text(), codePage);
            WriteSsh(tcpip, *ssh, codePage);
        } else if (const auto* telnet = dynamic_cast<const IDvLinkOptions_TELNET*>(options)) {
            SetBytes(tcpip, u"Address", telnet->hostName.Text(), codePage);
            Path(tcpip, u"Telnet")->SetIntAttribute(u"Port", telnet->port);
        } else if (const auto* direct = dynamic_cast<const IDvLinkOptions_TCPDIRECT*>(options)) {
            SetBytes(tcpip, u"Address", direct->hostName.Text(), codePage);
            Path(tcpip, u"TCPDirect")->SetIntAttribute(u"Port", direct->port);
        }
    }
    connection->SetAttribute(u"StartupMacro", options && options->startupMacro ? options->startupMacro : u"");
    if (options) WriteAutoLogin(connection, *options, codePage);
}

void WriteTerminal(IDvXmlNode* root, const IDvSessionConfig& config, UINT codePage) {
    IDvXmlNode* terminal = Path(root, u"Terminal");
    // The answerback is the terminal type of an SSH or Telnet session. Other links, and an SSH
    // session without the value, write an empty text, which also replaces an earlier one.
    const char* answerback = "";
    if (const auto* ssh = dynamic_cast<const IDvLinkOptions_SSH*>(config.linkOptions))
        answerback =
            ssh->GetString(kSshKeyTerminalType, nullptr) ? ssh->GetString(kSshKeyTerminalType, nullptr) : "";
    else if (const auto* telnet = dynamic_cast<const IDvLinkOptions_TELNET*>(config.linkOptions))
        answerback = telnet->terminalType.Text();
    SetBytes(terminal, u"TerminalAnswerback", answerback, codePage);
    terminal->SetAttribute(u"KeyMap", config.terminal.keyMap.Text());
    terminal->SetAttribute(u"ColorMap", config.terminal.colorMap.Text());
    terminal->SetAttribute(u"SessionDataCapture",
                           kCaptureNames[config.captureMode <= CAPTURE_TEXT_ONLY ? config.captureMode : 0]);
    IDvXmlNode* initial = Path(terminal, u"InitialState");
    initial->SetIntAttribute(u"Newline_Local", config.terminal.newlineLocal);
    initial->SetIntAttribute(u"Newline_Remote", config.terminal.newlineRemote);
    SetBool(initial, u"LineAutowrap", (config.terminal.flags & TERMINAL_LINE_AUTOWRAP) != 0);
    SetBool(initial, u"LocalEcho", (config.terminal.flags & TERMINAL_LOCAL_ECHO) != 0);
}

void WriteScreen(IDvXmlNode* root, const IDvScreenSettings& screen) {
    IDvXmlNode* font = Path(root, u"Screen/Font");
    const bool builtIn = screen.fontKind == FONT_KIND_BUILTIN;
    // A built-in font is stored by its number in the same attribute as a face name, so "3" can be
    // told from a face only by the `BuiltInFont` flag below. The buffer holds the ten digits of
    // the largest 32-bit number and the NUL.
    if (builtIn) {
        char number[12];
        std::snprintf(number, sizeof number, "%u", unsigned(screen.builtInFont));
        SetAscii(font, u"Name", number);
    } else {
        font->SetAttribute(u"Name", screen.fontFace.Text());
    }
    font->SetIntAttribute(u"Size", screen.fontSize);
    SetBool(font, u"BuiltInFont", builtIn);
    font->SetIntAttribute(u"CharCodePage", screen.codePage);
    SetColor(font, u"TextColor", screen.textColor);
    SetColor(font, u"BackgroundColor", screen.backgroundColor);
}

}  // namespace

void WriteSessionToken(IDvXmlNode* root, const IDvSessionConfig& config) {
    const UINT codePage = UINT(config.screen.codePage);
    WriteConnection(root, config, codePage);
    WriteTerminal(root, config, codePage);
    WriteScreen(root, config.screen);
}

bool SaveSessionToken(LPCWSTR path, const IDvSessionConfig& config) {
    IDvXmlDocument document;
    // A file that exists must load completely and have the token root; otherwise the save fails
    // and the file is left untouched, so a damaged or unrelated document is not overwritten. A
    // path without a file starts from an empty document.
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
        if (!document.Load(path) || !document.complete || !document.FindPath(kSessionTokenRoot, FALSE))
            return false;
    }
    // Creates the root in a new document; in a loaded one it was found above and is used again.
    WriteSessionToken(document.FindPath(kSessionTokenRoot, TRUE), config);
    return document.Save(path) != 0;
}
