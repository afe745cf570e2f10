// The local X display that forwarded X11 connections reach (a TCP display text), and the fake
// cookie a session gives the server in place of a real one.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "ssh/x11/x11_setup_check.h"

constexpr char kX11AuthProtocol[] = "MIT-MAGIC-COOKIE-1";
// The X server of display N listens on TCP port 6000 + N (X(7)); larger numbers would leave
// the port range.
constexpr int32_t kX11BasePort = 6000;
constexpr int32_t kMaxX11DisplayNumber = 65535 - kX11BasePort;

// An X display text "host:display.screen": the host ("localhost" when empty) and the screen
// number (0 when absent or negative) when asked for; returns the display's TCP port. Without a
// ":" the whole text is the host and the display is 0.
int32_t ParseX11Display(IDvByteString* host, int32_t* screen, const char* text);

// 16 random bytes and their text as the server gets it: 32 lower-case hexadecimal digits.
struct IDvX11FakeCookie {
    uint8_t bytes[kX11CookieBytes] = {};
    char text[2 * kX11CookieBytes + 1] = {};

    // False when the random source fails.
    bool Make();
};
