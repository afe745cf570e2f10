/*
 * Turns a display text such as "box:10.2" into host "box", port 6010 and screen 2, and makes the
 * random cookie, with its hexadecimal text, that stands in for a real one.
 */
#include "ssh/x11/x11_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ssh/crypto/crypto_engine.h"

namespace {

// A decimal number at p (a leading "-" counts as 0), held at the largest display number; *end
// is the first byte after it.
int32_t ParseDisplayNumber(const char* p, const char** end) {
    const bool negative = *p == '-';
    if (negative) ++p;
    int32_t value = 0;
    // Capped after each digit, so a long number cannot overflow: "70000" ends at 59535, and
    // further digits leave it there.
    for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), kMaxX11DisplayNumber);
    *end = p;
    return negative ? 0 : value;
}

}  // namespace

int32_t ParseX11Display(IDvByteString* host, int32_t* screen, const char* text) {
    const char* colon = std::strchr(text, ':');
    const size_t hostLength = colon ? size_t(colon - text) : std::strlen(text);
    int32_t display = 0;
    int32_t screenNumber = 0;
    if (colon) {
        const char* end = nullptr;
        display = ParseDisplayNumber(colon + 1, &end);
        if (*end == '.') screenNumber = ParseDisplayNumber(end + 1, &end);
    }
    if (host) {
        if (hostLength == 0)
            host->Assign("localhost", -1);
        else
            host->Assign(text, int32_t(hostLength));
    }
    if (screen) *screen = screenNumber;
    return kX11BasePort + display;
}

bool IDvX11FakeCookie::Make() {
    if (!GetRandomBytes(bytes, kX11CookieBytes)) return false;
    // Each call writes two digits and a NUL that the next call overwrites; the last NUL lands in
    // text[32].
    for (int32_t i = 0; i < kX11CookieBytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return true;
}
