// A set of pixels as disjoint rectangles: update regions, visible regions and clipping.
#pragma once

#include <vector>

#include "platform/types.h"

namespace platform::gdi {

class Region {
  public:
    Region() = default;
    explicit Region(const RECT& rect) { Add(rect); }

    bool Empty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    RECT Bounds() const;
    bool Contains(int x, int y) const;

    void Clear() { rects_.clear(); }
    void Add(const RECT& rect);
    void Add(const Region& other);
    void Subtract(const RECT& rect);
    void Subtract(const Region& other);
    void Intersect(const RECT& rect);
    void Intersect(const Region& other);
    void Offset(int dx, int dy);

  private:
    std::vector<RECT> rects_;  // pairwise disjoint, none empty
};

inline bool RectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
RECT IntersectRects(const RECT& a, const RECT& b);

}  // namespace platform::gdi
