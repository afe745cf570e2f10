// Invalid regions, paint and window device contexts, scrolling of window contents.
//
// Each top-level window has a backing surface that holds it and its children; a window's DC
// draws into it through the window's visible region (clipped to every ancestor's client area,
// without the children of a WS_CLIPCHILDREN window and the higher siblings of a
// WS_CLIPSIBLINGS one). Every call here may come from any thread.
#include <algorithm>
#include <cstring>

#include "platform/gdi.h"
#include "platform/gdi/device_context.h"
#include "platform/kernel/kernel_object.h"
#include "platform/user/caret.h"
#include "platform/user/window_system.h"

using platform::gdi::Region;
using platform::user::Find;
using platform::user::TreeGuard;
using platform::user::TreeLock;
using platform::user::Window;

namespace platform::user {
namespace {

// Rectangles an update region keeps before it is taken as its bounding rectangle.
constexpr size_t kMaxUpdateRects = 64;

// The client area in its own coordinates, with the origin at 0, 0. Update regions are kept in
// these coordinates.
RECT ClientSize(const Window* w) {
    RECT client = ClientInWindow(w);
    return RECT{0, 0, client.right - client.left, client.bottom - client.top};
}

// Client origin of a window within its top-level window's backing surface.
POINT ClientInTopLevel(const Window* w) {
    POINT origin = OriginInTopLevel(w);
    RECT client = ClientInWindow(w);
    return POINT{origin.x + client.left, origin.y + client.top};
}

RECT Offset(RECT r, POINT by) {
    OffsetRect(&r, by.x, by.y);
    return r;
}

}  // namespace

bool NeedsPaint(const Window* w) {
    return !w->update.Empty();
}

// Call after changing `update`, passing what NeedsPaint said before the change. Only a switch
// between empty and not empty alters the queue's count, so a window invalidated five times still
// counts once.
void NotePaintChange(Window* w, bool hadPaint) {
    const bool hasPaint = NeedsPaint(w);
    if (hasPaint == hadPaint || !w->queue) return;
    // The count is changed and the queue notified under the wait lock. Callers here already hold
    // the tree lock, so the order is tree lock first, then wait lock.
    std::lock_guard guard(WaitLock());
    if (hasPaint) {
        ++w->queue->paintWindows;
    } else if (w->queue->paintWindows > 0) {
        --w->queue->paintWindows;
    }
    NoteQueueChange(*w->queue);
}

// Call with the tree lock held; `region` is in client coordinates. Hidden windows and parts
// outside the client area collect no update region.
void InvalidateClient(Window* w, const Region& region, bool erase) {
    if (!w->queue || !VisibleChain(w)) return;
    Region area = region;
    area.Intersect(ClientSize(w));
    if (area.Empty()) return;
    const bool had = NeedsPaint(w);
    w->update.Add(area);
    // Many small invalidations (a terminal's lines) become one rectangle before the region
    // grows costly to keep.
    if (w->update.Rects().size() > kMaxUpdateRects) w->update = Region(w->update.Bounds());
    // The request sticks: a later invalidation without erase does not cancel it. Only emptying the
    // update region does.
    if (erase) w->eraseNeeded = true;
    NotePaintChange(w, had);
    // Painting a parent that does not clip its children draws over them: they paint again.
    if (w->style & WS_CLIPCHILDREN) return;
    for (Window* child : w->children) {
        if (!(child->style & WS_VISIBLE)) continue;
        Region part = area;
        part.Intersect(child->rect);
        if (part.Empty()) continue;
        RECT childClient = ClientInWindow(child);
        // Converts from the parent's client coordinates to the child's. For a child at {10, 20,
        // 60, 70} with its client area 1 pixel in, the overlap {10, 20, 30, 30} becomes {-1, -1,
        // 19, 9}, and the recursive call trims it to {0, 0, 19, 9}.
        part.Offset(-(child->rect.left + childClient.left), -(child->rect.top + childClient.top));
        InvalidateClient(child, part, erase);
    }
}

// A null region validates everything. After a partial validation the erase request stays for what
// remains.
void ValidateClient(Window* w, const Region* region) {
    const bool had = NeedsPaint(w);
    if (region) {
        w->update.Subtract(*region);
    } else {
        w->update.Clear();
    }
    if (w->update.Empty()) w->eraseNeeded = false;
    NotePaintChange(w, had);
}

// Set the window's rectangle before calling. A side of zero still gets a 1-pixel surface, and if
// creation fails the old surface is kept.
void ResizeBackingSurface(Window* top) {
    auto surface =
        gdi::Surface::Create(std::max(top->Width(), 1), std::max(top->Height(), 1), gdi::PixelFormat::Rgb32);
    if (!surface) return;
    if (top->surface) {
        gdi::SurfaceLock lock(*top->surface, *surface);
        const int rows = std::min(top->surface->Height(), surface->Height());
        // Rgb32 takes 4 bytes a pixel. Only the overlap is copied: going from 240 x 320 to 320 x
        // 240 keeps 240 rows of 960 bytes.
        const size_t bytes = size_t(std::min(top->surface->Width(), surface->Width())) * 4;
        for (int y = 0; y < rows; ++y) std::memcpy(surface->Row(y), top->surface->Row(y), bytes);
    }
    top->surface = std::move(surface);
}

// The result is in the coordinates of the top-level window's surface, so callers that need client
// coordinates must shift it back. A window with a hidden ancestor gets an empty region.
Region VisibleRegion(const Window* w, bool clientOnly) {
    if (!VisibleChain(w)) return Region();
    const Window* top = TopLevelOf(const_cast<Window*>(w));
    const POINT origin = OriginInTopLevel(w);
    RECT base = clientOnly ? ClientInWindow(w) : RECT{0, 0, w->Width(), w->Height()};
    Region region(Offset(base, origin));
    region.Intersect(RECT{0, 0, top->Width(), top->Height()});
    // Walks up to the top-level window, since each ancestor's client area can cut off more, and
    // siblings at any level can cover the branch.
    for (const Window* c = w; c != top && c->parent; c = c->parent) {
        const Window* parent = c->parent;
        const POINT parentClient = ClientInTopLevel(parent);
        region.Intersect(Offset(ClientSize(parent), parentClient));
        if (c->style & WS_CLIPSIBLINGS) {
            for (const Window* sibling : parent->children) {
                // Children are listed front to back, so those ahead of `c` lie above it and the
                // rest cannot hide it.
                if (sibling == c) break;
                if (sibling->style & WS_VISIBLE) region.Subtract(Offset(sibling->rect, parentClient));
            }
        }
    }
    if (w->style & WS_CLIPCHILDREN) {
        const POINT client = ClientInTopLevel(w);
        for (const Window* child : w->children) {
            if (child->style & WS_VISIBLE) region.Subtract(Offset(child->rect, client));
        }
    }
    return region;
}

}  // namespace platform::user

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    TreeGuard guard(TreeLock());
    if (!window) {
        // No window: the whole screen.
        for (Window* top : platform::user::Desktop()->children) {
            platform::user::InvalidateClient(top, Region(platform::user::ClientSize(top)), erase);
        }
        return TRUE;
    }
    Window* w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    platform::user::InvalidateClient(w, Region(rect ? *rect : platform::user::ClientSize(w)), erase);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) return FALSE;
    if (rect) {
        Region region(*rect);
        platform::user::ValidateClient(w, &region);
    } else {
        platform::user::ValidateClient(w, nullptr);
    }
    return TRUE;
}

