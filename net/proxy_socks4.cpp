// SOCKS 4 and its 4a extension, which lets the proxy resolve the destination name.
#include <cstring>

#include "net/proxy_protocols.h"
#include "net/proxy_socket_io.h"

namespace {

constexpr BYTE kSocks4Version = 4;
constexpr BYTE kSocks4Connect = 1;
constexpr BYTE kSocks4Granted = 0x5A;
constexpr int32_t kSocks4ReplySize = 8;
// SOCKS 4a: an address 0.0.0.x (x not 0) says that the host name follows the user id.
constexpr BYTE kSocks4aNameFollows[4] = {0, 0, 0, 1};

// The destination address resolved here, in network order; false when it cannot be found.
bool ResolveDestination(const char* destination, ws::in_addr* address) {
    ws::u_long value = ws::inet_addr(destination);
    if (value == ws::INADDR_NONE) {
        const ws::hostent* entry = ws::gethostbyname(destination);
        if (!entry || entry->h_length != 4 || !entry->h_addr_list || !entry->h_addr_list[0]) return false;
        std::memcpy(&value, entry->h_addr_list[0], 4);
    }
    address->s_addr = value;
    return value != ws::INADDR_ANY;
}

}  // namespace

ProxyOutcome ConnectThroughSocks4(ws::SOCKET s, const char* destination, int port, bool remoteNames,
                                  IDvByteString* addressText) {
    IDvPacketBuffer request;
    int built = request.PutByte(kSocks4Version) & request.PutByte(kSocks4Connect) &
                request.PutByte((port >> 8) & 0xFF) & request.PutByte(port & 0xFF);
    const ws::u_long dotted = ws::inet_addr(destination);
    if (remoteNames && (dotted == ws::INADDR_NONE || dotted == ws::INADDR_ANY)) {
        // The proxy resolves every destination that is not a usable dotted address.
        const size_t n = std::strlen(destination);
        if (n > size_t(INT32_MAX - 1)) return ProxyOutcome::InvalidDestination;
        built &= request.PutBytes(kSocks4aNameFollows, sizeof kSocks4aNameFollows) &
                 request.PutByte(0) &                            // empty user id
                 request.PutBytes(destination, int32_t(n + 1));  // the name and its NUL
    } else {
        ws::in_addr address{};
        if (remoteNames) {
            address.s_addr = dotted;
        } else {
            if (!ResolveDestination(destination, &address)) return ProxyOutcome::InvalidDestination;
            if (addressText) addressText->Assign(ws::inet_ntoa(address), -1);
        }
        built &= request.PutBytes(&address.s_addr, 4) & request.PutByte(0);  // empty user id
    }
    if (!built || !ProxySend(s, request.data, request.length)) return ProxyOutcome::Unrecognizable;

    BYTE reply[kSocks4ReplySize];
    if (!ProxyWaitForAnswer(s) || ProxyReceiveExactly(s, reply, kSocks4ReplySize) != kSocks4ReplySize ||
        reply[0] != 0)
        return ProxyOutcome::Unrecognizable;
    return reply[1] == kSocks4Granted ? ProxyOutcome::Connected : ProxyOutcome::Rejected;
}
