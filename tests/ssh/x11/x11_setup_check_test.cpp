// The check of a forwarded X11 connection's setup: the fake cookie in either byte order, split
// anywhere, lets the setup through without its authorisation and with the bytes after it; any
// other authorisation is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ssh/x11/x11_setup_check.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Result = IDvX11SetupCheck::Result;

// The last byte differs from 0, and the tests below change or drop it to see that the comparison
// covers the whole cookie.
const uint8_t kCookie[kX11CookieBytes] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16};

// The lengths in the header are those without padding, while name and data are each filled up to a
// multiple of 4. With the 18-byte name and 16-byte cookie the header ends at 12, the name at 30,
// padded to 32, and the data at 48.
Bytes ConnectionSetup(char order, const std::string& name, const Bytes& data) {
    auto put16 = [&](Bytes& out, size_t v) {
        if (order == 'B') {
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v));
        } else {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
    };
    Bytes out = {uint8_t(order), 0};
    put16(out, 11);
    put16(out, 0);
    put16(out, name.size());
    put16(out, data.size());
    out.insert(out.end(), {0, 0});
    out.insert(out.end(), name.begin(), name.end());
    out.resize((out.size() + 3) & ~size_t(3));
    out.insert(out.end(), data.begin(), data.end());
    out.resize((out.size() + 3) & ~size_t(3));
    return out;
}

TEST(X11SetupCheckTest, TheFakeCookieInEitherByteOrderPassesWithoutItsAuthorisation) {
    const Bytes cookie(kCookie, kCookie + kX11CookieBytes);
    for (char order : {'l', 'B'}) {
        Bytes stream = ConnectionSetup(order, "MIT-MAGIC-COOKIE-1", cookie);
        stream.insert(stream.end(), {'r', 'e', 's', 't'});
        // Every split point of the stream into two pieces.
        for (size_t cut = 0; cut <= stream.size(); ++cut) {
            IDvX11SetupCheck check(kCookie);
            Bytes out;
            const Result first = check.Take(stream.data(), int32_t(cut), out);
            Result result = first;
            // A first piece that holds the whole setup is accepted at once. The check has then
            // done its work, so the test itself appends the remaining bytes as a caller would pass
            // them on.
            if (first == Result::NeedMore)
                result = check.Take(stream.data() + cut, int32_t(stream.size() - cut), out);
            else
                out.insert(out.end(), stream.begin() + std::ptrdiff_t(cut), stream.end());
            ASSERT_EQ(result, Result::Accepted) << order << " " << cut;
            // What goes on is the 12-byte header with both length fields, bytes 6 to 9, set to
            // zero, followed directly by the bytes after the setup. Name and cookie are gone along
            // with their padding.
            Bytes expected(stream.begin(), stream.begin() + 12);
            for (size_t i = 6; i < 10; ++i) expected[i] = 0;
            expected.insert(expected.end(), {'r', 'e', 's', 't'});
            EXPECT_EQ(out, expected) << order << " " << cut;
        }
    }
}

TEST(X11SetupCheckTest, AnyOtherAuthorisationIsRefused) {
    Bytes other(kCookie, kCookie + kX11CookieBytes);
    // Changes a single bit of the last byte, the smallest difference there can be.
    other[15] ^= 1;
    const struct {
        const char* name;
        Bytes setup;
    } cases[] = {
        {"no authorisation", ConnectionSetup('l', "", {})},
        {"another cookie", ConnectionSetup('l', "MIT-MAGIC-COOKIE-1", other)},
        {"the cookie cut short", ConnectionSetup('B', "MIT-MAGIC-COOKIE-1", Bytes(kCookie, kCookie + 15))},
        {"another protocol", ConnectionSetup('l', "XDM-AUTHORIZATION-1", Bytes(kCookie, kCookie + 16))},
        {"no byte order", Bytes{'x', 0, 11, 0}},
    };
    // A refused setup must leave the output empty, so that nothing of it reaches the display. The
    // last case has only four bytes and is still refused rather than waited for, because its first
    // byte already rules it out.
    for (const auto& c : cases) {
        IDvX11SetupCheck check(kCookie);
        Bytes out;
        EXPECT_EQ(check.Take(c.setup.data(), int32_t(c.setup.size()), out), Result::Refused) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
    // A setup whose lengths promise more than has come waits for it.
    IDvX11SetupCheck check(kCookie);
    Bytes out;
    const Bytes header = ConnectionSetup('l', "MIT-MAGIC-COOKIE-1", Bytes(kCookie, kCookie + 16));
    // 20 bytes are the 12-byte header and 8 of the 18 bytes of the name.
    EXPECT_EQ(check.Take(header.data(), 20, out), Result::NeedMore);
}

}  // namespace
