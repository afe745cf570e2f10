// An outgoing SSH2 message buffer: the payload starts after the 4-byte packet length and the
// padding-length byte, and room is kept after it for the padding and the MAC.
#pragma once

#include <cstdint>

#include "ssh/crypto/ssh_limits.h"

struct IDvSshPacket {
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    int32_t size = kPacketHeaderBytes;  // header + payload
    int32_t payloadLength = 0;

    IDvSshPacket() = default;
    IDvSshPacket(const IDvSshPacket&) = delete;
    IDvSshPacket& operator=(const IDvSshPacket&) = delete;
    ~IDvSshPacket();

    uint8_t* Payload() const { return data + kPacketHeaderBytes; }
    // At least bytes of capacity (growing by half again at least, so repeated growth stays
    // linear), copying the old bytes when keep is set. Null when memory is short or bytes is
    // out of range; the old block then stays.
    uint8_t* Reserve(int32_t bytes, bool keep);
    // Room for the current size plus the tail room, without keeping old bytes; the payload.
    uint8_t* ReserveSsh2Payload();
    // Grows size and payload length by n (keeping the bytes and the tail room); the first new
    // byte, or null (nothing changed) when it cannot grow.
    uint8_t* Extend(int32_t n);
};
