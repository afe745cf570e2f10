/*
 * Resolves names to IPv4 addresses and back through the host's getaddrinfo and getnameinfo, with
 * failures translated to socket error numbers. A forward lookup first sorts the node: numeric
 * addresses pass through, localhost names become the loopback address, and malformed names fail
 * before the host is asked. Nothing is kept between calls.
 */
#include "platform/net/host_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/net/wsa_errors.h"

namespace platform::net {
namespace {

// Call it only for a nonzero result: 0 would fall to the default and read as host not found.
// EAI_NONAME and EAI_SYSTEM also take the default; errno is not consulted.
int SocketErrorFromResolver(int error) {
    switch (error) {
        case EAI_AGAIN:
            return ws::WSATRY_AGAIN;
        case EAI_FAIL:
            return ws::WSANO_RECOVERY;
        case EAI_MEMORY:
            return ws::WSA_NOT_ENOUGH_MEMORY;
        case EAI_SERVICE:
            return ws::WSATYPE_NOT_FOUND;
        case EAI_SOCKTYPE:
            return ws::WSAESOCKTNOSUPPORT;
        case EAI_FAMILY:
            return ws::WSAEAFNOSUPPORT;
        case EAI_BADFLAGS:
            return ws::WSAEINVAL;
        case EAI_NODATA:
            return ws::WSANO_DATA;
        default:
            return ws::WSAHOST_NOT_FOUND;
    }
}

bool EqualsIgnoringCase(const char* a, const char* b) {
    // Setting bit 0x20 folds ASCII case: 'L' (0x4C) becomes 'l' (0x6C). Against a word of letters
    // only the same letter in either case can match.
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    // Equal only when both strings ended together; a longer one still has a character here.
    return *a == *b;
}

// "localhost" or a name ending in ".localhost", with an optional final dot.
bool IsLocalhostName(std::string name) {
    if (!name.empty() && name.back() == '.') name.pop_back();
    const char* suffix = "localhost";
    const size_t length = std::strlen(suffix);
    // The length test comes first, so the pointer to the tail cannot start before the name.
    if (name.size() < length || !EqualsIgnoringCase(name.c_str() + name.size() - length, suffix))
        return false;
    // "a.localhost" has a dot before the suffix and passes; "notlocalhost" has a 't' there and
    // does not.
    return name.size() == length || name[name.size() - length - 1] == '.';
}

}  // namespace

bool IsValidHostName(const std::string& name) {
    // The extra character is for the final dot: 254 characters pass here but need that dot to pass
    // the next length test.
    if (name.empty() || name.size() > kMaxHostNameLength + 1) return false;
    size_t end = name.back() == '.' ? name.size() - 1 : name.size();
    if (end == 0 || end > kMaxHostNameLength) return false;
    size_t labelStart = 0;
    // Running up to end itself closes the last label. An empty label is refused before name[i - 1]
    // is read, so "a..b" fails and index -1 is not touched.
    for (size_t i = 0; i <= end; ++i) {
        if (i == end || name[i] == '.') {
            size_t labelLength = i - labelStart;
            if (labelLength == 0 || labelLength > kMaxLabelLength) return false;
            if (name[labelStart] == '-' || name[i - 1] == '-') return false;
            labelStart = i + 1;
            continue;
        }
        char c = name[i];
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

int ResolveAddresses(const ResolveRequest& request, std::vector<ResolvedAddress>& addresses,
                     std::string& canonical) {
    addresses.clear();
    canonical.clear();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = request.socketType;
    hints.ai_protocol = request.protocol;
    hints.ai_flags = (request.passive ? AI_PASSIVE : 0) | (request.numericHost ? AI_NUMERICHOST : 0) |
                     (request.canonicalName ? AI_CANONNAME : 0);
    const char* node = request.node;
    if (node && !request.numericHost) {
        in_addr numeric;
        // Only the yes or no counts here; the parsed value is dropped and getaddrinfo reads the
        // text again.
        bool isNumeric = inet_aton(node, &numeric) != 0;
        if (!isNumeric && IsLocalhostName(node)) {
            node = "127.0.0.1";
            hints.ai_flags |= AI_NUMERICHOST;
            // The caller's spelling is kept as the canonical name; the loop below leaves a name
            // that is already set.
            if (request.canonicalName) canonical = request.node;
        } else if (!isNumeric && !IsValidHostName(node)) {
            return ws::WSAHOST_NOT_FOUND;
        }
    }
    addrinfo* list = nullptr;
    int result = ::getaddrinfo(node, request.service, &hints, &list);
    if (result != 0) return SocketErrorFromResolver(result);
    for (addrinfo* item = list; item; item = item->ai_next) {
        if (item->ai_family != AF_INET || item->ai_addrlen < sizeof(sockaddr_in)) continue;
        sockaddr_in address;
        std::memcpy(&address, item->ai_addr, sizeof address);
        addresses.push_back(
            {address.sin_addr.s_addr, address.sin_port, item->ai_socktype, item->ai_protocol});
        // getaddrinfo puts the canonical name on the first item only.
        if (item == list && item->ai_canonname && canonical.empty()) canonical = item->ai_canonname;
    }
    ::freeaddrinfo(list);
    return addresses.empty() ? ws::WSANO_DATA : 0;
}

int ResolveAddressName(uint32_t address, std::string& name) {
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_addr.s_addr = address;
    char buffer[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name an error; otherwise its dotted text would come
    // back as a success.
    int result = getnameinfo(reinterpret_cast<const sockaddr*>(&host), sizeof host, buffer, sizeof buffer,
                             nullptr, 0, NI_NAMEREQD);
    if (result != 0) return SocketErrorFromResolver(result);
    name = buffer;
    return 0;
}

}  // namespace platform::net
