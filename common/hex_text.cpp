// Hexadecimal pairs and the hex form of UTF-16 text.
#include "common/file_utils.h"

namespace {

template <typename Unit>
BYTE Nibble(Unit c) {
    if (c >= '0' && c <= '9') return BYTE(c - '0');
    if (c >= 'A' && c <= 'F') return BYTE(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return BYTE(c - 'a' + 10);
    return BYTE(c & 0x0F);  // no validation: the low four bits
}

constexpr WCHAR kHexDigits[] = u"0123456789ABCDEF";
constexpr int32_t kDigitsPerUnit = 4;

}  // namespace

// The first digit fills the upper four bits: '3' and 'F' give 0x3F.
BYTE ParseHexPair(char high, char low) {
    return BYTE((Nibble(high) << 4) | Nibble(low));
}

BYTE ParseHexPairW(WCHAR high, WCHAR low) {
    return BYTE((Nibble(high) << 4) | Nibble(low));
}

// Works in place and writes the highest digit first: 'A' (0x0041) becomes "0041". Empty text, text
// too long for the length type and a failed Grow leave the contents as they were, and the returned
// pointer does not tell these cases apart.
LPCWSTR HexEncodeText(IDvWideString& text) {
    const int32_t units = text.length;
    if (units == 0 || units > (INT32_MAX - 1) / kDigitsPerUnit) return text.Text();
    if (!text.Grow(units * kDigitsPerUnit)) return text.Text();
    // From the end backwards, so each unit is read before its digits overwrite it.
    for (int32_t i = units - 1; i >= 0; --i) {
        const WCHAR unit = text.data[i];
        WCHAR* digits = text.data + i * kDigitsPerUnit;
        for (int d = kDigitsPerUnit - 1; d >= 0; --d)
            digits[kDigitsPerUnit - 1 - d] = kHexDigits[(unit >> (4 * d)) & 0xF];
    }
    text.SetLength(units * kDigitsPerUnit);
    return text.Text();
}

// Going forwards is right here: group i is read from 4 * i onwards and written at i, so no unread
// digit is overwritten. One to three digits left over at the end are dropped; ten digits give two
// units.
LPCWSTR HexDecodeText(IDvWideString& text) {
    const int32_t groups = text.length / kDigitsPerUnit;
    for (int32_t i = 0; i < groups; ++i) {
        const WCHAR* digits = text.data + i * kDigitsPerUnit;
        text.data[i] =
            WCHAR((ParseHexPairW(digits[0], digits[1]) << 8) | ParseHexPairW(digits[2], digits[3]));
    }
    text.SetLength(groups);
    return text.Text();
}
