// The link options: where and how a link connects. The session configuration fills an options
// object of the link's type from the session token and hands it to the link, which owns it from
// then on. The option blocks are plain structures, combined by the option classes.
#pragma once

#include "common/strings.h"
#include "platform/types.h"
#include "terminal/links/link.h"

struct IDvProxySettings;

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
    };
    struct OPT_TELNET : OPT_BASE::TCPIP, OPT_BASE::TELNET {};
    struct OPT_TCPDIRECT : OPT_BASE::TCPIP, OPT_BASE::TCPDIRECT {};

    explicit IDvLinkOptions(LinkType type) : linkType(type) {}
    IDvLinkOptions(const IDvLinkOptions&) = delete;
    IDvLinkOptions& operator=(const IDvLinkOptions&) = delete;
    virtual ~IDvLinkOptions();

    LinkType linkType;
    IDvAutoLogin* autoLogin = nullptr;  // owned; null without an enabled auto-login
    LPWSTR startupMacro = nullptr;      // owned (std::free); relative to the macro folder; null when none
};
