// Unsigned integers in network byte order (most significant byte first), as the wire formats
// of SSH (RFC 4251 §5) and the other binary protocols carry them. The caller has checked that
// the four bytes are there.
#pragma once

#include <cstdint>

inline uint32_t LoadUint32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void StoreUint32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
