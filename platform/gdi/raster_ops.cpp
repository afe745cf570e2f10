/*
 * Combines source, pattern and destination colours bit by bit through an 8-bit truth table, and
 * tells from that table whether source or pattern matters at all.
 */
#include "platform/gdi/raster_ops.h"

namespace platform::gdi {

bool RopUsesSource(DWORD rop) {
    // The table differs somewhere between S = 0 (bits 0, 1, 4, 5) and S = 1 (bits 2, 3, 6, 7).
    const BYTE t = RopTable(rop);
    return ((t >> 2) ^ t) & 0x33;
}

bool RopUsesPattern(DWORD rop) {
    const BYTE t = RopTable(rop);
    return ((t >> 4) ^ t) & 0x0F;
}

COLORREF ApplyRop(BYTE table, COLORREF source, COLORREF pattern, COLORREF dest) {
    switch (table) {
        case 0xCC:
            return source & 0xFFFFFF;
        case 0xF0:
            return pattern & 0xFFFFFF;
        case 0x88:
            return source & dest & 0xFFFFFF;
        case 0xEE:
            return (source | dest) & 0xFFFFFF;
        case 0x66:
            return (source ^ dest) & 0xFFFFFF;
        default:
            break;
    }
    uint32_t result = 0;
    // Bit k holds the result for pattern = k & 4, source = k & 2, dest = k & 1. Table 0x5A sets k
    // = 1, 3, 4 and 6, which is pattern XOR dest.
    for (int k = 0; k < 8; ++k) {
        if (!((table >> k) & 1)) continue;
        result |= ((k & 4) ? pattern : ~pattern) & ((k & 2) ? source : ~source) & ((k & 1) ? dest : ~dest);
    }
    return result & 0xFFFFFF;
}

}  // namespace platform::gdi
