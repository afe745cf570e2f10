// Bitmaps, brushes and pens: creation, description and deletion.
#include <cstring>

#include "platform/gdi/device_context.h"
#include "platform/gdi/font_object.h"
#include "platform/kernel.h"

using platform::gdi::Bitmap;
using platform::gdi::PixelFormat;
using platform::gdi::Surface;

namespace {

// The common end of the three bitmap creators. They pass on the result of Surface::Create
// unchecked, and a null surface becomes ERROR_INVALID_PARAMETER here. `dibSection` decides later
// whether GetObjectW gives out the pixel address.
HBITMAP InsertBitmap(std::shared_ptr<Surface> surface, bool dibSection) {
    if (!surface) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HBITMAP>(
        platform::gdi::InsertObject(std::make_shared<Bitmap>(std::move(surface), dibSection)));
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
    // Compatible with a memory DC means the format of its selected bitmap: a fresh memory DC
    // holds a 1-bit bitmap, so its compatible bitmaps are 1-bit, as on the platform.
    PixelFormat format = PixelFormat::Rgb32;
    // A handle that is not found, or a DC of another kind, keeps the 32-bit default instead of
    // failing.
    if (auto dc = platform::gdi::LookupDc(handle);
        dc && dc->kind == platform::gdi::DeviceContext::Kind::Memory) {
        // A selected 24-bit section also gives a 32-bit bitmap; only the 1-bit format is carried
        // over.
        format = dc->surface->Format() == PixelFormat::Mono1 ? PixelFormat::Mono1 : PixelFormat::Rgb32;
    }
    return InsertBitmap(Surface::Create(width, height, format), false);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (planes != 1 || bitsPerPixel != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto surface = Surface::Create(width, height, PixelFormat::Mono1);
    if (surface && bits) {
        // Source rows are WORD-aligned; the surface's are DWORD-aligned.
        const size_t sourceStride = size_t((width + 15) / 16) * 2;
        // The two row sizes differ, so rows are copied one by one. At width 33 the source advances
        // 6 bytes a row, 5 of them hold pixels, and the surface row takes 8.
        const size_t rowBytes = size_t((width + 7) / 8);
        for (int y = 0; y < height; ++y) {
            std::memcpy(surface->Row(y), static_cast<const uint8_t*>(bits) + size_t(y) * sourceStride,
                        rowBytes);
        }
    }
    return InsertBitmap(std::move(surface), false);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared before the checks, so that each failure leaves the caller a null pointer and not an
    // old value.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // A larger biSize is accepted, since only the fields of the basic header are read. INT32_MIN
    // is refused because its negation below would overflow.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biCompression != BI_RGB ||
        (header.biBitCount != 24 && header.biBitCount != 32) || header.biHeight == INT32_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The sign carries only the row order: -240 means 240 rows stored top-down, and 240 means the
    // same number stored bottom-up.
    const bool bottomUp = header.biHeight > 0;
    const int height = bottomUp ? header.biHeight : -header.biHeight;
    auto surface = Surface::Create(
        header.biWidth, height, header.biBitCount == 32 ? PixelFormat::Rgb32 : PixelFormat::Rgb24, bottomUp);
    if (surface) {
        // A section's pixels are the caller's from the start, without the surface's lock.
        uint8_t* pixels = surface->Bits();
        // A caller that passed no `bits` can still get the address from GetObjectW, in bmBits.
        if (bits) *bits = pixels;
    }
    return InsertBitmap(std::move(surface), true);
}

// The top byte of the colour is dropped, so 0x02FF8040 is stored and later described as 0xFF8040.
HBRUSH CreateSolidBrush(COLORREF color) {
    return reinterpret_cast<HBRUSH>(
        platform::gdi::InsertObject(std::make_shared<platform::gdi::Brush>(BS_SOLID, color & 0xFFFFFF)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Widths below 1 are stored as 1, so GetObjectW reports 1 for a pen created with width 0.
    return reinterpret_cast<HPEN>(platform::gdi::InsertObject(
        std::make_shared<platform::gdi::Pen>(style, width < 1 ? 1 : width, color & 0xFFFFFF)));
}

// Removes the handle of a bitmap, brush, pen or font. The order of the checks counts: stock
// objects report success and stay, and device contexts are refused before anything is removed. The
// local reference keeps the object alive until the function returns.
BOOL DeleteObject(GdiObjectHandle deleted) {
    HGDIOBJ handle = deleted.handle;
    auto object = platform::gdi::LookupObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->stock) return TRUE;
    if (object->Type() == OBJ_DC || object->Type() == OBJ_MEMDC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A bitmap still selected into a DC is not deleted (the DC would draw into freed memory).
    if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(object)) {
        if (!platform::gdi::ClaimBitmap(*bitmap, nullptr)) return FALSE;
    }
    return platform::gdi::RemoveObject(handle) ? TRUE : FALSE;
}

DWORD GetObjectType(GdiObjectHandle described) {
    auto object = platform::gdi::LookupObject(described.handle);
    return object ? object->Type() : 0;
}

// Finds the kind of object by trying one cast after another. In each kind a null `out` asks for
// the size needed, and a buffer that is too small returns 0 with nothing written. Unknown handles
// and kinds without a branch, such as device contexts, also return 0; the last error is not set
// here.
int GetObjectW(GdiObjectHandle described, int size, LPVOID out) {
    auto object = platform::gdi::LookupObject(described.handle);
    if (!object) return 0;
    if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(object)) {
        Surface& s = *bitmap->surface;
        // The pixel address is given for sections only; other bitmaps report null.
        BITMAP description{0,
                           s.Width(),
                           s.Height(),
                           s.Stride(),
                           1,
                           WORD(s.BitsPerPixel()),
                           bitmap->dibSection ? s.Bits() : nullptr};
        if (!out) return bitmap->dibSection ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
        // A section asked for with room for just a BITMAP falls through to the short description
        // below, so callers that know only that structure still work.
        if (bitmap->dibSection && size >= int(sizeof(DIBSECTION))) {
            // Value-initialised, so the fields not set below, such as the bit masks and the
            // section handle, read as zero.
            DIBSECTION dib{};
            dib.dsBm = description;
            dib.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            dib.dsBmih.biWidth = s.Width();
            // Puts back the sign that CreateDIBSection removed: a section created with height -240
            // reports -240 here, while bmHeight is 240.
            dib.dsBmih.biHeight = s.BottomUp() ? s.Height() : -s.Height();
            dib.dsBmih.biPlanes = 1;
            dib.dsBmih.biBitCount = WORD(s.BitsPerPixel());
            dib.dsBmih.biCompression = BI_RGB;
            // Counts the row padding too: a 24-bit section 10 pixels wide has 30 bytes of pixels
            // in a 32-byte row, so 4 rows give 128.
            dib.dsBmih.biSizeImage = DWORD(s.Stride()) * DWORD(s.Height());
            std::memcpy(out, &dib, sizeof dib);
            return int(sizeof dib);
        }
        if (size < int(sizeof(BITMAP))) return 0;
        std::memcpy(out, &description, sizeof description);
        return int(sizeof description);
    }
    if (auto brush = std::dynamic_pointer_cast<platform::gdi::Brush>(object)) {
        if (!out) return int(sizeof(LOGBRUSH));
        if (size < int(sizeof(LOGBRUSH))) return 0;
        LOGBRUSH description{brush->style, brush->color, 0};
        std::memcpy(out, &description, sizeof description);
        return int(sizeof description);
    }
    if (auto pen = std::dynamic_pointer_cast<platform::gdi::Pen>(object)) {
        if (!out) return int(sizeof(LOGPEN));
        if (size < int(sizeof(LOGPEN))) return 0;
        // The width travels in the x member of a POINT; y is unused and set to 0.
        LOGPEN description{UINT(pen->style), POINT{pen->width, 0}, pen->color};
        std::memcpy(out, &description, sizeof description);
        return int(sizeof description);
    }
    if (auto font = std::dynamic_pointer_cast<platform::gdi::Font>(object)) {
        if (!out) return int(sizeof(LOGFONTW));
        if (size < int(sizeof(LOGFONTW))) return 0;
        const LOGFONTW description = font->Logical();
        std::memcpy(out, &description, sizeof description);
        return int(sizeof description);
    }
    return 0;
}
