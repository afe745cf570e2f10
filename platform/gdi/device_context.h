// Device contexts: where drawing goes (a surface, an origin and a clip) and the selected
// objects and colours.
#pragma once

#include "platform/gdi/gdi_object.h"
#include "platform/gdi/region.h"

namespace platform::gdi {

class DeviceContext final : public GdiObject {
  public:
    enum class Kind { Window, Memory };
    explicit DeviceContext(Kind kind) : kind(kind) {}
    DWORD Type() const override { return kind == Kind::Memory ? OBJ_MEMDC : OBJ_DC; }

    Kind kind;
    HWND window = nullptr;  // window DCs: the window; null for the screen
    bool paint = false;     // made by BeginPaint
    std::shared_ptr<Surface> surface;
    POINT origin{0, 0};  // surface position of the DC's point (0, 0)
    Region clip;         // surface coordinates

    HBITMAP bitmap = nullptr;  // memory DCs
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    POINT position{0, 0};

    // The clip rectangles that a DC-coordinate rectangle touches, in surface coordinates.
    Region ClipFor(const RECT& dcRect) const;
};

std::shared_ptr<DeviceContext> LookupDc(HDC dc);
// A DC over a window's backing surface; the caller computed the origin and the visible clip.
HDC CreateWindowDc(HWND window, std::shared_ptr<Surface> surface, POINT origin, Region clip, bool paint);
// Frees a window DC (ReleaseDC, EndPaint); false when it is not one.
bool FreeWindowDc(HDC dc);

// Stock objects made on first use.
HGDIOBJ StockObject(int index);
HBITMAP DefaultBitmap();

}  // namespace platform::gdi
