// Feeds hostile bytes to the check of a forwarded X11 connection's setup.
//
// Input: the bytes a server sends first on an x11 channel, cut into pieces whose sizes come
// from the second half's bytes. The outcome must not depend on the cutting; an accepted setup
// must carry the fake cookie, and what goes to the display must carry no authorisation.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ssh/x11/x11_setup_check.h"

namespace {

using Result = IDvX11SetupCheck::Result;

const uint8_t kCookie[kX11CookieBytes] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void Check(bool condition) {
    if (!condition) std::abort();
}

Result Feed(const uint8_t* data, size_t size, const uint8_t* cuts, size_t cutCount,
            std::vector<uint8_t>& out) {
    IDvX11SetupCheck check(kCookie);
    Result result = Result::NeedMore;
    size_t offset = 0, cut = 0;
    while (offset < size && result == Result::NeedMore) {
        size_t piece = cutCount ? size_t(cuts[cut++ % cutCount]) + 1 : size - offset;
        piece = std::min(piece, size - offset);
        result = check.Take(data + offset, int32_t(piece), out);
        offset += piece;
    }
    // What followed the setup in later pieces goes to the display as it is.
    if (result == Result::Accepted) out.insert(out.end(), data + offset, data + size);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t half = size / 2;
    std::vector<uint8_t> split, once;
    const Result a = Feed(data, half, data + half, size - half, split);
    const Result b = Feed(data, half, nullptr, 0, once);
    Check(a == b);
    if (a != Result::Accepted) return 0;
    Check(split == once);
    Check(once.size() >= 12 && std::memcmp(once.data() + 6, "\0\0\0\0", 4) == 0);
    Check(std::search(data, data + half, kCookie, kCookie + sizeof kCookie) != data + half);
    return 0;
}
