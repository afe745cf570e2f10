#include "terminal/screen/char_width.h"

#include <algorithm>
#include <iterator>

#include "terminal/screen/char_width_table.h"

namespace {

bool IsZeroWidth(uint32_t c) {
    using char_width_table::kZeroWidth;
    if (c < kZeroWidth[0].first || c > std::end(kZeroWidth)[-1].last) return false;
    // The first range that does not end before c.
    auto range =
        std::lower_bound(std::begin(kZeroWidth), std::end(kZeroWidth), c,
                         [](const char_width_table::Range& r, uint32_t value) { return r.last < value; });
    return range != std::end(kZeroWidth) && c >= range->first;
}

// East Asian Wide (W) and Fullwidth (F) blocks of Unicode 5.0 (UAX #11), as whole blocks.
bool IsWide(uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) ||                 // Hangul Jamo initial consonants
           c == 0x2329 || c == 0x232A ||                   // angle brackets
           (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||  // CJK through Yi, except the half-fill space
           (c >= 0xAC00 && c <= 0xD7A3) ||                 // Hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||                 // CJK compatibility ideographs
           (c >= 0xFE10 && c <= 0xFE19) ||                 // vertical forms
           (c >= 0xFE30 && c <= 0xFE6F) ||                 // CJK compatibility forms, small forms
           (c >= 0xFF00 && c <= 0xFF60) ||                 // full-width forms
           (c >= 0xFFE0 && c <= 0xFFE6) ||                 // full-width signs
           (c >= 0x20000 && c <= 0x2FFFD) || (c >= 0x30000 && c <= 0x3FFFD);
}

}  // namespace

int CellWidth(uint32_t c) {
    if (c == 0) return 0;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return -1;
    if (IsZeroWidth(c)) return 0;
    return IsWide(c) ? 2 : 1;
}
