// The name and address calls of platform/net.h.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net.h"
#include "platform/net/host_resolver.h"
#include "platform/net/socket_table.h"

namespace ws {
namespace {

using platform::net::ResolvedAddress;
using platform::net::ResolveRequest;

// Addresses kept in one hostent; further ones of a name are dropped.
constexpr size_t kMaxHostAddresses = 16;
// The flag bits getaddrinfo accepts; another bit in the hints fails the call with EAI_BADFLAGS.
constexpr int kKnownAddressInfoFlags = AI_PASSIVE | AI_CANONNAME | AI_NUMERICHOST;

// The per-thread result of gethostbyname and gethostbyaddr.
struct HostEntryBuffer {
    hostent entry{};
    // Owns the text that h_name points to, so the name outlives the call that looked it up.
    std::string name;
    // No aliases are reported: the list holds just its null terminator.
    char* aliases[1] = {nullptr};
    std::array<u_long, kMaxHostAddresses> addresses{};
    // Pointers into `addresses`, with one slot more than the maximum so that a full list still
    // ends in null.
    std::array<char*, kMaxHostAddresses + 1> addressList{};
};

// Each thread has one buffer, so a result stays valid until the same thread makes its next
// gethostbyname or gethostbyaddr call that succeeds. Callers don't free it.
thread_local HostEntryBuffer t_hostEntry;

// Rebuilds this thread's hostent from the name and the addresses, keeping the order and dropping
// repeats: A, B, A gives the list A, B, null. No address at all gives a list that starts with
// null.
hostent* FillHostEntry(const std::string& name, const std::vector<u_long>& addresses) {
    HostEntryBuffer& buffer = t_hostEntry;
    buffer.name = name;
    size_t count = 0;
    for (u_long address : addresses) {
        if (count == kMaxHostAddresses) break;
        bool seen = false;
        for (size_t i = 0; i < count; ++i) seen = seen || buffer.addresses[i] == address;
        if (seen) continue;
        buffer.addresses[count] = address;
        // The API hands out addresses as untyped bytes, so each list slot points at the stored
        // value itself.
        buffer.addressList[count] = reinterpret_cast<char*>(&buffer.addresses[count]);
        ++count;
    }
    buffer.addressList[count] = nullptr;
    // Taken after the assignment above, since assigning a longer name may move the string's
    // storage.
    buffer.entry.h_name = buffer.name.data();
    buffer.entry.h_aliases = buffer.aliases;
    buffer.entry.h_addrtype = AF_INET;
    buffer.entry.h_length = sizeof(u_long);
    buffer.entry.h_addr_list = buffer.addressList.data();
    return &buffer.entry;
}

// Guards the lookups: false means WSANOTINITIALISED is already the last error and the caller just
// returns its failure value.
bool Started() {
    if (platform::net::SocketTable::Instance().IsStarted()) return true;
    WSASetLastError(WSANOTINITIALISED);
    return false;
}

// One address-information record with the address it points to, freed as one block.
struct AddressInfoNode {
    // Has to stay the first member, because freeaddrinfo turns a pointer to it back into a pointer
    // to the node.
    addrinfo info{};
    // ai_addr points here, so the address lives exactly as long as its record.
    sockaddr_in address{};
};

// Parses one part of a dotted address: decimal, octal after a leading 0, hex after 0x.
bool ParseAddressPart(const char*& p, uint64_t* value) {
    // A part must begin with a digit, which refuses signs, leading blanks and empty parts such as
    // in "1..2". On success `p` rests on the first character after the part; on failure `*value`
    // is untouched.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    unsigned base = 10;
    // The leading 0 is consumed as a prefix, yet a lone "0" still gives 0 because the loop then
    // finds no digit. "10" reads as 10, "010" as 8 and "0x10" as 16.
    if (*p == '0') {
        base = 8;
        ++p;
        if (*p == 'x' || *p == 'X') {
            base = 16;
            ++p;
        }
    }
    // Wider than an address on purpose: the value is at most 0xFFFFFFFF before each step, so
    // multiplying by 16 and adding a digit can't wrap before the range check.
    uint64_t result = 0;
    for (;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        unsigned digit;
        if (std::isdigit(c))
            digit = unsigned(c - '0');
        else if (base == 16 && std::isxdigit(c))
            digit = unsigned(std::tolower(c) - 'a' + 10);
        else
            break;
        // An 8 or 9 in an octal part is an error, not the end of the part: "08" fails.
        if (digit >= base) return false;
        result = result * base + digit;
        if (result > 0xFFFFFFFFu) return false;
    }
    *value = result;
    return true;
}

}  // namespace

// Turns dotted text of one to four parts into an address in network order. "10.1.2" has three
// parts, so the last one fills two bytes: 0x0A010002, which is 10.1.0.2. INADDR_NONE means
// failure, but is also the value of 255.255.255.255. The last error is left alone.
u_long inet_addr(const char* text) {
    if (!text) return INADDR_NONE;
    uint64_t parts[4];
    size_t count = 0;
    const char* p = text;
    for (;;) {
        if (!ParseAddressPart(p, &parts[count])) return INADDR_NONE;
        ++count;
        if (*p != '.') break;
        // A dot after the fourth part is refused here, before a fifth part could be written past
        // the array.
        if (count == 4) return INADDR_NONE;
        ++p;
    }
    // The platform stops at white space and ignores what follows it.
    if (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) return INADDR_NONE;
    // The last part fills the bytes that the earlier ones leave.
    static constexpr uint64_t kLastPartLimit[4] = {0xFFFFFFFF, 0xFFFFFF, 0xFFFF, 0xFF};
    uint64_t value = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 0xFF) return INADDR_NONE;
        // The earlier parts take one byte each from the top: shifts of 24, 16 and 8.
        value |= parts[i] << (24 - 8 * i);
    }
    if (parts[count - 1] > kLastPartLimit[count - 1]) return INADDR_NONE;
    value |= parts[count - 1];
    return htonl(u_long(value));
}

