/*
 * Checks a parsed session address and builds a session configuration from address text.
 * CheckSessionAddress and ShowUnknownScheme tell the user what is wrong, while BuildAddressSession
 * parses for itself and gives null without a message. Both the check and the build read the port
 * through UrlPortNumber, so they agree on what a port is.
 */
#include "app/address_session.h"

#include <memory>
#include <string_view>

#include "app/session_address.h"
#include "app/settings/session_config.h"
#include "common/kit/window_error_message.h"
#include "platform/text.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tcp.h"

int32_t UrlPortNumber(const IDvUrl& url) {
    if (url.port.length == 0) return 0;
    int32_t port = 0;
    for (int32_t i = 0; i < url.port.length; ++i) {
        const WCHAR c = url.port.data[i];
        if (c < u'0' || c > u'9') return -1;
        port = port * 10 + (c - u'0');
        // Testing after each digit stops long input before the number can overflow: "70000" passes
        // at 7000 and fails at the fifth digit.
        if (port > kMaxTcpPort) return -1;
    }
    return port;
}

namespace {

// A host name or a dotted address holds neither blanks nor the address's own separators (an
// unclosed "[" is what is left of a bracketed IPv6 address, which the sockets do not take).
bool IsHostText(const IDvWideString& host) {
    if (host.length == 0) return false;
    for (int32_t i = 0; i < host.length; ++i) {
        const WCHAR c = host.data[i];
        // The first comparison refuses the space and all control characters below it. An address
        // such as "fe80::1" fails at its first colon.
        if (c <= u' ' || c == 0x7F ||
            std::u16string_view(u"[]<>\"'/\\@:;,?#%{}|^`").find(c) != std::u16string_view::npos)
            return false;
    }
    return true;
}

void ShowQuoted(HWND owner, LPCWSTR before, const WCHAR* text, int32_t length, LPCWSTR after) {
    IDvWideString message(before);
    message.Append(text, length);
    message.Append(after, lstrlenW(after));
    ShowErrorText(owner, message.Text());
}

}  // namespace

bool CheckSessionAddress(HWND owner, const IDvUrl& url, LPCWSTR typed) {
    // The port is tested first, so an address with both parts wrong is reported for its port.
    if (UrlPortNumber(url) < 0) {
        ShowQuoted(owner, u"Invalid port number \"", url.port.Text(), url.port.length,
                   u"\".\nA port is a number from 1 to 65535.");
        return false;
    }
    if (!IsHostText(url.host)) {
        ShowQuoted(owner, u"Invalid host address \"", typed ? typed : u"", typed ? lstrlenW(typed) : 0,
                   u"\".");
        return false;
    }
    return true;
}

void ShowUnknownScheme(HWND owner, const IDvUrl& url, LPCWSTR typed) {
    IDvWideString scheme(url.scheme.Text());
    scheme.Append(u"\" in \"", 6);
    if (typed) scheme.Append(typed, lstrlenW(typed));
    ShowQuoted(owner, u"Unknown scheme \"", scheme.Text(), scheme.length,
               u"\".\nKnown schemes: telnet, ssh, ssh1, ssh2, ssh21, tcp, com, phone and ab.");
}

IDvSessionConfig* BuildAddressSession(LinkType type, LPCWSTR text, IDvSessionDefaults& defaults) {
    if (type != LINK_SSH && type != LINK_TELNET && type != LINK_TCPDIRECT) return nullptr;
    IDvUrl url;
    const int scheme = ParseSessionArgument(url, text);
    const int32_t port = UrlPortNumber(url);
    if (url.host.length == 0 || port < 0) return nullptr;
    auto config = std::make_unique<IDvSessionConfig>();
    // The defaults fill everything first; the address then overwrites only what it names. The
    // casts below rely on the options having been made for this same type.
    if (!LoadSessionConfigFromDefaults(*config, type, defaults) || !config->linkOptions) return nullptr;
    const UINT codePage = UINT(config->screen.codePage);
    if (type == LINK_SSH) {
        auto* ssh = static_cast<IDvLinkOptions_SSH*>(config->linkOptions);
        ssh->host.AssignWide(url.host.Text(), url.host.length, codePage);
        // Port 0 means the address gave none, so the default's port stays.
        if (port > 0) ssh->port = port;
        // Plain "ssh" matches none of these three and keeps the protocol preference of the
        // defaults.
        if (scheme == URL_SCHEME_SSH2) ssh->protocol = kSshPreferSsh2Only;
        if (scheme == URL_SCHEME_SSH21) ssh->protocol = kSshPreferSsh2ThenSsh1;
        if (scheme == URL_SCHEME_SSH1) ssh->protocol = kSshPreferSsh1Only;
    } else if (type == LINK_TELNET) {
        auto* telnet = static_cast<IDvLinkOptions_TELNET*>(config->linkOptions);
        telnet->hostName.AssignWide(url.host.Text(), url.host.length, codePage);
        if (port > 0) telnet->port = port;
    } else {
        auto* tcp = static_cast<IDvLinkOptions_TCPDIRECT*>(config->linkOptions);
        tcp->hostName.AssignWide(url.host.Text(), url.host.length, codePage);
        if (port > 0) tcp->port = port;
    }
    ApplyUrlCredentials(*config, url);
    // Ownership passes to the caller; the earlier returns free the configuration themselves.
    return config.release();
}