// Reports the bounding rectangle in client coordinates and leaves the update region as it is. The
// return value tells whether anything is invalid, even when `rect` is null.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) return FALSE;
    RECT bounds = w->update.Bounds();
    if (rect) *rect = bounds;
    return !w->update.Empty();
}

BOOL UpdateWindow(HWND window) {
    bool paint;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w) return FALSE;
        paint = platform::user::NeedsPaint(w);
    }
    // Sent after the tree lock is released: the window procedure may run on another thread and
    // need that lock, for instance in BeginPaint.
    if (paint) SendMessageW(window, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!paint) return nullptr;
    *paint = PAINTSTRUCT{};
    platform::user::HideCaretForPaint(window);
    HDC dc;
    bool erase;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w) return nullptr;
        Window* top = platform::user::TopLevelOf(w);
        // A parent that painted over this window drew over its frame too.
        platform::user::DrawNonClient(w);
        // The region and the erase flag are saved first because ValidateClient clears both.
        // Validating now means that anything invalidated during painting leads to a new paint.
        Region update = w->update;
        erase = w->eraseNeeded;
        platform::user::ValidateClient(w, nullptr);
        const POINT client = platform::user::ClientInTopLevel(w);
        // rcPaint is taken before the shift, as it must be in client coordinates while the clip is
        // in surface coordinates. With the client at (1, 27), {0, 0, 50, 10} is reported unchanged
        // but clipped as {1, 27, 51, 37}.
        paint->rcPaint = update.Bounds();
        update.Offset(client.x, client.y);
        Region clip = platform::user::VisibleRegion(w, true);
        clip.Intersect(update);
        dc = platform::gdi::CreateWindowDc(window, top->surface, client, std::move(clip), true);
    }
    paint->hdc = dc;
    // The erase message goes out without the tree lock. fErase is true only when an erase was due
    // and the window returned 0, leaving the background to the painter.
    paint->fErase = erase ? !SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) : FALSE;
    return dc;
}

