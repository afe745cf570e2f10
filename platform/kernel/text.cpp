// The platform's UTF-16 string functions (platform/text.h).
#include "platform/text.h"

#include <climits>
#include <cstdio>
#include <string>

#include "platform/codepage.h"

namespace {

// These functions copy, compare, case-map, parse and format UTF-16 text without using the C
// library's wide-character routines, and many of them read a null string as empty. Case mapping
// works unit by unit from fixed ranges, and comparison is built on the lower-case mapping. All the
// printf-style entry points lead to FormatUnits, which parses each conversion into a FieldSpec,
// takes the arguments in order and writes through a UnitSink. The sink reports the full length
// even when the text was cut, and each entry point decides from that length about the terminator
// and the return value.
const WCHAR kEmpty[] = u"";

LPCWSTR OrEmpty(LPCWSTR text) {
    return text ? text : kEmpty;
}

// Simple (one-to-one) case pairs of the scripts the device's fonts cover: Latin-1, Latin
// Extended-A, Greek, Cyrillic and the full-width Latin letters.
WCHAR ToLowerUnit(WCHAR c) {
    // 0xD7, the multiplication sign, sits among the capitals but has no case.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return WCHAR(c + 0x20);
    if (c >= 0x100 && c <= 0x17F) {
        // These two have partners outside the block, so they must be caught before the parity
        // rules below.
        if (c == 0x130) return u'i';
        if (c == 0x178) return 0xFF;
        // In these two runs capitals are odd: 0x139 maps to 0x13A. In the runs handled by the next
        // line capitals are even: 0x100 maps to 0x101. Units in neither, such as 0x138, stay as
        // they are.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? WCHAR(c + 1) : c;
        if (c <= 0x137 || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c : WCHAR(c + 1);
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return WCHAR(c + 0x20);
    if (c >= 0x410 && c <= 0x42F) return WCHAR(c + 0x20);
    // This row lies 0x50 below its small letters, unlike the main Cyrillic alphabet: 0x401 maps to
    // 0x451.
    if (c >= 0x400 && c <= 0x40F) return WCHAR(c + 0x50);
    if (c >= 0xFF21 && c <= 0xFF3A) return WCHAR(c + 0x20);
    return c;
}

// Mirrors ToLowerUnit with the parity tests turned round. It is not an exact inverse: 0x131 gives
// I, and final sigma gives 0x3A3, whose lower case is 0x3C3.
WCHAR ToUpperUnit(WCHAR c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return WCHAR(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131) return u'I';
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : WCHAR(c - 1);
        if (c <= 0x137 || (c >= 0x14A && c <= 0x177)) return (c & 1) ? WCHAR(c - 1) : c;
        return c;
    }
    if (c == 0x3C2) return 0x3A3;  // final sigma
    if (c >= 0x3B1 && c <= 0x3C9) return WCHAR(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return WCHAR(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return WCHAR(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A) return WCHAR(c - 0x20);
    return c;
}

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Compares without case; `caseTie` receives the first case difference (lower case first).
int CompareFolded(LPCWSTR a, LPCWSTR b, int* caseTie) {
    a = OrEmpty(a);
    b = OrEmpty(b);
    int tie = 0;
    for (;; ++a, ++b) {
        const WCHAR la = ToLowerUnit(*a), lb = ToLowerUnit(*b);
        // A difference between letters settles the order at once, whatever case difference came
        // earlier: "Ab" sorts before "aC".
        if (la != lb) return la < lb ? -1 : 1;
        // Only 0 folds to 0, so equal folded units with a zero in one string mean that both have
        // ended.
        if (*a == 0) break;
        // Only the first case difference counts. For "a" against "A" the left unit is already
        // lower case, so the tie is -1.
        if (tie == 0 && *a != *b) tie = (*a == la) ? -1 : 1;
    }
    if (caseTie) *caseTie = tie;
    return 0;
}

template <WCHAR (*Map)(WCHAR)>
LPWSTR MapCase(LPWSTR text) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(text);
    // A value below 0x10000 is a single character passed in place of a pointer; it is mapped and
    // returned the same way, and must not be dereferenced. Null maps to null.
    if (value < 0x10000) return reinterpret_cast<LPWSTR>(uintptr_t(Map(WCHAR(value))));
    for (LPWSTR p = text; *p; ++p) *p = Map(*p);
    return text;
}

// ---- formatting

// Collects formatted units; keeps counting past the room so the full length is known.
class UnitSink {
  public:
    // The buffer is borrowed and the sink adds no terminator, so callers keep room for one or
    // check the length afterwards.
    UnitSink(LPWSTR out, size_t room) : out_(out), room_(room) {}
    void Put(WCHAR unit) {
        if (length_ < room_) out_[length_] = unit;
        ++length_;
    }
    void PutRepeated(WCHAR unit, int count) {
        for (int i = 0; i < count; ++i) Put(unit);
    }
    size_t Length() const { return length_; }

  private:
    LPWSTR out_;
    size_t room_;
    size_t length_ = 0;
};

// Widths and precisions beyond this come only from broken formats; they are capped so that a
// number always fits its conversion buffer.
constexpr int kMaxFieldWidth = 512;
constexpr size_t kNumberBufferSize = 2 * kMaxFieldWidth + 400;  // %f of 1e308 has 309 digits

enum class ArgSize { Default, Short, Long, Long64 };

struct FieldSpec {
    bool leftAlign = false;
    // PutNumber relies on these alone for alignment, so a left-align request has to be recorded
    // both here and in leftAlign.
    std::string flags;  // the flags as written, for the C library's number conversions
    int width = 0;
    // -1 means no precision was given; 0 is a real precision and prints no text for a string.
    int precision = -1;
    ArgSize size = ArgSize::Default;
};

void PutPadded(UnitSink& sink, const FieldSpec& spec, LPCWSTR text, size_t length) {
    const int pad = spec.width > int(length) ? spec.width - int(length) : 0;
    if (!spec.leftAlign) sink.PutRepeated(u' ', pad);
    for (size_t i = 0; i < length; ++i) sink.Put(text[i]);
    if (spec.leftAlign) sink.PutRepeated(u' ', pad);
}

void PutWideText(UnitSink& sink, const FieldSpec& spec, LPCWSTR text) {
    if (!text) text = u"(null)";
    // The precision test keeps the scan from going past that many units, so text with a precision
    // needs no terminator within it.
    size_t length = 0;
    while (text[length] && (spec.precision < 0 || length < size_t(spec.precision))) ++length;
    PutPadded(sink, spec, text, length);
}

void PutNarrowText(UnitSink& sink, const FieldSpec& spec, const char* text) {
    if (!text) text = "(null)";
    const size_t bytes = std::char_traits<char>::length(text);
    std::u16string wide;
    // The converter takes its length as an int. Empty or unconvertible text leaves the string
    // empty, and the field is still padded to its width.
    if (bytes > 0 && bytes <= size_t(INT_MAX)) {
        // The first call only measures; the second fills the string. Precision is applied after
        // conversion, so it counts UTF-16 units, not bytes.
        const int units = MultiByteToWideChar(CP_ACP, 0, text, int(bytes), nullptr, 0);
        if (units > 0) {
            wide.resize(size_t(units));
            wide.resize(size_t(MultiByteToWideChar(CP_ACP, 0, text, int(bytes), wide.data(), units)));
        }
    }
    PutWideText(sink, spec, wide.c_str());
}

// Formats one number with the C library from a rebuilt conversion spec.
template <typename T>
void PutNumber(UnitSink& sink, const FieldSpec& spec, const char* lengthModifier, char conversion, T value) {
    // For example, flags "0", width 8, modifier "ll" and conversion 'd' give "%08lld". The value's
    // type T must match the modifier and conversion, since it goes through a variadic call.
    std::string format = "%" + spec.flags;
    if (spec.width > 0) format += std::to_string(spec.width);
    if (spec.precision >= 0) format += "." + std::to_string(spec.precision);
    format += lengthModifier;
    format += conversion;
    char buffer[kNumberBufferSize];
    int n = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
    if (n < 0) return;
    if (size_t(n) >= sizeof buffer) n = int(sizeof buffer) - 1;
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended into other
    // units.
    for (int i = 0; i < n; ++i) sink.Put(WCHAR(static_cast<unsigned char>(buffer[i])));
}

int ReadFieldNumber(LPCWSTR& f) {
    int value = 0;
    while (*f >= u'0' && *f <= u'9') {
        // Accumulation stops once the cap is reached, so the value cannot overflow, while the
        // remaining digits are still consumed: "99999" stops growing at 999 and returns 512.
        if (value < kMaxFieldWidth) value = value * 10 + (*f - u'0');
        ++f;
    }
    return value < kMaxFieldWidth ? value : kMaxFieldWidth;
}

// Negative values pass through unchanged, so callers deal with the sign first.
int ClampField(int value) {
    return value > kMaxFieldWidth ? kMaxFieldWidth : value;
}

size_t FormatUnits(LPWSTR out, size_t room, LPCWSTR format, va_list args) {
    va_list ap;
    // Reading from a copy leaves the caller's argument list where it was.
    va_copy(ap, args);
    UnitSink sink(out, room);
    LPCWSTR f = OrEmpty(format);
    while (*f) {
        if (*f != u'%') {
            sink.Put(*f++);
            continue;
        }
        ++f;
        FieldSpec spec;
        // Flags come before the width, so the leading 0 of "%08d" is taken as a flag and 8 as the
        // width.
        for (;; ++f) {
            if (*f == u'-') {
                spec.leftAlign = true;
            } else if (*f != u'0' && *f != u'+' && *f != u' ' && *f != u'#') {
                break;
            }
            spec.flags += char(*f);
        }
        if (*f == u'*') {
            ++f;
            int width = va_arg(ap, int);
            // A negative width argument means left alignment: -6 acts as "-" with width 6. INT_MIN
            // has no positive counterpart and goes straight to the cap.
            if (width < 0) {
                spec.leftAlign = true;
                spec.flags += '-';
                width = width == INT_MIN ? kMaxFieldWidth : -width;
            }
            spec.width = ClampField(width);
        } else {
            spec.width = ReadFieldNumber(f);
        }
        if (*f == u'.') {
            ++f;
            if (*f == u'*') {
                ++f;
                const int precision = va_arg(ap, int);
                // A negative precision argument counts as none given.
                spec.precision = precision < 0 ? -1 : ClampField(precision);
            } else {
                // A dot with no digits after it reads as precision 0.
                spec.precision = ReadFieldNumber(f);
            }
        }
        if (*f == u'h') {
            spec.size = ArgSize::Short;
            ++f;
        } else if (*f == u'l' && f[1] == u'l') {
            spec.size = ArgSize::Long64;
            f += 2;
        } else if (*f == u'I' && f[1] == u'6' && f[2] == u'4') {
            spec.size = ArgSize::Long64;
            f += 3;
        } else if (*f == u'I' && f[1] == u'3' && f[2] == u'2') {
            f += 3;
        } else if (*f == u'l' || *f == u'w') {
            spec.size = ArgSize::Long;  // "long" is 32 bits on the platform; for text: UTF-16
            ++f;
        }
        const WCHAR conversion = *f;
        // A format that ends inside a conversion prints nothing for it; stepping on would pass the
        // terminator.
        if (conversion == 0) break;
        ++f;
        switch (conversion) {
            case u'd':
            case u'i':
                if (spec.size == ArgSize::Long64) {
                    PutNumber(sink, spec, "ll", 'd', va_arg(ap, long long));
                } else {
                    // Short arguments arrive promoted to int, so they are read as int and then
                    // narrowed: 65535 with %hd prints -1.
                    const int v = va_arg(ap, int);
                    PutNumber(sink, spec, "", 'd', spec.size == ArgSize::Short ? int(short(v)) : v);
                }
                break;
            case u'u':
            case u'x':
            case u'X':
            case u'o':
                if (spec.size == ArgSize::Long64) {
                    PutNumber(sink, spec, "ll", char(conversion), va_arg(ap, unsigned long long));
                } else {
                    const unsigned v = va_arg(ap, unsigned);
                    PutNumber(sink, spec, "", char(conversion),
                              spec.size == ArgSize::Short ? unsigned(USHORT(v)) : v);
                }
                break;
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
                PutNumber(sink, spec, "", char(conversion), va_arg(ap, double));
                break;
            case u'c': {
                const int v = va_arg(ap, int);
                if (spec.size == ArgSize::Short) {
                    const char narrow[2] = {char(v), 0};
                    // Precision does not apply to a character; without this reset, a precision of
                    // 0 would make it vanish.
                    spec.precision = -1;
                    PutNarrowText(sink, spec, narrow);
                } else {
                    const WCHAR unit = WCHAR(v);
                    PutPadded(sink, spec, &unit, 1);
                }
                break;
            }
            // Plain %s takes UTF-16 text and plain %S narrow text; h forces narrow and l or w
            // forces UTF-16 for either.
            case u's':
                if (spec.size == ArgSize::Short) {
                    PutNarrowText(sink, spec, va_arg(ap, const char*));
                } else {
                    PutWideText(sink, spec, va_arg(ap, LPCWSTR));
                }
                break;
            case u'S':
                if (spec.size == ArgSize::Long) {
                    PutWideText(sink, spec, va_arg(ap, LPCWSTR));
                } else {
                    PutNarrowText(sink, spec, va_arg(ap, const char*));
                }
                break;
            default:  // "%%" and unknown conversions print the character itself
                sink.Put(conversion);
                break;
        }
    }
    va_end(ap);
    return sink.Length();
}

}  // namespace

int lstrlenW(LPCWSTR text) {
    if (!text) return 0;
    int n = 0;
    while (text[n]) ++n;
    return n;
}

LPWSTR lstrcpyW(LPWSTR out, LPCWSTR text) {
    text = OrEmpty(text);
    LPWSTR p = out;
    while ((*p++ = *text++) != 0) {
    }
    return out;
}

// The size counts the terminator: with size 4, "abcdef" is stored as "abc". A size below 1 writes
// nothing at all.
LPWSTR lstrcpynW(LPWSTR out, LPCWSTR text, int size) {
    if (size < 1) return out;
    text = OrEmpty(text);
    int i = 0;
    for (; i < size - 1 && text[i]; ++i) out[i] = text[i];
    out[i] = 0;
    return out;
}

LPWSTR lstrcatW(LPWSTR out, LPCWSTR text) {
    lstrcpyW(out + lstrlenW(out), text);
    return out;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
    int tie = 0;
    const int folded = CompareFolded(a, b, &tie);
    // Case matters only when the strings are otherwise equal, so "a" comes before "A" but after
    // neither "b" nor "B".
    return folded != 0 ? folded : Sign(tie);
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
    return CompareFolded(a, b, nullptr);
}

LPWSTR CharUpperW(LPWSTR text) {
    return MapCase<ToUpperUnit>(text);
}
LPWSTR CharLowerW(LPWSTR text) {
    return MapCase<ToLowerUnit>(text);
}

LONG _wtol(LPCWSTR text) {
    text = OrEmpty(text);
    while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) ++text;
    bool negative = false;
    if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
    int64_t value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        value = value * 10 + (*text - u'0');
        // Clamping at 2147483648 after each digit keeps the next multiplication in range and still
        // allows the most negative result; a positive value is cut to 2147483647 at the end.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) return LONG(-value);
    return value > INT32_MAX ? INT32_MAX : LONG(value);
}

int _vsnwprintf(LPWSTR out, size_t count, LPCWSTR format, va_list args) {
    const size_t length = FormatUnits(out, count, format, args);
    if (length < count) {
        out[length] = 0;
        return int(length);
    }
    // Text that exactly fills the buffer returns its length without a terminator; longer text
    // leaves the first count units and returns -1.
    return length == count && length <= size_t(INT_MAX) ? int(length) : -1;
}

int _snwprintf(LPWSTR out, size_t count, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    const int result = _vsnwprintf(out, count, format, args);
    va_end(args);
    return result;
}

int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args) {
    // One unit is held back for the terminator. Longer text is cut, and the returned length is
    // that of the cut text, so the buffer needs room for WSPRINTF_LIMIT units.
    size_t length = FormatUnits(out, WSPRINTF_LIMIT - 1, format, args);
    if (length > WSPRINTF_LIMIT - 1) length = WSPRINTF_LIMIT - 1;
    out[length] = 0;
    return int(length);
}

int wsprintfW(LPWSTR out, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    const int result = wvsprintfW(out, format, args);
    va_end(args);
    return result;
}
