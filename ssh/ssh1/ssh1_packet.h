// The SSH-1 binary packet (SSH 1.5 protocol, "The binary packet protocol"): uint32 length of
// type, data and check; 1 to 8 bytes of padding so that padding to check fill a multiple of 8;
// type; data; CRC-32 of padding, type and data. Everything after the length is encrypted once
// a cipher is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The SSH-1 CRC-32: the standard polynomial's table, register starting at 0, no final
// inversion.
uint32_t Ssh1Crc32(const uint8_t* data, size_t length);
// Bytes after the length field for a packet of that length.
inline size_t Ssh1BodyBytes(uint32_t length) {
    return size_t(length) + 8 - length % 8;
}
// Checks a decrypted body (Ssh1BodyBytes(length) bytes): the length within the limits and the
// CRC. On success payload holds type and data.
enum class Ssh1BodyCheck { kOk, kBadLength, kBadCrc };
Ssh1BodyCheck CheckSsh1Body(uint32_t length, std::span<const uint8_t> body,
                            std::span<const uint8_t>* payload);
