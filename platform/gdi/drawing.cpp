// Rectangle fills, pixels and blits with their raster operations.
#include <algorithm>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/kernel.h"

using platform::gdi::DeviceContext;
using platform::gdi::PixelFormat;
using platform::gdi::Region;
using platform::gdi::Surface;
using platform::gdi::SurfaceLock;

namespace {

// The raster operations as functions of source, pattern and destination colours.
enum class Rop { Copy, Paint, And, Invert, NotCopy, DestInvert, PatCopy, PatInvert, Black, White, Unknown };

Rop DecodeRop(DWORD rop) {
    switch (rop) {
        case SRCCOPY:
            return Rop::Copy;
        case SRCPAINT:
            return Rop::Paint;
        case SRCAND:
            return Rop::And;
        case SRCINVERT:
            return Rop::Invert;
        case NOTSRCCOPY:
            return Rop::NotCopy;
        case DSTINVERT:
            return Rop::DestInvert;
        case PATCOPY:
            return Rop::PatCopy;
        case PATINVERT:
            return Rop::PatInvert;
        case BLACKNESS:
            return Rop::Black;
        case WHITENESS:
            return Rop::White;
        default:
            return Rop::Unknown;
    }
}

bool UsesSource(Rop rop) {
    return rop == Rop::Copy || rop == Rop::Paint || rop == Rop::And || rop == Rop::Invert ||
           rop == Rop::NotCopy;
}

COLORREF Apply(Rop rop, COLORREF source, COLORREF pattern, COLORREF dest) {
    switch (rop) {
        case Rop::Copy:
            return source;
        case Rop::Paint:
            return source | dest;
        case Rop::And:
            return source & dest;
        case Rop::Invert:
            return (source ^ dest) & 0xFFFFFF;
        case Rop::NotCopy:
            return ~source & 0xFFFFFF;
        case Rop::DestInvert:
            return ~dest & 0xFFFFFF;
        case Rop::PatCopy:
            return pattern;
        case Rop::PatInvert:
            return (pattern ^ dest) & 0xFFFFFF;
        case Rop::Black:
            return RGB(0, 0, 0);
        case Rop::White:
        case Rop::Unknown:
            return RGB(255, 255, 255);
    }
    return dest;
}

// Reads a source pixel in the colour sense of the destination (the platform's mono rules).
COLORREF SourceColor(Surface& source, int x, int y, const DeviceContext& dest,
                     const DeviceContext& sourceDc) {
    COLORREF c = source.Get(x, y);
    const bool sourceMono = source.Format() == PixelFormat::Mono1;
    const bool destMono = dest.surface->Format() == PixelFormat::Mono1;
    if (sourceMono && !destMono) return c ? dest.bkColor : dest.textColor;
    if (!sourceMono && destMono)
        return c == (sourceDc.bkColor & 0xFFFFFF) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return c;
}

}  // namespace

int FillRect(HDC handle, const RECT* rect, HBRUSH brushHandle) {
    auto dc = platform::gdi::LookupDc(handle);
    auto brush = platform::gdi::ResolveBrush(brushHandle);
    if (!dc || !rect || !brush) return 0;
    if (brush->style == BS_NULL) return 1;
    Region region = dc->ClipFor(*rect);
    SurfaceLock lock(*dc->surface);
    for (const RECT& r : region.Rects()) dc->surface->Fill(r, brush->color);
    return 1;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc) return CLR_INVALID;
    const int sx = x + dc->origin.x;
    const int sy = y + dc->origin.y;
    if (!dc->clip.Contains(sx, sy)) return CLR_INVALID;
    SurfaceLock lock(*dc->surface);
    dc->surface->Set(sx, sy, color & 0xFFFFFF);
    return dc->surface->Get(sx, sy);
}

COLORREF GetPixel(HDC handle, int x, int y) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc) return CLR_INVALID;
    const int sx = x + dc->origin.x;
    const int sy = y + dc->origin.y;
    if (!dc->clip.Contains(sx, sy)) return CLR_INVALID;
    SurfaceLock lock(*dc->surface);
    return dc->surface->Get(sx, sy);
}

BOOL BitBlt(HDC destHandle, int x, int y, int width, int height, HDC sourceHandle, int sourceX, int sourceY,
            DWORD ropCode) {
    const Rop rop = DecodeRop(ropCode);
    auto dest = platform::gdi::LookupDc(destHandle);
    if (!dest || rop == Rop::Unknown) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<DeviceContext> source;
    if (UsesSource(rop)) {
        source = platform::gdi::LookupDc(sourceHandle);
        if (!source) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    if (width <= 0 || height <= 0) return TRUE;
    COLORREF pattern = RGB(0, 0, 0);
    if (rop == Rop::PatCopy || rop == Rop::PatInvert) {
        auto brush = platform::gdi::ResolveBrush(dest->brush);
        if (!brush || brush->style == BS_NULL) return TRUE;
        pattern = brush->color;
    }
    // Destination pixels whose source lies outside the source surface are left alone.
    Region region = dest->ClipFor(RECT{x, y, x + width, y + height});
    const int dx = (source ? sourceX + source->origin.x : 0) - (x + dest->origin.x);
    const int dy = (source ? sourceY + source->origin.y : 0) - (y + dest->origin.y);
    if (source) {
        RECT sourceArea = source->surface->Bounds();
        region.Intersect(
            RECT{sourceArea.left - dx, sourceArea.top - dy, sourceArea.right - dx, sourceArea.bottom - dy});
    }
    Surface& target = *dest->surface;
    if (source) {
        Surface& from = *source->surface;
        SurfaceLock lock(target, from);
        const bool fast =
            rop == Rop::Copy && target.Format() == PixelFormat::Rgb32 && from.Format() == PixelFormat::Rgb32;
        for (const RECT& r : region.Rects()) {
            // Through a copy of the source band, so that overlapping copies within one surface
            // read the pixels as they were before the blit.
            const int w = r.right - r.left;
            std::vector<COLORREF> band(size_t(w) * size_t(r.bottom - r.top));
            for (int row = r.top; row < r.bottom; ++row) {
                COLORREF* out = band.data() + size_t(row - r.top) * size_t(w);
                if (fast) {
                    const uint32_t* in = reinterpret_cast<const uint32_t*>(from.Row(row + dy)) + r.left + dx;
                    std::copy(in, in + w, out);
                } else {
                    for (int col = r.left; col < r.right; ++col) {
                        out[col - r.left] = SourceColor(from, col + dx, row + dy, *dest, *source);
                    }
                }
            }
            for (int row = r.top; row < r.bottom; ++row) {
                const COLORREF* in = band.data() + size_t(row - r.top) * size_t(w);
                if (fast) {
                    std::copy(in, in + w, reinterpret_cast<uint32_t*>(target.Row(row)) + r.left);
                    continue;
                }
                for (int col = r.left; col < r.right; ++col) {
                    target.Set(col, row, Apply(rop, in[col - r.left], pattern, target.Get(col, row)));
                }
            }
        }
        return TRUE;
    }
    SurfaceLock lock(target);
    for (const RECT& r : region.Rects()) {
        for (int row = r.top; row < r.bottom; ++row) {
            for (int col = r.left; col < r.right; ++col) {
                target.Set(col, row, Apply(rop, 0, pattern, target.Get(col, row)));
            }
        }
    }
    return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    const Rop decoded = DecodeRop(rop);
    if (decoded == Rop::Unknown || UsesSource(decoded)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return BitBlt(dc, x, y, width, height, nullptr, 0, 0, rop);
}