// Frees the DC and brings back the caret which BeginPaint hid, so each successful BeginPaint needs
// one EndPaint.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint) platform::gdi::FreeWindowDc(paint->hdc);
    platform::user::ShowCaretAfterPaint(window);
    return TRUE;
}

// Null means the desktop. The clip is the visible client area and ignores the update region, so
// drawing here validates nothing.
HDC GetDC(HWND window) {
    TreeGuard guard(TreeLock());
    Window* w = window ? Find(window) : platform::user::Desktop();
    if (!w) return nullptr;
    if (w == platform::user::Desktop()) {
        return platform::gdi::CreateWindowDc(nullptr, w->surface, POINT{0, 0}, Region(w->surface->Bounds()),
                                             false);
    }
    Window* top = platform::user::TopLevelOf(w);
    return platform::gdi::CreateWindowDc(window, top->surface, platform::user::ClientInTopLevel(w),
                                         platform::user::VisibleRegion(w, true), false);
}

HDC GetWindowDC(HWND window) {
    TreeGuard guard(TreeLock());
    Window* w = window ? Find(window) : nullptr;
    // Null, an unknown handle and the desktop all give the desktop's DC. GetDC takes the tree lock
    // again, so that lock must allow nested use by one thread.
    if (!w || w == platform::user::Desktop()) return GetDC(nullptr);
    Window* top = platform::user::TopLevelOf(w);
    return platform::gdi::CreateWindowDc(window, top->surface, platform::user::OriginInTopLevel(w),
                                         platform::user::VisibleRegion(w, false), false);
}

int ReleaseDC(HWND, HDC dc) {
    return platform::gdi::FreeWindowDc(dc) ? 1 : 0;
}

namespace {

// Moves the pixels of `moved` (client coordinates of a window whose client area starts at
// `origin` in the surface) by (dx, dy), row by row in the order that reads every source row
// before it is written over; one row of the region is held aside at a time.
void MovePixels(platform::gdi::Surface& surface, const Region& moved, POINT origin, int dx, int dy) {
    // The sum of all rectangle widths is at least as much as any single row can need, so the
    // buffer never has to grow.
    size_t rowWidth = 0;
    for (const RECT& r : moved.Rects()) rowWidth += size_t(r.right - r.left);
    std::vector<uint32_t> held(rowWidth);
    const RECT bounds = moved.Bounds();
    // Row y is read from row y - dy. Moving down by 10, row 50 needs row 40, so the walk goes from
    // the bottom up; otherwise row 40 would already be overwritten.
    const int step = dy > 0 ? -1 : 1;
    for (int y = dy > 0 ? bounds.bottom - 1 : bounds.top; y >= bounds.top && y < bounds.bottom; y += step) {
        const auto* from = reinterpret_cast<const uint32_t*>(surface.Row(y - dy + origin.y));
        uint32_t* out = held.data();
        // Both passes visit the rectangles in the same order, so each takes back its own pixels.
        // Holding the whole row also keeps a purely sideways move correct where source and target
        // overlap.
        for (const RECT& r : moved.Rects())
            if (y >= r.top && y < r.bottom)
                out = std::copy(from + (origin.x + r.left - dx), from + (origin.x + r.right - dx), out);
        auto* to = reinterpret_cast<uint32_t*>(surface.Row(y + origin.y)) + origin.x;
        const uint32_t* in = held.data();
        for (const RECT& r : moved.Rects())
            if (y >= r.top && y < r.bottom) {
                std::copy(in, in + (r.right - r.left), to + r.left);
                in += r.right - r.left;
            }
    }
}

}  // namespace

