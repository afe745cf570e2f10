/*
 * Converts between SSH mpints and OpenSSL numbers and appends length-prefixed values to a packet
 * buffer. Key blob reading and writing rest on these functions.
 */
#include "ssh/crypto/ssh_bignum.h"

#include <climits>

Bignum BignumFromMpint(std::span<const uint8_t> bytes) {
    if (!bytes.empty() && (bytes[0] & 0x80)) return nullptr;
    if (bytes.size() > size_t(INT_MAX)) return nullptr;
    return Bignum(BN_bin2bn(bytes.data(), int(bytes.size()), nullptr));
}

bool PutSshString(IDvPacketBuffer& out, const void* bytes, size_t length) {
    if (length > 0x7FFFFFFF) return false;
    return out.PutUint32(uint32_t(length)) && (length == 0 || out.PutBytes(bytes, int32_t(length)));
}

bool PutSshMpint(IDvPacketBuffer& out, const BIGNUM* number) {
    if (BN_is_negative(number)) return false;
    const int bytes = BN_num_bytes(number);
    // A bit count divisible by 8 means the top bit is set: 0x80 has 8 bits and is written as 00 80
    // with length 2, while 0x7F has 7 bits and takes one byte.
    const bool lead = bytes > 0 && BN_num_bits(number) % 8 == 0;
    const int32_t total = bytes + (lead ? 1 : 0);
    if (!out.PutUint32(uint32_t(total))) return false;
    if (total == 0) return true;
    // Compared by subtraction, so the sum passed to Reserve cannot overflow.
    if (out.length > INT32_MAX - total || !out.Reserve(out.length + total)) return false;
    BYTE* at = out.data + out.length;
    if (lead) *at++ = 0;
    BN_bn2bin(number, at);
    out.length += total;
    return true;
}
