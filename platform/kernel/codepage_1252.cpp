// Code page 1252 without iconv: the session default, so the terminal's hot path. 0xA0-0xFF are
// Latin-1; 0x80-0x9F hold the punctuation of the Windows-1252 table. The five bytes that table
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are invalid, as glibc's CP1252 has them, so the
// fast path and iconv agree byte for byte.
#include "platform/kernel/codepage_converters.h"

namespace platform {
namespace {

constexpr WCHAR kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool IsSurrogatePair(const WCHAR* in, size_t i, size_t n) {
    return in[i] >= 0xD800 && in[i] <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF;
}

}  // namespace

bool Decode1252(const BYTE* in, size_t n, bool strict, WideSink& sink) {
    for (size_t i = 0; i < n; ++i) {
        BYTE b = in[i];
        WCHAR unit = (b >= 0x80 && b <= 0x9F) ? kHighControls[b - 0x80] : WCHAR(b);
        if (unit == 0 && b != 0) {
            if (strict) return false;
            unit = kReplacementChar;
        }
        sink.Put(unit);
    }
    return true;
}

void Encode1252(const WCHAR* in, size_t n, const DefaultBytes& fallback, bool& usedDefault, ByteSink& sink) {
    for (size_t i = 0; i < n; ++i) {
        WCHAR unit = in[i];
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            sink.Put(char(unit));
            continue;
        }
        int found = -1;
        for (int k = 0; k < 32 && found < 0; ++k)
            if (kHighControls[k] == unit) found = k;
        if (found >= 0) {
            sink.Put(char(0x80 + found));
            continue;
        }
        if (IsSurrogatePair(in, i, n)) ++i;  // one character, one default
        usedDefault = true;
        sink.Put(fallback.bytes, fallback.length);
    }
}

}  // namespace platform
