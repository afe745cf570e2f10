// ICMP messages (RFC 792) of the echo layer: building an echo request, and reading what a raw
// or ping socket received. Received bytes come from the network and are read bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::net {

constexpr uint8_t kIcmpEchoReply = 0;
constexpr uint8_t kIcmpUnreachable = 3;
constexpr uint8_t kIcmpSourceQuench = 4;
constexpr uint8_t kIcmpEchoRequest = 8;
constexpr uint8_t kIcmpTimeExceeded = 11;
constexpr uint8_t kIcmpParameterProblem = 12;
constexpr size_t kIcmpHeaderBytes = 8;
constexpr size_t kIpv4MinHeaderBytes = 20;
constexpr uint8_t kIpProtocolIcmp = 1;

// The RFC 1071 checksum of the bytes.
uint16_t InternetChecksum(const uint8_t* bytes, size_t size);

// An echo request (type 8) with the identifier, sequence and data, checksum filled in.
void BuildEchoRequest(uint16_t identifier, uint16_t sequence, const uint8_t* data, size_t size,
                      std::vector<uint8_t>& out);

struct IcmpReceived {
    enum class Kind { kOther, kEchoReply, kError } kind = Kind::kOther;
    uint8_t type = 0;
    uint8_t code = 0;
    uint8_t ttl = 0;  // from the IP header, when there was one
    // Echo reply: its own identifier and sequence. Error: those of the request it quotes.
    uint16_t identifier = 0;
    uint16_t sequence = 0;
    const uint8_t* data = nullptr;  // echo reply data, inside the received bytes
    size_t dataSize = 0;
};

// Reads one received packet: from a raw socket it starts with the IPv4 header (`withIpHeader`),
// from a ping socket with the ICMP header. An error message counts only when it quotes an ICMP
// echo request (the quoted IPv4 header and the first 8 bytes of the request). False for bytes
// that are too short or malformed.
bool ParseIcmpPacket(const uint8_t* bytes, size_t size, bool withIpHeader, IcmpReceived& out);

// The reply status of an ICMP error type and code (IP_DEST_HOST_UNREACHABLE, ...).
uint32_t IcmpErrorStatus(uint8_t type, uint8_t code);

}  // namespace platform::net
