/*
 * Keeps a set of pixels as a list of rectangles that neither overlap nor are empty, and builds
 * union, difference and intersection on two helpers, IntersectRects and AppendDifference. Union
 * and difference cut rectangles into bands around an overlap, so a region can gain rectangles
 * while it covers fewer pixels. Edges are half-open: left and top belong to a rectangle, right and
 * bottom do not, so neighbours can touch without sharing a pixel.
 */
#include "platform/gdi/region.h"

#include <algorithm>

namespace platform::gdi {
namespace {

// Appends the parts of `r` outside `cut` (at most four bands).
void AppendDifference(const RECT& r, const RECT& cut, std::vector<RECT>& out) {
    // The top and bottom bands take the full width and the side bands only the rows of the
    // overlap, so no two pieces share a corner. Cutting {4, 4, 6, 6} out of {0, 0, 10, 10} gives
    // {0, 0, 10, 4}, {0, 6, 10, 10}, {0, 4, 4, 6} and {6, 4, 10, 6}.
    RECT overlap = IntersectRects(r, cut);
    if (RectEmpty(overlap)) {
        out.push_back(r);
        return;
    }
    if (r.top < overlap.top) out.push_back({r.left, r.top, r.right, overlap.top});
    if (overlap.bottom < r.bottom) out.push_back({r.left, overlap.bottom, r.right, r.bottom});
    if (r.left < overlap.left) out.push_back({r.left, overlap.top, overlap.left, overlap.bottom});
    if (overlap.right < r.right) out.push_back({overlap.right, overlap.top, r.right, overlap.bottom});
}

}  // namespace

RECT IntersectRects(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (RectEmpty(r)) return RECT{0, 0, 0, 0};
    return r;
}

RECT Region::Bounds() const {
    if (rects_.empty()) return RECT{0, 0, 0, 0};
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool Region::Contains(int x, int y) const {
    return std::any_of(rects_.begin(), rects_.end(), [&](const RECT& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
}

void Region::Add(const RECT& rect) {
    if (RectEmpty(rect)) return;
    // Keep the rectangles disjoint: add only the parts not yet covered.
    std::vector<RECT> pieces{rect};
    for (const RECT& existing : rects_) {
        std::vector<RECT> next;
        for (const RECT& piece : pieces) AppendDifference(piece, existing, next);
        pieces.swap(next);
        if (pieces.empty()) return;
    }
    // Inserted only after the loop, because growing rects_ inside it would invalidate the
    // iteration.
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::Add(const Region& other) {
    for (const RECT& r : other.rects_) Add(r);
}

void Region::Subtract(const RECT& rect) {
    if (RectEmpty(rect) || rects_.empty()) return;
    std::vector<RECT> next;
    next.reserve(rects_.size() + 4);
    for (const RECT& r : rects_) AppendDifference(r, rect, next);
    rects_.swap(next);
}

void Region::Subtract(const Region& other) {
    for (const RECT& r : other.rects_) Subtract(r);
}

void Region::Intersect(const RECT& rect) {
    // Each rectangle only shrinks, so the overlaps stay disjoint and fit in place.
    size_t kept = 0;
    for (const RECT& r : rects_) {
        RECT overlap = IntersectRects(r, rect);
        // The write position never passes the rectangle being read, and the overlap is a separate
        // value, so nothing unread is overwritten.
        if (!RectEmpty(overlap)) rects_[kept++] = overlap;
    }
    rects_.resize(kept);
}

void Region::Intersect(const Region& other) {
    // Both lists are disjoint, so the pairwise overlaps are too and need no pass through Add.
    std::vector<RECT> next;
    for (const RECT& r : rects_) {
        for (const RECT& o : other.rects_) {
            RECT overlap = IntersectRects(r, o);
            if (!RectEmpty(overlap)) next.push_back(overlap);
        }
    }
    rects_.swap(next);
}

void Region::Offset(int dx, int dy) {
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

}  // namespace platform::gdi
