/*
 * Builds frames, ticks and discs out of solid rectangles in system colours, so no pen or brush has
 * to be selected into the DC and restored. Shapes are layered from back to front: a later fill
 * covers part of an earlier one, which makes the order of the calls part of the picture. A
 * disabled box keeps its geometry and changes only its colours.
 */
#include "platform/controls/control_drawing.h"

#include <algorithm>
#include <cmath>

namespace platform::controls {
namespace {

void Fill(HDC dc, int left, int top, int right, int bottom, int colorIndex) {
    RECT r{left, top, right, bottom};
    FillRect(dc, &r, GetSysColorBrush(colorIndex));
}

// Fills the disc of `radius` around the box's centre, one row span at a time.
void Disc(HDC dc, const RECT& box, double radius, int colorIndex) {
    const double cx = (box.left + box.right) / 2.0;
    const double cy = (box.top + box.bottom) / 2.0;
    for (int y = int(box.top); y < box.bottom; ++y) {
        // Rows are sampled at their pixel centres. In a box from 0 to 13 with radius 6.5, row 0
        // has dy -6, so half is 2.5 and the span runs from 4 to 9.
        const double dy = y + 0.5 - cy;
        if (std::fabs(dy) > radius) continue;
        const double half = std::sqrt(radius * radius - dy * dy);
        Fill(dc, int(std::lround(cx - half)), y, int(std::lround(cx + half)), y + 1, colorIndex);
    }
}

}  // namespace

void FrameBox(HDC dc, const RECT& r, int colorIndex, int width) {
    Fill(dc, r.left, r.top, r.right, r.top + width, colorIndex);
    Fill(dc, r.left, r.bottom - width, r.right, r.bottom, colorIndex);
    // The side strips start below the top strip and end above the bottom one, so the corners are
    // not filled twice.
    Fill(dc, r.left, r.top + width, r.left + width, r.bottom - width, colorIndex);
    Fill(dc, r.right - width, r.top + width, r.right, r.bottom - width, colorIndex);
}

void DrawCheckBox(HDC dc, const RECT& box, UINT state, bool enabled) {
    Fill(dc, box.left, box.top, box.right, box.bottom, enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    FrameBox(dc, box, enabled ? COLOR_WINDOWFRAME : COLOR_GRAYTEXT, 1);
    const int side = int(box.right - box.left);
    const int mark = enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
    if (state == BST_INDETERMINATE) {
        Fill(dc, box.left + side / 4, box.top + side / 4, box.right - side / 4, box.bottom - side / 4,
             COLOR_GRAYTEXT);
    } else if (state == BST_CHECKED) {
        // A tick: down from the left third to the lower middle, then up to the right.
        const int pen = std::max(1, side / 8);
        const int x0 = int(box.left) + side / 4, x1 = int(box.left) + side * 2 / 5;
        const int x2 = int(box.right) - side / 5;
        const int y1 = int(box.bottom) - side / 4;
        for (int x = x0; x <= x1; ++x) {
            const int y = y1 - (x1 - x);
            Fill(dc, x, y - pen, x + 1, y + pen, mark);
        }
        for (int x = x1; x <= x2; ++x) {
            // For a box from 0 to 13, x1 is 5, x2 is 11 and y1 is 10, so this stroke climbs from y
            // 10 to y 3. The max avoids a division by zero in a tiny box.
            const int y = y1 - (x - x1) * (y1 - (int(box.top) + side / 4)) / std::max(1, x2 - x1);
            Fill(dc, x, y - pen, x + 1, y + pen, mark);
        }
    }
}

void DrawRadioBox(HDC dc, const RECT& box, bool checked, bool enabled) {
    const double radius = (box.right - box.left) / 2.0;
    Disc(dc, box, radius, enabled ? COLOR_WINDOWFRAME : COLOR_GRAYTEXT);
    // Covers the first disc except for a ring about one pixel wide, which remains as the frame.
    Disc(dc, box, radius - 1, enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    if (checked) Disc(dc, box, radius / 2, enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
}

}  // namespace platform::controls
