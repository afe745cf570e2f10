/*
 * Makes, finds and frees device contexts and holds the state that drawing depends on. LookupDc
 * turns an HDC into a shared DeviceContext, whose fields are then read or changed directly. A
 * window DC gets its surface, origin and clip from its creator, while a memory DC takes surface
 * and clip from the bitmap selected into it. Selected objects are kept as handles, and stock
 * objects made on first use fill the starting slots. SelectObject claims a bitmap for its DC; the
 * claim ends when another bitmap replaces it or DeleteDC runs.
 */
#include "platform/gdi/device_context.h"

#include <mutex>

#include "platform/gdi/font_object.h"
#include "platform/user.h"
#include "platform/user/screen.h"

namespace platform::gdi {
namespace {

// The table is indexed by the platform's own constants, from WHITE_BRUSH (0) to NULL_PEN (8),
// which makes nine slots.
constexpr int kStockObjectCount = NULL_PEN + 1;

struct StockObjects {
    HGDIOBJ objects[kStockObjectCount] = {};
    HBITMAP defaultBitmap = nullptr;
};

// The stock flag is set before the object gets its handle, so nobody can look it up while it still
// counts as an ordinary object.
template <class T, class... Args>
HGDIOBJ MakeStock(Args&&... args) {
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    object->stock = true;
    return InsertObject(std::move(object));
}

// The initialiser of a local static runs once even if several threads arrive together, so all
// callers get the same handles.
StockObjects& Stock() {
    static StockObjects* stock = [] {
        auto* s = new StockObjects;  // lives until exit
        s->objects[WHITE_BRUSH] = MakeStock<Brush>(BS_SOLID, RGB(255, 255, 255));
        s->objects[LTGRAY_BRUSH] = MakeStock<Brush>(BS_SOLID, RGB(192, 192, 192));
        s->objects[GRAY_BRUSH] = MakeStock<Brush>(BS_SOLID, RGB(128, 128, 128));
        s->objects[DKGRAY_BRUSH] = MakeStock<Brush>(BS_SOLID, RGB(64, 64, 64));
        s->objects[BLACK_BRUSH] = MakeStock<Brush>(BS_SOLID, RGB(0, 0, 0));
        s->objects[NULL_BRUSH] = MakeStock<Brush>(BS_NULL, RGB(0, 0, 0));
        s->objects[WHITE_PEN] = MakeStock<Pen>(PS_SOLID, 1, RGB(255, 255, 255));
        s->objects[BLACK_PEN] = MakeStock<Pen>(PS_SOLID, 1, RGB(0, 0, 0));
        s->objects[NULL_PEN] = MakeStock<Pen>(PS_NULL, 1, RGB(0, 0, 0));
        // A memory DC starts with a 1 x 1 monochrome bitmap, as on the platform.
        s->defaultBitmap =
            reinterpret_cast<HBITMAP>(MakeStock<Bitmap>(Surface::Create(1, 1, PixelFormat::Mono1)));
        return s;
    }();
    return *stock;
}

}  // namespace

// Narrows a copy, so the DC's own clip is unchanged. The origin is added first: with origin (10,
// 20), a rectangle from (0, 0) to (5, 5) becomes (10, 20) to (15, 25) on the surface. If nothing
// of it is visible the region is empty and the callers' loops draw nothing.
Region DeviceContext::ClipFor(const RECT& dcRect) const {
    Region region = clip;
    region.Intersect(RECT{dcRect.left + origin.x, dcRect.top + origin.y, dcRect.right + origin.x,
                          dcRect.bottom + origin.y});
    return region;
}

// The returned pointer shares ownership, so the DC outlives the caller's work even if its handle
// is removed meanwhile.
std::shared_ptr<DeviceContext> LookupDc(HDC dc) {
    return LookupObjectAs<DeviceContext>(reinterpret_cast<HGDIOBJ>(dc));
}

// The clip must already be in surface coordinates, because ClipFor adds the origin to the drawn
// rectangle and not to the clip. Font and bitmap stay null.
HDC CreateWindowDc(HWND window, std::shared_ptr<Surface> surface, POINT origin, Region clip, bool paint) {
    auto dc = std::make_shared<DeviceContext>(DeviceContext::Kind::Window);
    dc->window = window;
    dc->paint = paint;
    dc->surface = std::move(surface);
    dc->origin = origin;
    dc->clip = std::move(clip);
    dc->brush = reinterpret_cast<HBRUSH>(StockObject(WHITE_BRUSH));
    dc->pen = reinterpret_cast<HPEN>(StockObject(BLACK_PEN));
    return reinterpret_cast<HDC>(InsertObject(std::move(dc)));
}

// The kind check keeps memory DCs out: removing one here would skip the bitmap release that
// DeleteDC does.
bool FreeWindowDc(HDC dc) {
    auto object = LookupDc(dc);
    if (!object || object->kind != DeviceContext::Kind::Window) return false;
    return RemoveObject(reinterpret_cast<HGDIOBJ>(dc));
}

HGDIOBJ StockObject(int index) {
    if (index < 0 || index >= kStockObjectCount) return nullptr;
    return Stock().objects[index];
}

HBITMAP DefaultBitmap() {
    return Stock().defaultBitmap;
}

}  // namespace platform::gdi

