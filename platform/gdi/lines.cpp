// Lines: the current position, LineTo and Polyline with solid, dashed and wide pens.
#include "platform/gdi/lines.h"

#include <cstdlib>

#include "platform/kernel.h"

namespace platform::gdi {
namespace {

// A dashed pen draws this many pixels, then leaves this many out.
constexpr int kDashOn = 6;
constexpr int kDashOff = 3;

}  // namespace

// Null also when the DC's pen handle doesn't lead to a Pen, so callers have one test for nothing
// to draw.
std::shared_ptr<Pen> StrokingPen(const DeviceContext& dc) {
    auto pen = LookupObjectAs<Pen>(reinterpret_cast<HGDIOBJ>(dc.pen));
    if (!pen || pen->style == PS_NULL) return nullptr;
    return pen;
}

void PlotClipped(const DeviceContext& dc, int x, int y, COLORREF color) {
    const int sx = x + dc.origin.x;
    const int sy = y + dc.origin.y;
    if (dc.clip.Contains(sx, sy)) dc.surface->Set(sx, sy, color);
}

void FillClipped(const DeviceContext& dc, const RECT& rect, COLORREF color) {
    Region region = dc.ClipFor(rect);
    SurfaceLock lock(*dc.surface);
    for (const RECT& r : region.Rects()) dc.surface->Fill(r, color);
}

void StrokeLine(const DeviceContext& dc, const Pen& pen, POINT from, POINT to) {
    // Bresenham's line; a wide pen is a square of its width around each point.
    const int dx = std::abs(to.x - from.x);
    // Kept negative, so that `error` is a sum and each step in x lowers it while each step in y
    // raises it.
    const int dy = -std::abs(to.y - from.y);
    const int stepX = from.x < to.x ? 1 : -1;
    const int stepY = from.y < to.y ? 1 : -1;
    // Width 3 spans -1 to 1 and width 4 spans -1 to 2, with the extra pixel to the right and
    // below. Widths 0 and 1 both give a single pixel.
    const int low = -(pen.width - 1) / 2;
    const int high = pen.width / 2;
    int error = dx + dy;
    int x = from.x;
    int y = from.y;
    SurfaceLock lock(*dc.surface);
    // Equal end points draw nothing. The dash count starts again at 0 with each call, so every
    // Polyline segment begins with a full dash.
    for (int n = 0; x != to.x || y != to.y; ++n) {
        if (pen.style != PS_DASH || n % (kDashOn + kDashOff) < kDashOn) {
            for (int oy = low; oy <= high; ++oy) {
                for (int ox = low; ox <= high; ++ox) PlotClipped(dc, x + ox, y + oy, pen.color);
            }
        }
        // Saved before either test, so both judge the same error and one pass can step diagonally.
        // From (0,0) to (3,1) the points drawn are (0,0), (1,0) and (2,1).
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            y += stepY;
        }
    }
}

}  // namespace platform::gdi

BOOL MoveToEx(HDC handle, int x, int y, POINT* previous) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (previous) *previous = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC handle, int x, int y) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The line starts at the old position, so it is drawn before the update. Without a stroking
    // pen the position still moves.
    if (auto pen = platform::gdi::StrokingPen(*dc))
        platform::gdi::StrokeLine(*dc, *pen, dc->position, POINT{x, y});
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC handle, const POINT* points, int count) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc || !points || count < 2) {
        SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Polyline neither uses nor moves the current position.
    if (auto pen = platform::gdi::StrokingPen(*dc)) {
        for (int i = 1; i < count; ++i) platform::gdi::StrokeLine(*dc, *pen, points[i - 1], points[i]);
    }
    return TRUE;
}
