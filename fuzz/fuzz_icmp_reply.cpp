// Feeds arbitrary bytes as a packet an ICMP socket received, with and without its IPv4 header
// (the first byte chooses). What the reader hands back must lie inside the packet: an echo
// reply's data ends where the bytes end, and an error names the request it quotes only when
// the quote is whole.
#include <cstdint>
#include <cstdlib>

#include "platform/net/icmp_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool withIpHeader = data[0] & 1;
    const uint8_t* packet = data + 1;
    const size_t length = size - 1;
    platform::net::IcmpReceived received;
    if (!platform::net::ParseIcmpPacket(packet, length, withIpHeader, received)) return 0;
    if (received.kind == platform::net::IcmpReceived::Kind::kEchoReply) {
        if (received.data < packet || received.dataSize > length ||
            received.data + received.dataSize != packet + length)
            std::abort();
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < received.dataSize; ++i) sum = uint8_t(sum + received.data[i]);
    }
    if (received.kind == platform::net::IcmpReceived::Kind::kError &&
        length < platform::net::kIcmpHeaderBytes * 2 + platform::net::kIpv4MinHeaderBytes)
        std::abort();
    platform::net::IcmpErrorStatus(received.type, received.code);
    return 0;
}
