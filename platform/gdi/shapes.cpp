// Rectangles, ellipses, frames, inversions, focus rectangles and 3-D edges.
#include <cmath>

#include "platform/gdi/lines.h"
#include "platform/kernel.h"
#include "platform/user.h"

using platform::gdi::DeviceContext;
using platform::gdi::FillClipped;
using platform::gdi::SurfaceLock;

namespace {

constexpr COLORREF kInvertMask = 0xFFFFFF;

void InvertPixel(const DeviceContext& dc, int x, int y) {
    const int sx = x + dc.origin.x;
    const int sy = y + dc.origin.y;
    if (dc.clip.Contains(sx, sy)) dc.surface->Set(sx, sy, dc.surface->Get(sx, sy) ^ kInvertMask);
}

// The brush to fill with, or null for none (a null brush or a hollow one).
std::shared_ptr<platform::gdi::Brush> FillingBrush(const DeviceContext& dc) {
    auto brush = platform::gdi::ResolveBrush(dc.brush);
    if (!brush || brush->style == BS_NULL) return nullptr;
    return brush;
}

// One layer of an edge: top and left lines in one colour, bottom and right in another.
void DrawEdgeLayer(const DeviceContext& dc, const RECT& r, UINT sides, COLORREF topLeft,
                   COLORREF bottomRight) {
    if (sides & BF_TOP) FillClipped(dc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
    if (sides & BF_LEFT) FillClipped(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
    if (sides & BF_BOTTOM) FillClipped(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    if (sides & BF_RIGHT) FillClipped(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

}  // namespace

int FrameRect(HDC handle, const RECT* rect, HBRUSH brushHandle) {
    auto dc = platform::gdi::LookupDc(handle);
    auto brush = platform::gdi::ResolveBrush(brushHandle);
    if (!dc || !rect || !brush) return 0;
    if (brush->style == BS_NULL || platform::gdi::RectEmpty(*rect)) return 1;
    DrawEdgeLayer(*dc, *rect, BF_RECT, brush->color, brush->color);
    return 1;
}

BOOL InvertRect(HDC handle, const RECT* rect) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc || !rect) return FALSE;
    platform::gdi::Region region = dc->ClipFor(*rect);
    SurfaceLock lock(*dc->surface);
    for (const RECT& r : region.Rects()) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x)
                dc->surface->Set(x, y, dc->surface->Get(x, y) ^ kInvertMask);
        }
    }
    return TRUE;
}

BOOL DrawFocusRect(HDC handle, const RECT* rect) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc || !rect) return FALSE;
    const RECT& r = *rect;
    if (platform::gdi::RectEmpty(r)) return TRUE;
    // Every other pixel along the outline, clockwise from the top-left corner; each outline
    // pixel is visited once, so drawing twice restores the picture.
    SurfaceLock lock(*dc->surface);
    int n = 0;
    auto visit = [&](int x, int y) {
        if (n++ % 2 == 0) InvertPixel(*dc, x, y);
    };
    for (int x = r.left; x < r.right; ++x) visit(x, r.top);
    for (int y = r.top + 1; y < r.bottom; ++y) visit(r.right - 1, y);
    if (r.bottom - 1 > r.top) {
        for (int x = r.right - 2; x >= r.left; --x) visit(x, r.bottom - 1);
    }
    if (r.right - 1 > r.left) {
        for (int y = r.bottom - 2; y > r.top; --y) visit(r.left, y);
    }
    return TRUE;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (right <= left || bottom <= top) return TRUE;
    auto pen = platform::gdi::StrokingPen(*dc);
    // Without a pen the fill reaches one pixel less to the right and bottom, as on the platform.
    const int inset = pen ? 1 : 0;
    if (auto brush = FillingBrush(*dc)) {
        FillClipped(*dc, RECT{left + inset, top + inset, right - 1, bottom - 1}, brush->color);
    }
    if (pen) {
        const POINT corners[] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
        for (int i = 0; i < 4; ++i) platform::gdi::StrokeLine(*dc, *pen, corners[i], corners[(i + 1) % 4]);
    }
    return TRUE;
}

BOOL Ellipse(HDC handle, int left, int top, int right, int bottom) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (right <= left || bottom <= top) return TRUE;
    // A pixel is inside when its centre is inside the ellipse that the box bounds; the outline
    // is the inside pixels with a side neighbour outside.
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0;
    const double ry = (bottom - top) / 2.0;
    auto inside = [&](int x, int y) {
        const double u = (x + 0.5 - cx) / rx;
        const double v = (y + 0.5 - cy) / ry;
        return u * u + v * v <= 1.0;
    };
    auto pen = platform::gdi::StrokingPen(*dc);
    auto brush = FillingBrush(*dc);
    // Only the part of the box inside the clip is looked at, however large the box.
    const RECT clip = dc->clip.Bounds();
    const RECT visible = platform::gdi::IntersectRects(
        RECT{left, top, right, bottom}, RECT{clip.left - dc->origin.x, clip.top - dc->origin.y,
                                             clip.right - dc->origin.x, clip.bottom - dc->origin.y});
    SurfaceLock lock(*dc->surface);
    for (int y = visible.top; y < visible.bottom; ++y) {
        for (int x = visible.left; x < visible.right; ++x) {
            if (!inside(x, y)) continue;
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            if (edge && pen) {
                platform::gdi::PlotClipped(*dc, x, y, pen->color);
            } else if (brush) {
                platform::gdi::PlotClipped(*dc, x, y, brush->color);
            }
        }
    }
    return TRUE;
}

BOOL DrawEdge(HDC handle, RECT* rect, UINT edge, UINT flags) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc || !rect) return FALSE;
    RECT r = *rect;
    const UINT sides = flags & BF_RECT;
    const bool flat = flags & (BF_FLAT | BF_MONO);
    // Outer layer, then inner layer one pixel in.
    struct Layer {
        UINT raised;
        UINT sunken;
        int raisedTopLeft, raisedBottomRight, sunkenTopLeft, sunkenBottomRight;
    };
    const Layer layers[2] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW,
         COLOR_BTNHIGHLIGHT},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW,
         COLOR_3DLIGHT},
    };
    for (int i = 0; i < 2; ++i) {
        const Layer& layer = layers[i];
        if (!(edge & (layer.raised | layer.sunken))) continue;
        COLORREF topLeft, bottomRight;
        if (flat) {
            // Flat edges: a frame-coloured (mono) or shadow-coloured (flat) outer line and a
            // window- or face-coloured inner one.
            const int color = (flags & BF_MONO) ? (i == 0 ? COLOR_WINDOWFRAME : COLOR_WINDOW)
                                                : (i == 0 ? COLOR_BTNSHADOW : COLOR_BTNFACE);
            topLeft = bottomRight = GetSysColor(color);
        } else if (edge & layer.raised) {
            topLeft = GetSysColor(layer.raisedTopLeft);
            bottomRight = GetSysColor(layer.raisedBottomRight);
        } else {
            topLeft = GetSysColor(layer.sunkenTopLeft);
            bottomRight = GetSysColor(layer.sunkenBottomRight);
        }
        DrawEdgeLayer(*dc, r, sides, topLeft, bottomRight);
        if (sides & BF_LEFT) ++r.left;
        if (sides & BF_TOP) ++r.top;
        if (sides & BF_RIGHT) --r.right;
        if (sides & BF_BOTTOM) --r.bottom;
    }
    if (flags & BF_MIDDLE) FillClipped(*dc, r, GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}
