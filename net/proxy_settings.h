// The proxy server that Telnet, TCP direct and SSH links reach their host through, from the
// global options, and the client side of its protocols on a socket the link has created.
//
// A link that is given settings skips the proxy for hosts IsBypassed names; otherwise it shows
// FormatBanner's line, brings up the data connection for the proxy's host (scheme code
// kNetworkSchemeHttp, net/network_connection.h) when it uses one, creates a blocking
// IPv4 stream socket and calls Connect, which replaces the link's own connect to the host.
#pragma once

#include "common/strings.h"
#include "platform/net.h"

// ProxyType values.
constexpr int PROXY_HTTP = 1;
constexpr int PROXY_SOCKS4 = 2;
constexpr int PROXY_SOCKS4A = 3;
constexpr int PROXY_SOCKS5 = 4;
constexpr int PROXY_SOCKS5_AUTH = 5;  // the same client as PROXY_SOCKS5: a user name is offered when set

struct IDvProxySettings {
    int type = 0;
    char* host = nullptr;  // owned
    int port = 0;
    char* noProxyList = nullptr;  // owned; null when empty (DirectConnection)
    char* userName = nullptr;     // owned; null when empty
    char* password = nullptr;     // owned, in clear; null when empty; cleared when freed

    IDvProxySettings() = default;
    IDvProxySettings(const IDvProxySettings&) = delete;
    IDvProxySettings& operator=(const IDvProxySettings&) = delete;
    ~IDvProxySettings();

    // Frees the previous texts, then keeps the type and port, a copy of the host when given, and
    // copies of the other three texts when they are not empty.
    void Set(int proxyType, const char* proxyHost, int proxyPort, const char* noProxy, const char* user,
             const char* pass);
    // True when the host matches an entry of the no-proxy list: entries are runs of printable
    // ASCII other than ',' ("*.corp.example, intranet"), compared case-sensitively, where a '*'
    // stands for one whole label and a leading "*" label for everything to its left.
    bool IsBypassed(const char* destination) const;
    // "Using HTTP proxy server at <host> (PORT: <port>)." and the like, replacing the content.
    void FormatBanner(IDvByteString& out) const;

    // Connects the unconnected blocking socket to the proxy and asks it for the destination.
    // True when the socket is then a clear channel to the destination. On failure the error text
    // receives the reason, except when the proxy host or the destination is missing (it is then
    // left as it was); the caller closes the socket. The address text receives the dotted
    // destination address when a SOCKS 4 proxy is used (resolved here). Either out may be null.
    bool Connect(ws::SOCKET s, const char* destination, int destinationPort, IDvByteString* addressText,
                 IDvByteString* errorText) const;
};
