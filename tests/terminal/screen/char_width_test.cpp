/*
 * Pins the number of columns CellWidth gives a code point: -1 for controls, 0 for NUL and
 * combining characters, 2 for wide ones and 1 for the rest. One test samples values around
 * borders, the other walks the zero-width table itself.
 */
#include <gtest/gtest.h>

#include "terminal/screen/char_width.h"
#include "terminal/screen/char_width_table.h"

namespace {

TEST(CellWidth, ControlsCombiningWideAndNarrow) {
    struct Case {
        uint32_t c;
        int width;
    };
    // Neighbours pin both sides of a border: 0x115F is 2, 0x1160 and 0x11FF are 0, and 0x1200 is 1
    // again.
    const Case cases[] = {
        {0x0000, 0},  {0x0001, -1}, {0x0007, -1}, {0x001F, -1}, {0x0020, 1},  {0x007E, 1},  {0x007F, -1},
        {0x009F, -1}, {0x00A0, 1},  {0x00AD, 1},  {0x02FF, 1},  {0x0300, 0},  {0x0301, 0},  {0x036F, 0},
        {0x0370, 1},  {0x1100, 2},  {0x115F, 2},  {0x1160, 0},  {0x11FF, 0},  {0x1200, 1},  {0x200B, 0},
        {0x200F, 0},  {0x2329, 2},  {0x232A, 2},  {0x2E7F, 1},  {0x2E80, 2},  {0x302A, 0},  {0x303E, 2},
        {0x303F, 1},  {0x3040, 2},  {0x4E00, 2},  {0xA4CF, 2},  {0xA4D0, 1},  {0xA802, 1},  {0xAC00, 2},
        {0xD7A3, 2},  {0xD7A4, 1},  {0xD800, 1},  {0xDFFF, 1},  {0xF900, 2},  {0xFAFF, 2},  {0xFE10, 2},
        {0xFE19, 2},  {0xFE1A, 1},  {0xFE20, 0},  {0xFE30, 2},  {0xFE6F, 2},  {0xFEFF, 0},  {0xFF00, 2},
        {0xFF60, 2},  {0xFF61, 1},  {0xFFE0, 2},  {0xFFE6, 2},  {0xFFE7, 1},  {0x1D167, 0}, {0x20000, 2},
        {0x2FFFD, 2}, {0x2FFFE, 1}, {0x30000, 2}, {0x3FFFD, 2}, {0xE0001, 0}, {0xE01EF, 0}, {0xE01F0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(CellWidth(c.c), c.width) << std::hex << c.c;
}

// The search finds every range edge, and nothing between ranges is zero-width.
TEST(CellWidth, EveryZeroWidthRangeEdge) {
    using char_width_table::kZeroWidth;
    EXPECT_EQ(std::size(kZeroWidth), 142u);
    for (size_t i = 0; i < std::size(kZeroWidth); ++i) {
        const auto& r = kZeroWidth[i];
        ASSERT_LE(r.first, r.last);
        if (i > 0) {
            // The gap must hold at least one code point, or the outer-neighbour checks below would
            // land in the adjoining range.
            ASSERT_GT(r.first, kZeroWidth[i - 1].last + 1) << "ranges sorted and merged";
        }
        EXPECT_EQ(CellWidth(r.first), 0) << std::hex << r.first;
        EXPECT_EQ(CellWidth(r.last), 0) << std::hex << r.last;
        // Compared with 0 and not 1, since a neighbour may be wide, as 0x115F is before 0x1160.
        EXPECT_NE(CellWidth(r.first - 1), 0) << std::hex << r.first - 1;
        EXPECT_NE(CellWidth(r.last + 1), 0) << std::hex << r.last + 1;
    }
}

}  // namespace
