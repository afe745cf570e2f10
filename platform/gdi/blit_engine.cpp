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

// A colour as a 32-bit surface stores it: B, G, R and a zero byte.
uint32_t StoredPixel(COLORREF c) {
    return uint32_t(GetBValue(c)) | uint32_t(GetGValue(c)) << 8 | uint32_t(GetRValue(c)) << 16;
}

// Writes `count` pixels from a 1-bit row starting at bit `firstBit` (the most significant bit
// of a byte comes first): `black` for a clear bit, `white` for a set one. The source bits are
// taken eight at a time, realigned from two bytes when they do not start on a byte boundary,
// and each group is expanded by masks rather than a branch per pixel, which the compiler turns
// into vector code.
void ExpandMonoRow(const uint8_t* bits, int firstBit, int count, uint32_t black, uint32_t white,
                   uint32_t* out) {
    static constexpr unsigned kBit[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    const uint32_t flip = black ^ white;
    auto expand = [&](unsigned byte, uint32_t* to) {
        for (int k = 0; k < 8; ++k) to[k] = black ^ (flip & (0u - uint32_t((byte & kBit[k]) != 0)));
    };
    const uint8_t* in = bits + firstBit / 8;
    const int shift = firstBit % 8;
    // The next `n` source bits at the top of a byte; the second byte is read only when some of
    // those bits lie in it, so nothing past the row's last pixel is touched.
    auto take = [&](int n) {
        unsigned window = unsigned(in[0]) << 8;
        if (shift + n > 8) window |= in[1];
        return ((window << shift) >> 8) & 0xFFu;
    };
    for (; count >= 8; count -= 8, out += 8, ++in) expand(take(8), out);
    if (count > 0) {
        uint32_t tail[8];
        expand(take(count), tail);
        std::copy_n(tail, count, out);
    }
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
    const int left = destRect.left + dest.origin.x;  // surface position of the destination
    const int top = destRect.top + dest.origin.y;
    Surface& target = *dest.surface;
    if (!source) {
        const Region region = dest.ClipFor(destRect);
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
    // Unscaled, only the part of the destination whose source lies inside the source surface
    // is drawn; that is cut from the rectangle before it meets the clip.
    RECT drawn = destRect;
    if (!scaled) {
        const int fromLeft = destRect.left - sourceLeft;  // DC column over source surface column 0
        const int fromTop = destRect.top - sourceTop;
        drawn = IntersectRects(destRect,
                               RECT{fromLeft, fromTop, fromLeft + from.Width(), fromTop + from.Height()});
    }
    const Region region = dest.ClipFor(drawn);
    // Surface column of the source for a destination column, and the same for rows.
    auto sourceX = [&](int col) { return sourceLeft + int(int64_t(col - left) * sourceWidth / width); };
    auto sourceY = [&](int row) { return sourceTop + int(int64_t(row - top) * sourceHeight / height); };
    const bool sourceMono = from.Format() == PixelFormat::Mono1;
    const bool destMono = target.Format() == PixelFormat::Mono1;
    // Unscaled SRCCOPY onto 32-bit pixels without a colour key needs no raster operation.
    const bool plainCopy =
        table == RopTable(SRCCOPY) && !scaled && !transparent && target.Format() == PixelFormat::Rgb32;
    const int dy = sourceTop - top;  // source row minus destination row, unscaled
    if (plainCopy && sourceMono) {
        // Glyph strips onto colour: each source byte expands straight into the target. The
        // two surfaces differ in format, so they cannot overlap and no band copy is needed.
        const uint32_t black = StoredPixel(dest.textColor);
        const uint32_t white = StoredPixel(dest.bkColor);
        SurfaceLock lock(target, from);
        for (const RECT& r : region.Rects()) {
            const int sx = sourceLeft + r.left - left;
            for (int row = r.top; row < r.bottom; ++row) {
                ExpandMonoRow(from.Row(row + dy), sx, r.right - r.left, black, white,
                              reinterpret_cast<uint32_t*>(target.Row(row)) + r.left);
            }
        }
        return TRUE;
    }
    const bool fast = plainCopy && from.Format() == PixelFormat::Rgb32;
    if (fast && &from != &target) {
        // Between two surfaces rows go straight across; only a copy within one surface needs
        // the band below.
        SurfaceLock lock(target, from);
        for (const RECT& r : region.Rects()) {
            const int sx = sourceLeft + r.left - left;
            for (int row = r.top; row < r.bottom; ++row) {
                const uint32_t* in = reinterpret_cast<const uint32_t*>(from.Row(row + dy)) + sx;
                std::copy(in, in + (r.right - r.left), reinterpret_cast<uint32_t*>(target.Row(row)) + r.left);
            }
        }
        return TRUE;
    }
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
