// The link options: where and how a link connects. The session configuration fills an options
// object of the link's type from the session token and hands it to the link, which owns it from
// then on. The option blocks are plain structures, combined by the option classes.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"
#include "terminal/links/link.h"

struct IDvProxySettings;
struct IDvXmlNode;

// The auto-login answers of a session: the texts sent when the host's prompts appear.
struct IDvAutoLogin {
    int enable = 0;
    IDvWideString userIdPrompt;
    IDvWideString userIdResponse;
    IDvWideString passwordPrompt;
    IDvWideString passwordResponse;  // in clear once read

    IDvAutoLogin() = default;
    IDvAutoLogin(const IDvAutoLogin&) = delete;
    IDvAutoLogin& operator=(const IDvAutoLogin&) = delete;
    ~IDvAutoLogin();  // clears the password before its memory is freed
};

// The highest TCP port; a token port outside 0 to this is refused.
constexpr int kMaxTcpPort = 65535;

class IDvLinkOptions {
  public:
    struct OPT_BASE {
        struct TCPIP {
            IDvByteString hostName;     // as configured
            IDvByteString addressText;  // the dotted address, filled by the link while it connects
            // Not owned: the global options' proxy settings; null for a direct connection.
            const IDvProxySettings* proxySettings = nullptr;
        };
        struct TELNET {
            int port = 23;
            IDvByteString terminalType;  // sent in the TTYPE answer
        };
        struct TCPDIRECT {
            int port = 0;
        };
        struct COMPORT {
            int breakLength = 500;  // milliseconds
            int port = 1;           // 1 opens "COM1:"
            int baudRate = 9600;
            int dataBits = 8;
            int parity = 0;          // COM_PARITY_*
            int stopBits = 0;        // COM_STOP_BITS_*
            int flowKind = 0;        // COM_FLOW_*
            uint16_t flowFlags = 0;  // COM_FLOW_FLAG_*
        };
        struct TAPI {
            IDvWideString deviceName;  // a line device name
            IDvWideString dialString;
            int breakLength = 500;  // milliseconds
        };
    };
    struct OPT_TELNET : OPT_BASE::TCPIP, OPT_BASE::TELNET {};
    struct OPT_TCPDIRECT : OPT_BASE::TCPIP, OPT_BASE::TCPDIRECT {};
    struct OPT_COMPORT : OPT_BASE::COMPORT {};
    struct OPT_TAPI : OPT_BASE::TAPI {};

    explicit IDvLinkOptions(LinkType type) : linkType(type) {}
    IDvLinkOptions(const IDvLinkOptions&) = delete;
    IDvLinkOptions& operator=(const IDvLinkOptions&) = delete;
    virtual ~IDvLinkOptions();

    // The auto-login record, created when there is none (null only when memory is short).
    IDvAutoLogin* GetAutoLogin();
    void FreeAutoLogin();

    LinkType linkType;
    IDvAutoLogin* autoLogin = nullptr;  // owned; null without an enabled auto-login
    LPWSTR startupMacro = nullptr;      // owned (std::free); relative to the macro folder; null when none
};

// The auto-login record and the startup macro of the token: Connection/AutoLogin and
// Connection StartupMacro. A record that ends up disabled is freed.
void LoadLoginOptions(IDvXmlNode* root, IDvLinkOptions& options, UINT codePage);
// UserID Prompt/Send, Password Prompt and the stored (protected) Password Send, in clear. A
// missing UserID or Password element clears that pair; enabled when any text is non-empty.
void LoadAutoLogin(IDvXmlNode* autoLoginElement, IDvAutoLogin& record);
// The attribute's text, or null when the element or the attribute is missing.
LPCWSTR TokenAttributeText(IDvXmlNode* element, LPCWSTR name);
