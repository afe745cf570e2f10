// The gate of a forwarded X11 connection: the client's connection setup (X Window System
// Protocol, "Connection Setup") must present MIT-MAGIC-COOKIE-1 with the fake cookie this
// session gave the server. Only then is the setup passed on, its authorisation replaced by the
// display's own (none: the local display is reached without one); anything else is refused
// before a byte reaches the display.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kX11CookieBytes = 16;

class IDvX11SetupCheck {
  public:
    enum class Result { NeedMore, Accepted, Refused };

    explicit IDvX11SetupCheck(const uint8_t (&cookie)[kX11CookieBytes]);
    IDvX11SetupCheck(const IDvX11SetupCheck&) = delete;
    IDvX11SetupCheck& operator=(const IDvX11SetupCheck&) = delete;
    ~IDvX11SetupCheck();

    // Takes the channel's next bytes. Accepted: out holds what goes to the display (the setup
    // without the fake authorisation, then every byte after it); from then on the bytes are
    // the display's and this is not called again. Refused: a wrong protocol, cookie or byte
    // order.
    Result Take(const uint8_t* bytes, int32_t length, std::vector<uint8_t>& out);

  private:
    uint8_t cookie_[kX11CookieBytes];
    std::vector<uint8_t> setup_;
};
