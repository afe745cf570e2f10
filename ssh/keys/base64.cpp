/*
 * Converts between bytes and base64 text, both ways from the one alphabet string: the decoding
 * table is derived from it at compile time. The decoder keeps its place within a group of four in
 * the caller's Base64DecodeState, so a text may arrive in pieces as long as the same state goes
 * with each.
 */
#include "ssh/keys/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr BYTE kNotBase64 = 0xFF;

// The value of each character from '+' to 'z'.
struct DecodeTable {
    BYTE values['z' - '+' + 1];
    constexpr DecodeTable() : values() {
        for (BYTE& v : values) v = kNotBase64;
        for (int i = 0; i < 64; ++i) values[kAlphabet[i] - '+'] = BYTE(i);
    }
};
constexpr DecodeTable kDecode;

}  // namespace

int32_t EncodeBase64(char* out, int32_t size, const BYTE* bytes, int32_t count) {
    if (count < 0 || size < 1) return -1;
    const int64_t needed = (int64_t(count) + 2) / 3 * 4;
    // Equality fails too, as the NUL needs a byte: 4 bytes make 8 characters and need a size of 9.
    if (needed >= size) return -1;
    char* o = out;
    int32_t i = 0;
    for (; count - i >= 3; i += 3) {
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        *o++ = kAlphabet[group >> 18];
        *o++ = kAlphabet[group >> 12 & 63];
        *o++ = kAlphabet[group >> 6 & 63];
        *o++ = kAlphabet[group & 63];
    }
    // One byte left over gives two characters and "==", two give three and "=": 0x4D becomes
    // "TQ==".
    if (count - i > 0) {
        const bool two = count - i == 2;
        const uint32_t group = uint32_t(bytes[i]) << 16 | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        *o++ = kAlphabet[group >> 18];
        *o++ = kAlphabet[group >> 12 & 63];
        *o++ = two ? kAlphabet[group >> 6 & 63] : '=';
        *o++ = '=';
    }
    *o = '\0';
    return int32_t(o - out);
}

int32_t DecodeBase64InPlace(BYTE* buffer, int32_t count, Base64DecodeState& state) {
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const BYTE c = buffer[i];
        if (c < '+' || c > 'z') break;
        const BYTE value = kDecode.values[c - '+'];
        if (value == kNotBase64) continue;
        // Each phase completes at most one byte from the bits carried and the new six.
        switch (state.phase) {
            // "TWFu" has the values 19, 22, 5 and 46: 19 leaves carry 76, 22 completes 77 and
            // leaves 96, 5 completes 97 and leaves 64, 46 completes 110.
            case 0:
                state.carry = BYTE(value << 2);
                break;
            case 1:
                buffer[written++] = BYTE(state.carry | value >> 4);
                state.carry = BYTE(value << 4);
                break;
            case 2:
                buffer[written++] = BYTE(state.carry | value >> 2);
                state.carry = BYTE(value << 6);
                break;
            default:
                buffer[written++] = BYTE(state.carry | value);
                break;
        }
        state.phase = BYTE((state.phase + 1) & 3);
    }
    return written;
}
