// Rectangle fills, pixels and blits with their raster operations.
#include "platform/gdi/raster_ops.h"
#include "platform/kernel.h"

using platform::gdi::Region;
using platform::gdi::SurfaceLock;

// Draws solid rectangles and single pixels itself and passes blits on: PatBlt calls BitBlt, which
// calls StretchBlt. Fills and pixels are moved to surface coordinates by the DC's origin, held to
// its clip, and done under a surface lock. FillRect returns 0 for a bad argument, but 1 when a
// null brush or an empty clip leaves nothing to paint.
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
    // Read back because the surface may not hold the exact colour asked for; a 1-bit one has only
    // two.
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
            DWORD rop) {
    // An empty or negative size draws nothing (StretchBlt refuses negative sizes).
    width = width < 0 ? 0 : width;
    height = height < 0 ? 0 : height;
    // Giving source and destination the same size keeps the blit unscaled.
    return StretchBlt(destHandle, x, y, width, height, sourceHandle, sourceX, sourceY, width, height, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    // The call below passes no source DC, so an operation that needs one is refused first.
    if (platform::gdi::RopUsesSource(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return BitBlt(dc, x, y, width, height, nullptr, 0, 0, rop);
}
