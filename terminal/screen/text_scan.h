// The inner loops of the printable-text path: finding the end of a run of printable bytes,
// widening ASCII to UTF-16 and ruling out tabs and wide characters, sixteen bytes or eight
// units at a time where SSE2 is there.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The end of the run of printable bytes (0x20 and above) that starts at i.
inline int32_t ScanPrintable(const char* bytes, int32_t i, int32_t n) {
#if defined(__SSE2__)
    // A byte is a control when its top three bits are all clear.
    const __m128i top = _mm_set1_epi8(char(0xE0));
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top), zero));
        if (mask != 0) return i + __builtin_ctz(unsigned(mask));
        i += 16;
    }
#endif
    while (i < n && uint8_t(bytes[i]) >= 0x20) ++i;
    return i;
}

// Widens n bytes into units when all of them are ASCII; false (with `to` partly written) when
// one is 0x80 or above.
inline bool WidenAscii(const uint8_t* from, int32_t n, WCHAR* to) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; n - i >= 16; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        if (_mm_movemask_epi8(v) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < n; ++i) {
        if (from[i] >= 0x80) return false;
        to[i] = WCHAR(from[i]);
    }
    return true;
}

// Whether any unit is a control up to TAB or lies at U+1100 or above (where wide characters
// begin); text without such units takes exactly one cell per unit.
inline bool MayHoldWideOrTab(const WCHAR* units, int32_t n) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Unsigned comparisons through the signed ones, with the sign bit flipped.
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    const __m128i lowLimit = _mm_set1_epi16(int16_t(0x000A ^ 0x8000));
    const __m128i highLimit = _mm_set1_epi16(int16_t(0x10FF ^ 0x8000));
    for (; n - i >= 8; i += 8) {
        __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)), flip);
        __m128i hit = _mm_or_si128(_mm_cmplt_epi16(v, lowLimit), _mm_cmpgt_epi16(v, highLimit));
        if (_mm_movemask_epi8(hit) != 0) return true;
    }
#endif
    for (; i < n; ++i) {
        if (units[i] <= 0x0009 || units[i] >= 0x1100) return true;
    }
    return false;
}