using platform::gdi::Bitmap;
using platform::gdi::DeviceContext;
using platform::gdi::LookupDc;

HGDIOBJ GetStockObject(int index) {
    // Fonts are asked for first; an index that is no stock font goes on to the brushes and pens,
    // and one outside that table gives null.
    if (HGDIOBJ font = platform::gdi::StockFont(index)) return font;
    return platform::gdi::StockObject(index);
}

// The argument is ignored. The new DC draws on the shared 1 x 1 monochrome bitmap, so its clip is
// a single pixel until the caller selects a bitmap of its own.
HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_shared<DeviceContext>(DeviceContext::Kind::Memory);
    dc->brush = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    dc->pen = reinterpret_cast<HPEN>(GetStockObject(BLACK_PEN));
    dc->bitmap = platform::gdi::DefaultBitmap();
    auto bitmap = platform::gdi::LookupObjectAs<Bitmap>(reinterpret_cast<HGDIOBJ>(dc->bitmap));
    dc->surface = bitmap->surface;
    dc->clip = platform::gdi::Region(dc->surface->Bounds());
    return reinterpret_cast<HDC>(platform::gdi::InsertObject(std::move(dc)));
}

BOOL DeleteDC(HDC handle) {
    auto dc = LookupDc(handle);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Window DCs go through FreeWindowDc; here they are refused and stay valid.
    if (dc->kind == DeviceContext::Kind::Window) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Without this the bitmap would stay claimed by a handle that no longer exists.
    if (auto bitmap = platform::gdi::LookupObjectAs<Bitmap>(reinterpret_cast<HGDIOBJ>(dc->bitmap))) {
        platform::gdi::ReleaseBitmap(*bitmap, handle);
    }
    platform::gdi::RemoveObject(reinterpret_cast<HGDIOBJ>(handle));
    return TRUE;
}

