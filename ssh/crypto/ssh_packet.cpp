/*
 * Keeps a message in one heap block that Reserve replaces when it must grow, so pointers into it,
 * Payload() included, go stale after a growing ReserveSsh2Payload or Extend.
 */
#include "ssh/crypto/ssh_packet.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

IDvSshPacket::~IDvSshPacket() {
    std::free(data);
}

uint8_t* IDvSshPacket::Reserve(int32_t bytes, bool keep) {
    if (bytes < 0) return nullptr;
    if (bytes <= capacity) return data;
    // From capacity 100, a request for 120 yields 150 and one for 400 yields 400; when half again
    // would pass INT32_MAX, the bare request is used.
    int64_t grown = int64_t(capacity) + capacity / 2;
    if (grown < bytes) grown = bytes;
    if (grown > INT32_MAX) grown = bytes;
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(grown)));
    if (!block) return nullptr;
    if (keep && data) std::memcpy(block, data, size_t(capacity));
    // Packets hold plaintext (passwords among it) until they are encrypted in place.
    if (data) OPENSSL_cleanse(data, size_t(capacity));
    std::free(data);
    data = block;
    capacity = int32_t(grown);
    return data;
}

uint8_t* IDvSshPacket::ReserveSsh2Payload() {
    if (size > INT32_MAX - kPacketTailRoom || !Reserve(size + kPacketTailRoom, false)) return nullptr;
    return Payload();
}

uint8_t* IDvSshPacket::Extend(int32_t n) {
    // Testing by subtraction keeps the sum below from overflowing.
    if (n < 0 || size > INT32_MAX - kPacketTailRoom - n) return nullptr;
    if (!Reserve(size + n + kPacketTailRoom, true)) return nullptr;
    uint8_t* first = data + size;
    size += n;
    payloadLength += n;
    return first;
}
