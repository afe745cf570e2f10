/*
 * Builds ICMP echo requests and takes received packets apart, working on bytes alone, without
 * sockets or stored state. Parsing yields the kind, identifier and sequence by which a caller
 * matches a packet to its request, and an error's type and code can then be turned into a status.
 * Parsed data points into the caller's bytes and is not copied.
 */
#include "platform/net/icmp_message.h"

#include "platform/icmp.h"

namespace platform::net {

namespace {

uint16_t ReadBigEndian16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

// The IPv4 header at the bytes: its length, or 0 when it is not a whole IPv4 header.
size_t Ipv4HeaderLength(const uint8_t* bytes, size_t size) {
    if (size < kIpv4MinHeaderBytes || (bytes[0] >> 4) != 4) return 0;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, and 15 words give the
    // longest header, 60.
    const size_t length = size_t(bytes[0] & 0x0F) * 4;
    if (length < kIpv4MinHeaderBytes || length > size) return 0;
    return length;
}

bool IsError(uint8_t type) {
    return type == kIcmpUnreachable || type == kIcmpSourceQuench || type == kIcmpTimeExceeded ||
           type == kIcmpParameterProblem;
}

}  // namespace

// The one's complement sum of 16-bit words, inverted. The words 0800 0000 0001 0001 add up to 0802
// and give F7FD; no bytes give FFFF.
uint16_t InternetChecksum(const uint8_t* bytes, size_t size) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < size; i += 2) sum += ReadBigEndian16(bytes + i);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (i < size) sum += uint32_t(bytes[i]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

void BuildEchoRequest(uint16_t identifier, uint16_t sequence, const uint8_t* data, size_t size,
                      std::vector<uint8_t>& out) {
    // The zero fill matters: the checksum field must be zero while the sum is taken, and the code
    // byte stays 0.
    out.assign(kIcmpHeaderBytes + size, 0);
    out[0] = kIcmpEchoRequest;
    out[4] = uint8_t(identifier >> 8);
    out[5] = uint8_t(identifier);
    out[6] = uint8_t(sequence >> 8);
    out[7] = uint8_t(sequence);
    // With null data the payload keeps its size but is all zeros.
    for (size_t i = 0; i < size && data; ++i) out[kIcmpHeaderBytes + i] = data[i];
    const uint16_t checksum = InternetChecksum(out.data(), out.size());
    out[2] = uint8_t(checksum >> 8);
    out[3] = uint8_t(checksum);
}

bool ParseIcmpPacket(const uint8_t* bytes, size_t size, bool withIpHeader, IcmpReceived& out) {
    // Cleared first, so nothing of an earlier packet is left when this one is refused.
    out = IcmpReceived{};
    if (!bytes) return false;
    if (withIpHeader) {
        const size_t header = Ipv4HeaderLength(bytes, size);
        if (header == 0 || bytes[9] != kIpProtocolIcmp) return false;
        out.ttl = bytes[8];
        bytes += header;
        size -= header;
    }
    if (size < kIcmpHeaderBytes) return false;
    out.type = bytes[0];
    out.code = bytes[1];
    if (out.type == kIcmpEchoReply) {
        out.kind = IcmpReceived::Kind::kEchoReply;
        out.identifier = ReadBigEndian16(bytes + 4);
        out.sequence = ReadBigEndian16(bytes + 6);
        out.data = bytes + kIcmpHeaderBytes;
        out.dataSize = size - kIcmpHeaderBytes;
        return true;
    }
    if (!IsError(out.type)) return true;  // another message: nothing for the echo layer
    const uint8_t* quoted = bytes + kIcmpHeaderBytes;
    const size_t quotedSize = size - kIcmpHeaderBytes;
    const size_t innerHeader = Ipv4HeaderLength(quoted, quotedSize);
    // The header length was checked against quotedSize, so the subtraction cannot wrap. With a
    // 20-byte inner header an error needs at least 8 + 20 + 8 = 36 bytes.
    if (innerHeader == 0 || quoted[9] != kIpProtocolIcmp || kIcmpHeaderBytes > quotedSize - innerHeader)
        return false;
    const uint8_t* request = quoted + innerHeader;
    // An error about some other ICMP message is well formed but answers no echo, so `kind` keeps
    // its initial value.
    if (request[0] != kIcmpEchoRequest) return true;
    out.kind = IcmpReceived::Kind::kError;
    // An error has no identifier of its own; both numbers come from the request it quotes.
    out.identifier = ReadBigEndian16(request + 4);
    out.sequence = ReadBigEndian16(request + 6);
    return true;
}

uint32_t IcmpErrorStatus(uint8_t type, uint8_t code) {
    switch (type) {
        case kIcmpUnreachable:
            switch (code) {
                case 0:
                    return IP_DEST_NET_UNREACHABLE;
                case 2:
                    return IP_DEST_PROT_UNREACHABLE;
                case 3:
                    return IP_DEST_PORT_UNREACHABLE;
                case 4:
                    return IP_PACKET_TOO_BIG;
                case 5:
                    return IP_BAD_ROUTE;
                // Code 1 and codes without a case of their own count as host unreachable.
                default:
                    return IP_DEST_HOST_UNREACHABLE;
            }
        case kIcmpTimeExceeded:
            // Any code other than 1 is taken as expired in transit.
            return code == 1 ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
        case kIcmpParameterProblem:
            return IP_PARAM_PROBLEM;
        case kIcmpSourceQuench:
            return IP_SOURCE_QUENCH;
        default:
            return IP_GENERAL_FAILURE;
    }
}

}  // namespace platform::net
