#include "ssh/ssh1/ssh1_packet.h"

#include <zlib.h>

#include "common/big_endian.h"
#include "ssh/ssh1/ssh1_limits.h"

uint32_t Ssh1Crc32(const uint8_t* data, size_t length) {
    // zlib inverts the register on the way in and out: starting it from all ones and inverting
    // its result gives the plain register.
    uLong crc = 0xFFFFFFFFUL;
    while (length > 0) {
        const uInt part = length > 0x40000000 ? 0x40000000 : uInt(length);
        crc = crc32(crc, data, part);
        data += part;
        length -= part;
    }
    return uint32_t(crc ^ 0xFFFFFFFFUL);
}

Ssh1BodyCheck CheckSsh1Body(uint32_t length, std::span<const uint8_t> body,
                            std::span<const uint8_t>* payload) {
    if (length < kMinSsh1PacketLength || length > kMaxSsh1PacketLength ||
        body.size() != Ssh1BodyBytes(length))
        return Ssh1BodyCheck::kBadLength;
    const size_t checked = body.size() - 4;
    if (Ssh1Crc32(body.data(), checked) != LoadUint32(body.data() + checked)) return Ssh1BodyCheck::kBadCrc;
    const size_t padding = 8 - length % 8;
    *payload = body.subspan(padding, length - 4);
    return Ssh1BodyCheck::kOk;
}
