// IDvProxySettings::Connect: reaching the proxy, then the protocol of its type.
#include <cstring>

#include "net/proxy_protocols.h"
#include "net/proxy_settings.h"

const char* ProxyOutcomeText(ProxyOutcome outcome) {
    switch (outcome) {
        case ProxyOutcome::Connected:
            return nullptr;
        case ProxyOutcome::InvalidProxyAddress:
            return "Invalid proxy server address.";
        case ProxyOutcome::CannotConnect:
            return "Cannot connect to proxy server.";
        case ProxyOutcome::InvalidDestination:
            return "Invalid destination address.";
        case ProxyOutcome::Rejected:
            return "Proxy request rejected or failed.";
        case ProxyOutcome::AuthenticationFailed:
            return "Proxy username/password authentication failed.";
        case ProxyOutcome::Unrecognizable:
            return "Unrecognizable response from proxy server.";
    }
    return nullptr;
}

namespace {

// The proxy's IPv4 address in network order: a dotted address as it stands, else the first
// address of a name lookup. 0.0.0.0 is no proxy address.
bool ResolveProxy(const char* host, ws::u_long* address) {
    ws::u_long value = ws::inet_addr(host);
    if (value == ws::INADDR_NONE) {
        const ws::hostent* entry = ws::gethostbyname(host);
        if (!entry || entry->h_length != 4 || !entry->h_addr_list || !entry->h_addr_list[0]) return false;
        std::memcpy(&value, entry->h_addr_list[0], 4);
    }
    *address = value;
    return value != ws::INADDR_ANY;
}

ProxyOutcome Run(const IDvProxySettings& proxy, ws::SOCKET s, const char* destination, int port,
                 IDvByteString* addressText) {
    ws::sockaddr_in address{};
    if (!ResolveProxy(proxy.host, &address.sin_addr.s_addr)) return ProxyOutcome::InvalidProxyAddress;
    address.sin_family = ws::AF_INET;
    address.sin_port = ws::htons(ws::u_short(proxy.port));
    if (ws::connect(s, reinterpret_cast<const ws::sockaddr*>(&address), sizeof address) != 0)
        return ProxyOutcome::CannotConnect;
    switch (proxy.type) {
        case PROXY_HTTP:
            return ConnectThroughHttp(s, destination, port);
        case PROXY_SOCKS4:
            return ConnectThroughSocks4(s, destination, port, false, addressText);
        case PROXY_SOCKS4A:
            return ConnectThroughSocks4(s, destination, port, true, addressText);
        case PROXY_SOCKS5:
        case PROXY_SOCKS5_AUTH:
            return ConnectThroughSocks5(s, destination, port, proxy.userName, proxy.password);
        default:
            return ProxyOutcome::CannotConnect;
    }
}

}  // namespace

bool IDvProxySettings::Connect(ws::SOCKET s, const char* destination, int destinationPort,
                               IDvByteString* addressText, IDvByteString* errorText) const {
    if (!host || !*host || !destination || !*destination) return false;
    // A line end in the destination would end the HTTP request line early and let the rest of
    // the text be read as headers or a request of its own.
    const ProxyOutcome outcome = std::strpbrk(destination, "\r\n")
                                     ? ProxyOutcome::InvalidDestination
                                     : Run(*this, s, destination, destinationPort, addressText);
    if (outcome == ProxyOutcome::Connected) return true;
    if (errorText) errorText->Assign(ProxyOutcomeText(outcome), -1);
    return false;
}
