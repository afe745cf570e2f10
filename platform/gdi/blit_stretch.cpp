// StretchBlt and TransparentImage over the blit engine.
#include "platform/gdi/raster_ops.h"
#include "platform/kernel.h"

using platform::gdi::BlitSource;

// Checks sizes, turns handles and position arguments into surfaces and rectangles, and leaves the
// pixel work to Blit. Both entry points refuse negative sizes with ERROR_INVALID_PARAMETER, so
// Blit never gets a mirrored rectangle from here; a destination of zero size passes through and
// Blit returns TRUE without drawing. One hands on the caller's raster operation without a colour
// key, the other uses SRCCOPY with a key.
BOOL StretchBlt(HDC destHandle, int x, int y, int width, int height, HDC sourceHandle, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
    auto dest = platform::gdi::LookupDc(destHandle);
    if (!dest || width < 0 || height < 0 || sourceWidth < 0 || sourceHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT destRect{x, y, x + width, y + height};
    const RECT sourceRect{sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight};
    // The source handle is not looked up when the operation reads no source, so a null handle is
    // fine here.
    if (!platform::gdi::RopUsesSource(rop))
        return platform::gdi::Blit(*dest, destRect, nullptr, sourceRect, rop, nullptr);
    auto source = platform::gdi::LookupDc(sourceHandle);
    if (!source) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const BlitSource from{source->surface, source->origin, source->bkColor};
    return platform::gdi::Blit(*dest, destRect, &from, sourceRect, rop, nullptr);
}

BOOL TransparentImage(HDC destHandle, int x, int y, int width, int height, HANDLE sourceHandle, int sourceX,
                      int sourceY, int sourceWidth, int sourceHeight, COLORREF transparent) {
    auto dest = platform::gdi::LookupDc(destHandle);
    if (!dest || width < 0 || height < 0 || sourceWidth < 0 || sourceHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BlitSource from;
    auto object = platform::gdi::LookupObject(reinterpret_cast<HGDIOBJ>(sourceHandle));
    // A bare bitmap supplies only its surface; the other BlitSource fields keep their defaults.
    if (auto dc = std::dynamic_pointer_cast<platform::gdi::DeviceContext>(object)) {
        from = BlitSource{dc->surface, dc->origin, dc->bkColor};
    } else if (auto bitmap = std::dynamic_pointer_cast<platform::gdi::Bitmap>(object)) {
        from.surface = bitmap->surface;
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The high byte is dropped, so 0x02FF00FF keys the same pixels as 0x00FF00FF.
    const COLORREF key = transparent & 0xFFFFFF;
    return platform::gdi::Blit(*dest, RECT{x, y, x + width, y + height}, &from,
                               RECT{sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight}, SRCCOPY,
                               &key);
}
