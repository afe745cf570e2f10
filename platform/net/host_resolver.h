// Name resolution over the host's resolver, IPv4 only. No host type appears here, so that the
// files behind platform/net.h can use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

// RFC 1035 §2.3.4 and RFC 1123 §2.1: at most 253 characters in labels of 1 to 63.
constexpr size_t kMaxHostNameLength = 253;
constexpr size_t kMaxLabelLength = 63;

struct ResolveRequest {
    const char* node = nullptr;     // null: the any-address (passive) or the loopback address
    const char* service = nullptr;  // a port number or a service name; null for port 0
    bool passive = false;
    bool numericHost = false;
    bool canonicalName = false;
    int socketType = 0;  // 0 for any, or the stream/datagram numbers (1, 2), the same on both systems
    int protocol = 0;    // IANA protocol number or 0
};

struct ResolvedAddress {
    uint32_t address = 0;  // network order
    uint16_t port = 0;     // network order
    int socketType = 0;
    int protocol = 0;
};

// Fills `addresses` (and `canonical` when asked) and returns 0, or returns a socket error
// number (WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY, WSATYPE_NOT_FOUND, ...). A name that
// is not a valid host name fails with WSAHOST_NOT_FOUND without asking the host; "localhost"
// and names below it are the loopback address without a query (RFC 6761 §6.3).
int ResolveAddresses(const ResolveRequest& request, std::vector<ResolvedAddress>& addresses,
                     std::string& canonical);

// The host name of an IPv4 address (network order), or a socket error number.
int ResolveAddressName(uint32_t address, std::string& name);

// Whether `name` is a syntactically valid host name: letters, digits, '-' and '_' in labels
// that neither start nor end with '-', one optional final dot.
bool IsValidHostName(const std::string& name);

}  // namespace platform::net