// Returns a pointer to the terminating null, so a caller can append to the text. The buffer must
// hold kIpv4AddressTextBytes. The bytes are read in memory order, which is network order, so
// nothing is swapped.
char* RtlIpv4AddressToStringA(const in_addr* address, char* buffer) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&address->s_addr);
    const int n = std::snprintf(buffer, kIpv4AddressTextBytes, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return buffer + n;
}

char* inet_ntoa(in_addr address) {
    // One buffer per thread: a second call overwrites the text of the first, so two results can't
    // be used in one expression.
    thread_local char text[kIpv4AddressTextBytes];
    RtlIpv4AddressToStringA(&address, text);
    return text;
}

hostent* gethostbyname(const char* name) {
    if (!Started()) return nullptr;
    if (!name) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    u_long numeric = inet_addr(name);
    // The broadcast address parses to the same value as a failure, so its text is compared
    // directly. Numeric names are answered here without a lookup.
    if (numeric != INADDR_NONE || std::strcmp(name, "255.255.255.255") == 0)
        return FillHostEntry(name, {numeric});
    ResolveRequest request;
    request.node = name;
    request.canonicalName = true;
    request.socketType = SOCK_STREAM;
    std::vector<ResolvedAddress> resolved;
    std::string canonical;
    if (int error = platform::net::ResolveAddresses(request, resolved, canonical)) {
        WSASetLastError(error);
        return nullptr;
    }
    std::vector<u_long> addresses;
    for (const ResolvedAddress& item : resolved) addresses.push_back(item.address);
    return FillHostEntry(canonical.empty() ? std::string(name) : canonical, addresses);
}

hostent* gethostbyaddr(const char* address, int length, int type) {
    if (!Started()) return nullptr;
    // A longer buffer is accepted, but just the leading address bytes are read from it.
    if (!address || length < int(sizeof(u_long))) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    if (type != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return nullptr;
    }
    u_long value;
    // Copied because a char pointer need not be aligned for u_long.
    std::memcpy(&value, address, sizeof value);
    std::string name;
    if (int error = platform::net::ResolveAddressName(value, name)) {
        WSASetLastError(error);
        return nullptr;
    }
    return FillHostEntry(name, {value});
}

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    // The error is both the return value and the last error, so callers may look at either.
    auto fail = [](int error) {
        WSASetLastError(error);
        return error;
    };
    // Started has set the last error already.
    if (!Started()) return WSANOTINITIALISED;
    if (!result) return fail(WSAEINVAL);
    *result = nullptr;
    if (!node && !service) return fail(EAI_NONAME);
    ResolveRequest request;
    request.node = node;
    request.service = service;
    if (hints) {
        // AF_UNSPEC is accepted but yields IPv4 records, as no other family is built below.
        if (hints->ai_family != AF_UNSPEC && hints->ai_family != AF_INET) return fail(EAI_FAMILY);
        if (hints->ai_socktype != 0 && hints->ai_socktype != SOCK_STREAM && hints->ai_socktype != SOCK_DGRAM)
            return fail(EAI_SOCKTYPE);
        if (hints->ai_flags & ~kKnownAddressInfoFlags) return fail(EAI_BADFLAGS);
        request.passive = hints->ai_flags & AI_PASSIVE;
        request.numericHost = hints->ai_flags & AI_NUMERICHOST;
        request.canonicalName = hints->ai_flags & AI_CANONNAME;
        request.socketType = hints->ai_socktype;
        request.protocol = hints->ai_protocol;
    }
    std::vector<ResolvedAddress> resolved;
    std::string canonical;
    if (int error = platform::net::ResolveAddresses(request, resolved, canonical)) return fail(error);
    addrinfo* head = nullptr;
    // `tail` addresses the link to fill next, so records are appended in resolver order with no
    // special case for the first.
    addrinfo** tail = &head;
    for (const ResolvedAddress& item : resolved) {
        auto* node = new AddressInfoNode;
        node->address.sin_family = AF_INET;
        node->address.sin_port = item.port;
        node->address.sin_addr.s_addr = item.address;
        node->info.ai_family = AF_INET;
        node->info.ai_socktype = item.socketType;
        node->info.ai_protocol = item.protocol;
        node->info.ai_addrlen = sizeof(sockaddr_in);
        node->info.ai_addr = reinterpret_cast<sockaddr*>(&node->address);
        *tail = &node->info;
        tail = &node->info.ai_next;
    }
    if (request.canonicalName && !canonical.empty()) {
        head->ai_canonname = new char[canonical.size() + 1];
        std::memcpy(head->ai_canonname, canonical.c_str(), canonical.size() + 1);
    }
    *result = head;
    return 0;
}

void freeaddrinfo(addrinfo* list) {
    while (list) {
        // Read before the node that holds it is deleted. A null list is a no-op.
        addrinfo* next = list->ai_next;
        delete[] list->ai_canonname;
        // Every record is the first member of its node (see getaddrinfo).
        delete reinterpret_cast<AddressInfoNode*>(list);
        list = next;
    }
}

}  // namespace ws
