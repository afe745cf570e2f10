// GradientFill for rectangles: colours run linearly from the upper-left vertex's to the
// lower-right vertex's, across (horizontal) or down (vertical).
#include <algorithm>

#include "platform/gdi/lines.h"
#include "platform/kernel.h"

namespace {

// A 16-bit channel at step `i` of `count` between two vertex channels, as an 8-bit value.
BYTE Channel(COLOR16 from, COLOR16 to, int64_t i, int64_t count) {
    return BYTE((int64_t(from) + (int64_t(to) - int64_t(from)) * i / count) >> 8);
}

}  // namespace

BOOL GradientFill(HDC handle, const TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount,
                  ULONG mode) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc || !vertices || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG m = 0; m < meshCount; ++m) {
        if (rects[m].UpperLeft >= vertexCount || rects[m].LowerRight >= vertexCount) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    for (ULONG m = 0; m < meshCount; ++m) {
        TRIVERTEX a = vertices[rects[m].UpperLeft];
        TRIVERTEX b = vertices[rects[m].LowerRight];
        // The colours follow the vertices even when they are given the other way round.
        const bool horizontal = mode == GRADIENT_FILL_RECT_H;
        if ((horizontal ? b.x < a.x : b.y < a.y)) std::swap(a, b);
        const RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        const int64_t count = horizontal ? box.right - box.left : box.bottom - box.top;
        // Only the steps inside the clip are drawn, however large the rectangle.
        const RECT visible = dc->clip.Bounds();
        const int64_t start = horizontal ? box.left : box.top;
        const int64_t first = std::max<int64_t>(
            0, (horizontal ? visible.left - dc->origin.x : visible.top - dc->origin.y) - start);
        const int64_t last = std::min<int64_t>(
            count, (horizontal ? visible.right - dc->origin.x : visible.bottom - dc->origin.y) - start);
        for (int64_t i = first; i < last; ++i) {
            const COLORREF color = RGB(Channel(a.Red, b.Red, i, count), Channel(a.Green, b.Green, i, count),
                                       Channel(a.Blue, b.Blue, i, count));
            const RECT strip = horizontal
                                   ? RECT{LONG(box.left + i), box.top, LONG(box.left + i + 1), box.bottom}
                                   : RECT{box.left, LONG(box.top + i), box.right, LONG(box.top + i + 1)};
            platform::gdi::FillClipped(*dc, strip, color);
        }
    }
    return TRUE;
}
