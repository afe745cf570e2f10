/*
 * Folds single UTF-16 units to lower case by fixed ranges and offsets, and builds name equality on
 * that. FoldCase tries ASCII and Latin-1 first, then the alternating table, then ranges with a
 * constant offset. It reads no locale, so the result depends on the units alone.
 */
#include "platform/files/name_fold.h"

namespace platform::files {
namespace {

// Ranges where upper and lower case alternate: the even unit is the capital when `evenUpper`.
struct AlternatingRange {
    char16_t first;
    char16_t last;
    bool evenUpper;
};

// The gaps between ranges matter: 0x0178 is left out because its small letter is 0x00FF and not
// its neighbour, so FoldCase maps it separately.
constexpr AlternatingRange kAlternating[] = {
    {0x0100, 0x012F, true},  {0x0132, 0x0137, true}, {0x0139, 0x0148, false}, {0x014A, 0x0177, true},
    {0x0179, 0x017E, false}, {0x01DE, 0x01EF, true}, {0x01F8, 0x021F, true},  {0x0222, 0x0233, true},
    {0x03D8, 0x03EF, true},  {0x0460, 0x0481, true}, {0x048A, 0x04BF, true},  {0x04C1, 0x04CE, false},
    {0x04D0, 0x052F, true},  {0x1E00, 0x1E95, true}, {0x1EA0, 0x1EFF, true},
};

}  // namespace

char16_t FoldCase(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 0x20) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 0x20);
    if (c == 0x0178) return 0x00FF;
    if (c == 0x017F) return u's';
    if (c == 0x00B5) return 0x03BC;
    for (const AlternatingRange& range : kAlternating) {
        if (c >= range.first && c <= range.last) {
            // For 0x0139 both `even` and `evenUpper` are false, so the capital becomes 0x013A,
            // which itself stays unchanged.
            bool even = (c & 1) == 0;
            return even == range.evenUpper ? char16_t(c + 1) : c;
        }
    }
    // Greek
    if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return char16_t(c + 0x20);
    if (c == 0x0386) return 0x03AC;
    if (c >= 0x0388 && c <= 0x038A) return char16_t(c + 0x25);
    if (c == 0x038C) return 0x03CC;
    if (c == 0x038E || c == 0x038F) return char16_t(c + 0x3F);
    // Final sigma folds to the ordinary small sigma, so both equal the capital 0x03A3.
    if (c == 0x03C2) return 0x03C3;
    // Cyrillic
    if (c >= 0x0410 && c <= 0x042F) return char16_t(c + 0x20);
    if (c >= 0x0400 && c <= 0x040F) return char16_t(c + 0x50);
    if (c == 0x04C0) return 0x04CF;
    // Armenian
    if (c >= 0x0531 && c <= 0x0556) return char16_t(c + 0x30);
    // Full-width Latin
    if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 0x20);
    return c;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

}  // namespace platform::files
