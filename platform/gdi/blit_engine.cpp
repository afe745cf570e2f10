// The blit engine: source sampling (nearest pixel), the platform's 1-bit colour rules, colour
// keys and the raster operation, one clip rectangle at a time.
#include <algorithm>
#include <vector>

#include "platform/gdi/raster_ops.h"

namespace platform::gdi {
namespace {

// Marks a band pixel that is not drawn (its source is outside the surface or transparent).
constexpr COLORREF kSkip = 0xFFFFFFFF;

// A source pixel in the colour sense of the destination: a 1-bit source on a colour target
// takes the target's text colour for black and background colour for white; a colour source
// on a 1-bit target is white where it equals the source's background colour.
COLORREF SourceColor(COLORREF c, bool sourceMono, bool destMono, const DeviceContext& dest,
                     const BlitSource& source) {
    if (sourceMono && !destMono) return (c ? dest.bkColor : dest.textColor) & 0xFFFFFF;
    if (!sourceMono && destMono) return c == (source.bkColor & 0xFFFFFF) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return c;
}

}  // namespace

BOOL Blit(const DeviceContext& dest, const RECT& destRect, const BlitSource* source, const RECT& sourceRect,
          DWORD rop, const COLORREF* transparent) {
    const int width = destRect.right - destRect.left;
    const int height = destRect.bottom - destRect.top;
    const int sourceWidth = sourceRect.right - sourceRect.left;
    const int sourceHeight = sourceRect.bottom - sourceRect.top;
    if (width <= 0 || height <= 0 || (source && (sourceWidth <= 0 || sourceHeight <= 0))) return TRUE;
    const BYTE table = RopTable(rop);
    COLORREF pattern = RGB(0, 0, 0);
    if (RopUsesPattern(rop)) {
        auto brush = ResolveBrush(dest.brush);
        if (!brush || brush->style == BS_NULL) return TRUE;
        pattern = brush->color;
    }
    Region region = dest.ClipFor(destRect);
    const int left = destRect.left + dest.origin.x;  // surface position of the destination
    const int top = destRect.top + dest.origin.y;
    Surface& target = *dest.surface;
    if (!source) {
        SurfaceLock lock(target);
        for (const RECT& r : region.Rects()) {
            for (int row = r.top; row < r.bottom; ++row) {
                for (int col = r.left; col < r.right; ++col) {
                    target.Set(col, row, ApplyRop(table, 0, pattern, target.Get(col, row)));
                }
            }
        }
        return TRUE;
    }

    Surface& from = *source->surface;
    const bool scaled = sourceWidth != width || sourceHeight != height;
    const int sourceLeft = sourceRect.left + source->origin.x;
    const int sourceTop = sourceRect.top + source->origin.y;
    if (!scaled) {
        const RECT area = from.Bounds();
        const int dx = sourceLeft - left;
        const int dy = sourceTop - top;
        region.Intersect(RECT{area.left - dx, area.top - dy, area.right - dx, area.bottom - dy});
    }
    // Surface column of the source for a destination column, and the same for rows.
    auto sourceX = [&](int col) { return sourceLeft + int(int64_t(col - left) * sourceWidth / width); };
    auto sourceY = [&](int row) { return sourceTop + int(int64_t(row - top) * sourceHeight / height); };
    const bool sourceMono = from.Format() == PixelFormat::Mono1;
    const bool destMono = target.Format() == PixelFormat::Mono1;
    const bool fast = table == RopTable(SRCCOPY) && !scaled && !transparent &&
                      target.Format() == PixelFormat::Rgb32 && from.Format() == PixelFormat::Rgb32;
    SurfaceLock lock(target, from);
    std::vector<COLORREF> band;
    for (const RECT& r : region.Rects()) {
        // Through a copy of the source band, so that overlapping copies within one surface
        // read the pixels as they were before the blit.
        const int w = r.right - r.left;
        band.resize(size_t(w) * size_t(r.bottom - r.top));
        for (int row = r.top; row < r.bottom; ++row) {
            COLORREF* out = band.data() + size_t(row - r.top) * size_t(w);
            const int sy = sourceY(row);
            if (fast) {
                const uint32_t* in = reinterpret_cast<const uint32_t*>(from.Row(sy)) + sourceX(r.left);
                std::copy(in, in + w, out);
                continue;
            }
            for (int col = r.left; col < r.right; ++col) {
                const int sx = sourceX(col);
                COLORREF& pixel = out[col - r.left];
                if (sx < 0 || sy < 0 || sx >= from.Width() || sy >= from.Height()) {
                    pixel = kSkip;
                    continue;
                }
                const COLORREF c = from.Get(sx, sy);
                pixel = transparent && c == (*transparent & 0xFFFFFF)
                            ? kSkip
                            : SourceColor(c, sourceMono, destMono, dest, *source);
            }
        }
        for (int row = r.top; row < r.bottom; ++row) {
            const COLORREF* in = band.data() + size_t(row - r.top) * size_t(w);
            if (fast) {
                std::copy(in, in + w, reinterpret_cast<uint32_t*>(target.Row(row)) + r.left);
                continue;
            }
            for (int col = r.left; col < r.right; ++col) {
                const COLORREF s = in[col - r.left];
                if (s == kSkip) continue;
                target.Set(col, row, ApplyRop(table, s, pattern, target.Get(col, row)));
            }
        }
    }
    return TRUE;
}

}  // namespace platform::gdi
