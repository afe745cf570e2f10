// The frame the layer draws around a window's client area: border, caption band, scroll bars.
#include "platform/user/scroll_bar.h"

namespace platform::user {
namespace {

// Paints a window's border, caption band, sunken edge and scroll bars into the backing surface of
// its top-level window. Rectangles are worked out in window coordinates, then shifted by the
// window's origin and cut to its visible region here, so the drawing code need not care about
// overlapping windows. DrawNonClient computes the origin and clip once, holds the surface lock
// throughout and draws frames before scroll bars. Colours and thicknesses come from the system
// colour and metric calls.
void FillInTop(gdi::Surface& surface, const RECT& windowRect, POINT origin, const gdi::Region& clip,
               COLORREF color) {
    RECT r = windowRect;
    OffsetRect(&r, origin.x, origin.y);
    gdi::Region part = clip;
    part.Intersect(r);
    for (const RECT& piece : part.Rects()) surface.Fill(piece, color);
}

// Draws a one-pixel outline just inside `r`. Right and bottom are exclusive, hence the - 1.
// Thicker frames come from repeated calls with a smaller rectangle.
void Frame(gdi::Surface& surface, const RECT& r, POINT origin, const gdi::Region& clip, COLORREF color) {
    FillInTop(surface, RECT{r.left, r.top, r.right, r.top + 1}, origin, clip, color);
    FillInTop(surface, RECT{r.left, r.bottom - 1, r.right, r.bottom}, origin, clip, color);
    FillInTop(surface, RECT{r.left, r.top, r.left + 1, r.bottom}, origin, clip, color);
    FillInTop(surface, RECT{r.right - 1, r.top, r.right, r.bottom}, origin, clip, color);
}

void DrawScrollBar(gdi::Surface& surface, const Window* w, int bar, POINT origin, const gdi::Region& clip) {
    ScrollBarParts parts = GetScrollBarParts(w, bar);
    if (!parts.present) return;
    FillInTop(surface, parts.bar, origin, clip, GetSysColor(COLOR_SCROLLBAR));
    for (const RECT& arrow : {parts.lineUp, parts.lineDown}) {
        FillInTop(surface, arrow, origin, clip, GetSysColor(COLOR_BTNFACE));
        Frame(surface, arrow, origin, clip, GetSysColor(COLOR_BTNSHADOW));
    }
    // The thumb can be empty, in which case the bar shows only its track and arrows.
    if (!gdi::RectEmpty(parts.thumb)) {
        FillInTop(surface, parts.thumb, origin, clip, GetSysColor(COLOR_BTNFACE));
        Frame(surface, parts.thumb, origin, clip, GetSysColor(COLOR_BTNSHADOW));
    }
}

}  // namespace

void DrawNonClient(Window* w) {
    Window* top = TopLevelOf(w);
    if (!top->surface || !VisibleChain(w)) return;
    const RECT client = ClientInWindow(w);
    const RECT whole{0, 0, w->Width(), w->Height()};
    // When the client area covers the whole window there is no frame to draw, and the region work
    // below is avoided.
    if (client.left == 0 && client.top == 0 && client.right == whole.right && client.bottom == whole.bottom)
        return;
    // False asks for the whole window and not just its client area; a client-only region would
    // clip away everything drawn here.
    gdi::Region clip = VisibleRegion(w, false);
    const POINT origin = OriginInTopLevel(w);
    gdi::Surface& surface = *top->surface;
    gdi::SurfaceLock lock(surface);
    const int border = GetSystemMetrics(SM_CXBORDER);
    const bool caption = (w->style & WS_CAPTION) == WS_CAPTION;
    // A top-level window's caption is the shell's title bar, not a frame of the window.
    if (!caption && (w->style & (WS_BORDER | WS_DLGFRAME))) {
        // A border of 2 on a 100 x 50 window gives outlines {0, 0, 100, 50} and {1, 1, 99, 49}.
        for (int i = 0; i < border; ++i) {
            Frame(surface, RECT{i, i, whole.right - i, whole.bottom - i}, origin, clip,
                  GetSysColor(COLOR_WINDOWFRAME));
        }
    }
    if (caption && w->IsChild()) {
        for (int i = 0; i < border; ++i) {
            Frame(surface, RECT{i, i, whole.right - i, whole.bottom - i}, origin, clip,
                  GetSysColor(COLOR_WINDOWFRAME));
        }
        FillInTop(surface,
                  RECT{border, border, whole.right - border, border + GetSystemMetrics(SM_CYCAPTION)}, origin,
                  clip, GetSysColor(COLOR_ACTIVECAPTION));
    }
    if (w->exStyle & WS_EX_CLIENTEDGE) {
        const int edge = GetSystemMetrics(SM_CXEDGE);
        // The edge lies outside the scroll bars, which lie outside the client area. With edge 2,
        // bar 13 and a client right side of 85, the outer side is 85 + 2 + 13 = 100.
        RECT inner = client;
        InflateRect(&inner, edge, edge);
        if (w->style & WS_VSCROLL) inner.right += GetSystemMetrics(SM_CXVSCROLL);
        if (w->style & WS_HSCROLL) inner.bottom += GetSystemMetrics(SM_CYHSCROLL);
        for (int i = 0; i < edge; ++i) {
            Frame(surface, RECT{inner.left + i, inner.top + i, inner.right - i, inner.bottom - i}, origin,
                  clip, GetSysColor(COLOR_BTNSHADOW));
        }
    }
    DrawScrollBar(surface, w, SB_VERT, origin, clip);
    DrawScrollBar(surface, w, SB_HORZ, origin, clip);
    // With both bars present, neither covers the square where they meet, so it is filled
    // separately.
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL)) {
        FillInTop(surface,
                  RECT{client.right, client.bottom, client.right + GetSystemMetrics(SM_CXVSCROLL),
                       client.bottom + GetSystemMetrics(SM_CYHSCROLL)},
                  origin, clip, GetSysColor(COLOR_BTNFACE));
    }
}

}  // namespace platform::user