int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN, RECT* updateRect,
                   UINT flags) {
    platform::user::HideCaretForPaint(window);
    Region uncovered;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w) {
            platform::user::ShowCaretAfterPaint(window);
            return RGN_ERROR;
        }
        const RECT client = platform::user::ClientSize(w);
        // `scroll` chooses the contents that move and `clip` limits where changes appear; both are
        // first cut to the client area.
        const RECT scrolled = scroll ? platform::gdi::IntersectRects(*scroll, client) : client;
        const RECT limit = clip ? platform::gdi::IntersectRects(*clip, client) : client;
        const RECT area = platform::gdi::IntersectRects(scrolled, limit);
        const POINT origin = platform::user::ClientInTopLevel(w);
        Region visible = platform::user::VisibleRegion(w, true);
        // Back to client coordinates, which the scroll rectangles and the update region use.
        visible.Offset(-origin.x, -origin.y);
        visible.Intersect(area);
        // Shifting the visible part and intersecting it with itself keeps only targets whose
        // source is also visible. For a 100 x 200 client and dy = -20, `moved` is {0, 0, 100, 180}
        // and the uncovered strip is {0, 180, 100, 200}.
        Region moved = visible;
        moved.Offset(dx, dy);
        moved.Intersect(visible);
        // Pixels move only from places that were on screen to places that are.
        Window* top = platform::user::TopLevelOf(w);
        if (top->surface) {
            platform::gdi::SurfaceLock lock(*top->surface);
            MovePixels(*top->surface, moved, origin, dx, dy);
        }
        uncovered = visible;
        uncovered.Subtract(moved);
        // An invalid area inside the scrolled rectangle moves with the contents.
        const bool had = platform::user::NeedsPaint(w);
        // The pending part must be copied before it is subtracted, then shifted and added back;
        // left in place, it would repaint the wrong area and miss the stale pixels that moved.
        Region pending = w->update;
        pending.Intersect(scrolled);
        w->update.Subtract(scrolled);
        pending.Offset(dx, dy);
        pending.Intersect(limit);
        w->update.Add(pending);
        platform::user::NotePaintChange(w, had);
        if (flags & SW_SCROLLCHILDREN) {
            // A child that overlaps the scrolled area even partly moves as a whole.
            for (Window* child : w->children) {
                RECT overlap = platform::gdi::IntersectRects(child->rect, scrolled);
                if (!platform::gdi::RectEmpty(overlap)) OffsetRect(&child->rect, dx, dy);
            }
        }
        // Without SW_INVALIDATE nothing is marked for painting, and the caller has to redraw the
        // strip reported through `updateRect`.
        if (flags & SW_INVALIDATE) platform::user::InvalidateClient(w, uncovered, (flags & SW_ERASE) != 0);
    }
    platform::user::ShowCaretAfterPaint(window);
    // This is only the bounding rectangle. A diagonal scroll uncovers an L shape, so the bounds
    // can include pixels that moved correctly; the return value then says COMPLEXREGION.
    if (updateRect) *updateRect = uncovered.Bounds();
    if (uncovered.Empty()) return NULLREGION;
    return uncovered.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