// The type of the object found, not the handle's declared type, picks the slot. The replaced
// handle is returned so that the caller can select it again later.
HGDIOBJ SelectObject(HDC handle, GdiObjectHandle selected) {
    HGDIOBJ objectHandle = selected.handle;
    auto dc = LookupDc(handle);
    auto object = platform::gdi::LookupObject(objectHandle);
    if (!dc || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ previous = nullptr;
    switch (object->Type()) {
        case OBJ_BRUSH:
            previous = reinterpret_cast<HGDIOBJ>(dc->brush);
            dc->brush = reinterpret_cast<HBRUSH>(objectHandle);
            break;
        case OBJ_PEN:
            previous = reinterpret_cast<HGDIOBJ>(dc->pen);
            dc->pen = reinterpret_cast<HPEN>(objectHandle);
            break;
        case OBJ_FONT:
            previous = reinterpret_cast<HGDIOBJ>(dc->font);
            dc->font = reinterpret_cast<HFONT>(objectHandle);
            break;
        case OBJ_BITMAP: {
            // A window DC's surface is given to it at creation and is not swapped for a bitmap.
            if (dc->kind != DeviceContext::Kind::Memory) return nullptr;
            auto& bitmap = static_cast<Bitmap&>(*object);
            // The new bitmap is claimed before the old one is let go, so a failed claim leaves the
            // DC with its bitmap, surface and clip as they were.
            if (!platform::gdi::ClaimBitmap(bitmap, handle)) return nullptr;
            previous = reinterpret_cast<HGDIOBJ>(dc->bitmap);
            // Selecting the bitmap that is already in must not release it, or the DC would draw on
            // a bitmap it no longer claims.
            if (auto old = platform::gdi::LookupObjectAs<Bitmap>(previous); old && previous != objectHandle) {
                platform::gdi::ReleaseBitmap(*old, handle);
            }
            dc->bitmap = reinterpret_cast<HBITMAP>(objectHandle);
            // Drawing uses the surface and clip, not the bitmap handle, so both must follow it. A
            // clip left over from the 1 x 1 bitmap would hide all but one pixel of a 100 x 50 one.
            dc->surface = bitmap.surface;
            dc->clip = platform::gdi::Region(dc->surface->Bounds());
            break;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
    return previous;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
    auto dc = LookupDc(handle);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_BRUSH:
            return reinterpret_cast<HGDIOBJ>(dc->brush);
        case OBJ_PEN:
            return reinterpret_cast<HGDIOBJ>(dc->pen);
        case OBJ_FONT:
            return reinterpret_cast<HGDIOBJ>(dc->font);
        case OBJ_BITMAP:
            return reinterpret_cast<HGDIOBJ>(dc->bitmap);
        default:
            return nullptr;
    }
}

// A memory DC answers with the size and depth of its bitmap, so a fresh one reports 1 x 1. Any
// other handle, even one that names no DC, gets the screen's values.
int GetDeviceCaps(HDC handle, int index) {
    auto dc = LookupDc(handle);
    switch (index) {
        case HORZRES:
            return dc && dc->kind == DeviceContext::Kind::Memory ? dc->surface->Width()
                                                                 : GetSystemMetrics(SM_CXSCREEN);
        case VERTRES:
            return dc && dc->kind == DeviceContext::Kind::Memory ? dc->surface->Height()
                                                                 : GetSystemMetrics(SM_CYSCREEN);
        case BITSPIXEL:
            return dc && dc->kind == DeviceContext::Kind::Memory ? dc->surface->BitsPerPixel() : 32;
        case PLANES:
            return 1;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return platform::user::ScreenDpi();
        default:
            return 0;
    }
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
    auto dc = LookupDc(handle);
    if (!dc) return CLR_INVALID;
    COLORREF previous = dc->textColor;
    // Stored as given, high byte included; the blit engine masks it to 24 bits on use.
    dc->textColor = color;
    return previous;
}

COLORREF GetTextColor(HDC handle) {
    auto dc = LookupDc(handle);
    return dc ? dc->textColor : CLR_INVALID;
}

// Besides filling behind white bits of a 1-bit source, this colour steers the opposite conversion:
// pixels of a colour source equal to its DC's background become white on a 1-bit target, the rest
// black.
COLORREF SetBkColor(HDC handle, COLORREF color) {
    auto dc = LookupDc(handle);
    if (!dc) return CLR_INVALID;
    COLORREF previous = dc->bkColor;
    dc->bkColor = color;
    return previous;
}

COLORREF GetBkColor(HDC handle) {
    auto dc = LookupDc(handle);
    return dc ? dc->bkColor : CLR_INVALID;
}

int SetBkMode(HDC handle, int mode) {
    auto dc = LookupDc(handle);
    // 0 can stand for failure because TRANSPARENT is 1 and OPAQUE is 2. A refused mode leaves the
    // old one in place.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

int GetBkMode(HDC handle) {
    auto dc = LookupDc(handle);
    return dc ? dc->bkMode : 0;
}
