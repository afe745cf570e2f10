// Raster operations and the blit engine behind BitBlt, StretchBlt, PatBlt and TransparentImage.
#pragma once

#include <memory>

#include "platform/gdi/device_context.h"

namespace platform::gdi {

// Bits 16-23 of a raster-operation code: bit (P * 4 + S * 2 + D) is the result for pattern,
// source and destination bits P, S and D.
inline BYTE RopTable(DWORD rop) {
    return BYTE(rop >> 16);
}
bool RopUsesSource(DWORD rop);
bool RopUsesPattern(DWORD rop);
// Applies the truth table to each of the 24 colour bits.
COLORREF ApplyRop(BYTE table, COLORREF source, COLORREF pattern, COLORREF dest);

// Where a blit reads from: a surface, the surface position of the source's point (0, 0), and
// the background colour that a colour source compares with on a 1-bit target.
struct BlitSource {
    std::shared_ptr<Surface> surface;
    POINT origin{0, 0};
    COLORREF bkColor = RGB(255, 255, 255);
};

// Draws `destRect` (DC coordinates) from `sourceRect` of `source` (null for pattern-only
// operations), scaling by the nearest pixel. Destination pixels whose source lies outside the
// source surface are left alone, and so are those whose source has the colour `*transparent`.
BOOL Blit(const DeviceContext& dest, const RECT& destRect, const BlitSource* source, const RECT& sourceRect,
          DWORD rop, const COLORREF* transparent);

}  // namespace platform::gdi
