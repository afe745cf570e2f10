// The platform's string functions on UTF-16 text: lengths, copies, comparisons, case mapping,
// number reading and printf-style formatting. 8-bit text uses the C library directly.
#pragma once

#include <cstdarg>

#include "platform/types.h"

// A null text counts as the empty text in every function below.
int lstrlenW(LPCWSTR text);
LPWSTR lstrcpyW(LPWSTR out, LPCWSTR text);
// Copies at most size - 1 units and always terminates (nothing is written when size < 1).
LPWSTR lstrcpynW(LPWSTR out, LPCWSTR text, int size);
LPWSTR lstrcatW(LPWSTR out, LPCWSTR text);

// The platform's sort order: texts are compared without regard to case first, and case only
// breaks a tie (lower case first, at the first unit that differs in case): "a" < "A" < "b" < "B".
// Results are -1, 0 or 1.
int lstrcmpW(LPCWSTR a, LPCWSTR b);
// Without regard to case; 0 when the texts differ only in case.
int lstrcmpiW(LPCWSTR a, LPCWSTR b);

// Case mapping in place (returns the text). A "pointer" whose value is below 0x10000 is a
// single unit instead, and the mapped unit comes back in the same form.
LPWSTR CharUpperW(LPWSTR text);
LPWSTR CharLowerW(LPWSTR text);

// Leading white space, an optional sign and decimal digits; anything after them is ignored.
// Out-of-range values saturate at the 32-bit limits.
LONG _wtol(LPCWSTR text);

// printf for UTF-16 text. Conversions: d i u x X o c s S f F e E g G %, flags - 0 + space #,
// width and precision (also "*"), sizes h, l (32 bits, as on the platform), ll and I64.
// %s, %ls and %wc/%lc take UTF-16 arguments, %S and %hs 8-bit text (system code page), %c a
// UTF-16 unit, %hc an 8-bit character.
//
// wsprintfW writes at most 1024 units including the terminator and returns the units written.
constexpr int WSPRINTF_LIMIT = 1024;
int wsprintfW(LPWSTR out, LPCWSTR format, ...);
int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args);
// Writes at most count units. Returns the length when it is below count (terminated), count
// when it fits exactly (not terminated), and -1 when the text was cut.
int _snwprintf(LPWSTR out, size_t count, LPCWSTR format, ...);
int _vsnwprintf(LPWSTR out, size_t count, LPCWSTR format, va_list args);
