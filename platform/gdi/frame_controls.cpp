// DrawFrameControl: check boxes, radio buttons, push buttons and scroll arrows in the system
// colours, drawn with the layer's own edge, ellipse and fill calls.
#include "platform/gdi/lines.h"
#include "platform/kernel.h"
#include "platform/user.h"

using platform::gdi::DeviceContext;
using platform::gdi::FillClipped;

namespace {

// The check mark, centred in the box.
constexpr int kCheckSize = 7;
constexpr const char* kCheckMark[kCheckSize] = {
    "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
};

int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

void DrawCheckMark(const DeviceContext& dc, const RECT& box, COLORREF color) {
    const int left = box.left + (Width(box) - kCheckSize) / 2;
    const int top = box.top + (Height(box) - kCheckSize) / 2;
    platform::gdi::SurfaceLock lock(*dc.surface);
    for (int y = 0; y < kCheckSize; ++y) {
        for (int x = 0; x < kCheckSize; ++x) {
            if (kCheckMark[y][x] == '#') platform::gdi::PlotClipped(dc, left + x, top + y, color);
        }
    }
}

// A filled ellipse in the box with a one-pixel outline, through the DC's own calls.
void DrawDisc(HDC handle, const RECT& box, COLORREF outline, COLORREF fill) {
    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldPen = SelectObject(handle, pen);
    HGDIOBJ oldBrush = SelectObject(handle, brush);
    Ellipse(handle, box.left, box.top, box.right, box.bottom);
    SelectObject(handle, oldPen);
    SelectObject(handle, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// A solid triangle pointing in `direction` (DFCS_SCROLLUP...), centred in the box, its size
// from the smaller side of the whole button.
void DrawArrow(const DeviceContext& dc, const RECT& box, int side, UINT direction, COLORREF color) {
    const int base = (side / 2) | 1;  // odd, so that the tip is one pixel
    const int depth = (base + 1) / 2;
    const bool vertical = direction == DFCS_SCROLLUP || direction == DFCS_SCROLLDOWN;
    const int across = (vertical ? box.left + (Width(box) - base) / 2 : box.top + (Height(box) - base) / 2);
    const int along = (vertical ? box.top + (Height(box) - depth) / 2 : box.left + (Width(box) - depth) / 2);
    for (int i = 0; i < depth; ++i) {
        // Line i from the tip is 2i + 1 pixels long.
        const bool tipFirst = direction == DFCS_SCROLLUP || direction == DFCS_SCROLLLEFT;
        const int at = along + (tipFirst ? i : depth - 1 - i);
        const int from = across + depth - 1 - i;
        const int to = across + depth + i;
        FillClipped(dc, vertical ? RECT{from, at, to, at + 1} : RECT{at, from, at + 1, to}, color);
    }
}

}  // namespace

BOOL DrawFrameControl(HDC handle, RECT* rect, UINT type, UINT state) {
    auto dc = platform::gdi::LookupDc(handle);
    if (!dc || !rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT box = *rect;
    const bool pushed = state & DFCS_PUSHED;
    const bool inactive = state & DFCS_INACTIVE;
    const UINT edgeStyle = (state & DFCS_MONO) ? BF_MONO : (state & DFCS_FLAT) ? BF_FLAT : 0;
    const COLORREF mark = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    if (type == DFC_BUTTON) {
        const UINT kind = state & 0x1F;
        if (kind == DFCS_BUTTONPUSH) {
            RECT r = box;
            return DrawEdge(handle, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | edgeStyle);
        }
        const COLORREF face = GetSysColor(pushed || inactive ? COLOR_BTNFACE : COLOR_WINDOW);
        if (kind == DFCS_BUTTONRADIO) {
            DrawDisc(handle, box, GetSysColor(COLOR_BTNSHADOW), face);
            if (state & DFCS_CHECKED) {
                const int inset = Width(box) < Height(box) ? Width(box) / 3 : Height(box) / 3;
                DrawDisc(handle,
                         RECT{box.left + inset, box.top + inset, box.right - inset, box.bottom - inset}, mark,
                         mark);
            }
            return TRUE;
        }
        if (kind == DFCS_BUTTONCHECK) {
            RECT inner = box;
            DrawEdge(handle, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST | edgeStyle);
            FillClipped(*dc, inner, face);
            if (state & DFCS_CHECKED) DrawCheckMark(*dc, inner, mark);
            return TRUE;
        }
    } else if (type == DFC_SCROLL) {
        const UINT direction = state & 0x1F;
        if (direction <= DFCS_SCROLLRIGHT) {
            RECT r = box;
            DrawEdge(handle, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED,
                     BF_RECT | BF_MIDDLE | BF_ADJUST | edgeStyle);
            if (pushed) OffsetRect(&r, 1, 1);  // the arrow moves with the pressed face
            DrawArrow(*dc, r, Width(box) < Height(box) ? Width(box) : Height(box), direction, mark);
            return TRUE;
        }
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
