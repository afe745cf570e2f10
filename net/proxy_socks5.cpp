// SOCKS 5 (RFC 1928) with user name and password authentication (RFC 1929).
#include <cstring>

#include "net/proxy_protocols.h"
#include "net/proxy_socket_io.h"

namespace {

constexpr BYTE kSocks5Version = 5;
constexpr BYTE kMethodNone = 0;
constexpr BYTE kMethodUserName = 2;
constexpr BYTE kUserNameVersion = 1;  // RFC 1929 §2
constexpr BYTE kCommandConnect = 1;
constexpr BYTE kAddressIpv4 = 1;
constexpr BYTE kAddressName = 3;
constexpr BYTE kAddressIpv6 = 4;
// The reply's fixed head: version, code, reserved, address type and the first address byte
// (the length of a name).
constexpr int32_t kReplyHeadSize = 5;
// The longest rest of a reply: a 255-byte name and the port.
constexpr int32_t kReplyRestMax = kMaxSocksFieldLength + 2;

size_t LengthOf(const char* text) {
    return text ? std::strlen(text) : 0;
}

ProxyOutcome Authenticate(ws::SOCKET s, const char* user, const char* pass) {
    const size_t userLength = LengthOf(user);
    const size_t passLength = LengthOf(pass);
    if (userLength == 0) return ProxyOutcome::Unrecognizable;
    if (userLength > size_t(kMaxSocksFieldLength) || passLength > size_t(kMaxSocksFieldLength))
        return ProxyOutcome::AuthenticationFailed;
    IDvPacketBuffer request;
    // One block for the whole request, so that no copy of the password is left behind by growth.
    if (!request.Reserve(int32_t(3 + userLength + passLength))) return ProxyOutcome::Unrecognizable;
    const int built = request.PutByte(kUserNameVersion) & request.PutByte(BYTE(userLength)) &
                      request.PutBytes(user, int32_t(userLength)) & request.PutByte(BYTE(passLength)) &
                      request.PutBytes(pass, int32_t(passLength));
    const bool sent = built && ProxySend(s, request.data, request.length);
    // The request held the password in clear.
    if (request.data) explicit_bzero(request.data, size_t(request.capacity));
    if (!sent) return ProxyOutcome::Unrecognizable;
    BYTE status[2];
    if (ProxyReceiveExactly(s, status, 2) != 2 || status[0] != kUserNameVersion)
        return ProxyOutcome::Rejected;
    return status[1] == 0 ? ProxyOutcome::Connected : ProxyOutcome::AuthenticationFailed;
}

ProxyOutcome RequestConnect(ws::SOCKET s, const char* destination, int port) {
    IDvPacketBuffer request;
    int built = request.PutByte(kSocks5Version) & request.PutByte(kCommandConnect) & request.PutByte(0);
    const ws::u_long dotted = ws::inet_addr(destination);
    if (dotted == ws::INADDR_ANY) return ProxyOutcome::InvalidDestination;
    if (dotted != ws::INADDR_NONE) {
        built &= request.PutByte(kAddressIpv4) & request.PutBytes(&dotted, 4);
    } else {
        const size_t n = std::strlen(destination);
        if (n > size_t(kMaxSocksFieldLength)) return ProxyOutcome::InvalidDestination;
        built &= request.PutByte(kAddressName) & request.PutByte(BYTE(n)) &
                 request.PutBytes(destination, int32_t(n));
    }
    built &= request.PutByte((port >> 8) & 0xFF) & request.PutByte(port & 0xFF);
    if (!built || !ProxySend(s, request.data, request.length)) return ProxyOutcome::Unrecognizable;

    BYTE head[kReplyHeadSize];
    if (!ProxyWaitForAnswer(s) || ProxyReceiveExactly(s, head, kReplyHeadSize) != kReplyHeadSize)
        return ProxyOutcome::Unrecognizable;
    // What follows the head: the rest of the bound address, then the port.
    int32_t rest = 0;
    switch (head[3]) {
        case kAddressIpv4:
            rest = 3 + 2;
            break;
        case kAddressName:
            if (head[4] == 0) return ProxyOutcome::Unrecognizable;
            rest = head[4] + 2;
            break;
        case kAddressIpv6:
            rest = 15 + 2;
            break;
        default:
            return ProxyOutcome::Unrecognizable;
    }
    BYTE tail[kReplyRestMax];
    if (ProxyReceiveExactly(s, tail, rest) != rest) return ProxyOutcome::Unrecognizable;
    return head[0] == kSocks5Version && head[1] == 0 ? ProxyOutcome::Connected : ProxyOutcome::Rejected;
}

}  // namespace

ProxyOutcome ConnectThroughSocks5(ws::SOCKET s, const char* destination, int port, const char* user,
                                  const char* pass) {
    const bool offerUserName = LengthOf(user) > 0;
    const BYTE greeting[] = {kSocks5Version, BYTE(offerUserName ? 2 : 1), kMethodNone, kMethodUserName};
    if (!ProxySend(s, greeting, offerUserName ? 4 : 3)) return ProxyOutcome::Unrecognizable;

    BYTE choice[2];
    if (!ProxyWaitForAnswer(s) || ProxyReceiveExactly(s, choice, 2) != 2 || choice[0] != kSocks5Version)
        return ProxyOutcome::Unrecognizable;
    if (choice[1] == kMethodUserName) {
        const ProxyOutcome authenticated = Authenticate(s, user, pass);
        if (authenticated != ProxyOutcome::Connected) return authenticated;
    } else if (choice[1] != kMethodNone) {
        return ProxyOutcome::Rejected;
    }
    return RequestConnect(s, destination, port);
}
