/*
 * Collects the first bytes of an X11 connection until the whole setup is there, then compares its
 * protocol name and cookie with the expected ones. Take can be fed pieces of any size: setup_
 * keeps them between calls, and out is written only on Accepted. The buffered bytes and the cookie
 * are wiped, at the latest by the destructor.
 */
#include "ssh/x11/x11_setup_check.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "common/secret_bytes.h"

namespace {

constexpr char kCookieProtocol[] = "MIT-MAGIC-COOKIE-1";
// byte order, unused, major and minor version, name length, data length, unused.
constexpr size_t kSetupHeaderBytes = 12;

size_t Padded(size_t n) {
    // Rounds up to a multiple of 4, as the protocol pads both fields: 18 gives 20, 16 stays 16.
    return (n + 3) & ~size_t(3);
}

}  // namespace

IDvX11SetupCheck::IDvX11SetupCheck(const uint8_t (&cookie)[kX11CookieBytes]) {
    std::memcpy(cookie_, cookie, sizeof cookie_);
}

IDvX11SetupCheck::~IDvX11SetupCheck() {
    OPENSSL_cleanse(cookie_, sizeof cookie_);
    WipeSecretBytes(setup_);
}

IDvX11SetupCheck::Result IDvX11SetupCheck::Take(const uint8_t* bytes, int32_t length,
                                                std::vector<uint8_t>& out) {
    if (bytes && length > 0) AppendSecretBytes(setup_, bytes, size_t(length));
    if (setup_.empty()) return Result::NeedMore;
    const uint8_t order = setup_[0];
    // 'B': most significant byte first, 'l': least.
    if (order != 'B' && order != 'l') return Result::Refused;
    if (setup_.size() < kSetupHeaderBytes) return Result::NeedMore;
    auto read16 = [&](size_t at) {
        return order == 'B' ? size_t(setup_[at]) << 8 | setup_[at + 1]
                            : size_t(setup_[at + 1]) << 8 | setup_[at];
    };
    const size_t nameLength = read16(6);
    const size_t dataLength = read16(8);
    // Neither can exceed 65535, so the whole setup stays below 128 KiB.
    const size_t whole = kSetupHeaderBytes + Padded(nameLength) + Padded(dataLength);
    // With the expected name and cookie the whole is 12 + 20 + 16 = 48 bytes.
    if (setup_.size() < whole) return Result::NeedMore;
    const uint8_t* name = setup_.data() + kSetupHeaderBytes;
    const uint8_t* data = name + Padded(nameLength);
    // The lengths are compared first, so neither comparison reads past its field; the cookie's
    // takes the same time wherever the bytes differ.
    const bool match = nameLength == sizeof kCookieProtocol - 1 &&
                       std::memcmp(name, kCookieProtocol, nameLength) == 0 && dataLength == kX11CookieBytes &&
                       CRYPTO_memcmp(data, cookie_, kX11CookieBytes) == 0;
    if (!match) return Result::Refused;
    out.assign(setup_.begin(), setup_.begin() + std::ptrdiff_t(kSetupHeaderBytes));
    // Bytes 6 to 9 are the two lengths; zero reads the same in either byte order.
    std::fill(out.begin() + 6, out.begin() + 10, uint8_t(0));
    out.insert(out.end(), setup_.begin() + std::ptrdiff_t(whole), setup_.end());
    WipeSecretBytes(setup_);
    return Result::Accepted;
}
