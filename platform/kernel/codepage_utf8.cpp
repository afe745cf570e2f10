// UTF-8 (RFC 3629) to and from UTF-16 without iconv. An ill-formed sequence becomes one U+FFFD
// for each maximal subpart, as Unicode 15 §3.9 ("U+FFFD Substitution of Maximal Subparts")
// recommends, so a truncated character costs one replacement and the byte that cut it survives.
#include "platform/kernel/codepage_converters.h"

namespace platform {
namespace {

// Expects cp to be at most 0x10FFFF, so that the top ten bits fit a high surrogate. U+1F600 leaves
// 0xF600 after the subtraction and becomes 0xD83D 0xDE00.
void PutCodePoint(uint32_t cp, WideSink& sink) {
    if (cp < 0x10000) {
        sink.Put(WCHAR(cp));
        return;
    }
    cp -= 0x10000;
    sink.Put(WCHAR(0xD800 + (cp >> 10)));
    sink.Put(WCHAR(0xDC00 + (cp & 0x3FF)));
}

bool IsHighSurrogate(WCHAR unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(WCHAR unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

// False means strict mode met an ill-formed sequence; units decoded before it are already in the
// sink. True does not mean that everything fitted, so the caller has to ask the sink about
// overflow.
bool DecodeUtf8(const BYTE* in, size_t n, bool strict, WideSink& sink) {
    size_t i = 0;
    while (i < n) {
        BYTE lead = in[i];
        if (lead < 0x80) {
            sink.Put(WCHAR(lead));
            ++i;
            continue;
        }
        size_t needed;
        uint32_t cp;
        // The range allowed for the second byte excludes overlong forms, surrogates and
        // values past U+10FFFF (Unicode 15 table 3-7).
        BYTE low = 0x80, high = 0xBF;
        // 0xC0 and 0xC1 are left to the final branch, since they could only start overlong forms
        // of values below 0x80.
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            if (strict) return false;
            sink.Put(kReplacementChar);
            ++i;
            continue;
        }
        size_t next = i + 1;
        size_t taken = 0;
        // E2 82 AC builds 0x2, 0x82, then 0x20AC. In E2 82 41 the loop stops at 0x41, which is
        // then decoded as a character of its own.
        while (taken < needed && next < n && in[next] >= low && in[next] <= high) {
            cp = (cp << 6) | (in[next] & 0x3F);
            // Only the second byte has a narrowed range; later ones take the full 0x80 to 0xBF.
            low = 0x80;
            high = 0xBF;
            ++taken;
            ++next;
        }
        if (taken < needed) {
            if (strict) return false;
            sink.Put(kReplacementChar);
        } else {
            PutCodePoint(cp, sink);
        }
        i = next;
        // Stopping early leaves the sink's count short of the full size. A size query never
        // overflows, so it runs to the end.
        if (sink.Overflow()) return true;
    }
    return true;
}

bool EncodeUtf8(const WCHAR* in, size_t n, bool strict, ByteSink& sink) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = in[i];
        if (cp < 0x80) {
            sink.Put(char(cp));
            continue;
        }
        if (cp < 0x800) {
            sink.Put(char(0xC0 | (cp >> 6)));
            sink.Put(char(0x80 | (cp & 0x3F)));
            continue;
        }
        // A high surrogate in the last position has no partner and falls through to the unpaired
        // case.
        if (IsHighSurrogate(in[i]) && i + 1 < n && IsLowSurrogate(in[i + 1])) {
            // 0xD83D 0xDE00 gives 0x1F600, written as F0 9F 98 80. The extra increment skips the
            // low surrogate, which would otherwise be handled again as unpaired.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
            sink.Put(char(0xF0 | (cp >> 18)));
            sink.Put(char(0x80 | ((cp >> 12) & 0x3F)));
            sink.Put(char(0x80 | ((cp >> 6) & 0x3F)));
            sink.Put(char(0x80 | (cp & 0x3F)));
            continue;
        }
        if (IsHighSurrogate(in[i]) || IsLowSurrogate(in[i])) {
            if (strict) return false;
            cp = kReplacementChar;
        }
        // Handles the rest of 0x800 to 0xFFFF, including the replacement character, which comes
        // out as EF BF BD.
        sink.Put(char(0xE0 | (cp >> 12)));
        sink.Put(char(0x80 | ((cp >> 6) & 0x3F)));
        sink.Put(char(0x80 | (cp & 0x3F)));
    }
    return true;
}

}  // namespace platform
