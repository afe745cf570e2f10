// Feeds hostile bytes to the SOCKS server's request reader.
//
// Input: one byte of options (bit 0: a user name and password pair is set), then the client's
// bytes, cut into pieces whose sizes come from the following bytes' low nibbles. A request
// read whole must give a host shorter than the buffer and a port in 0..65535; with the pair
// set only a SOCKS5 exchange that passed method 2 may succeed; whatever the outcome, the same
// bytes in one piece must give the same outcome.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "portforward/forwarding/socks_request_reader.h"

namespace {

using Status = IDvSocksRequestReader::Status;

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Result {
    Status status = Status::NeedMore;
    std::vector<uint8_t> answers;
};

Result Feed(IDvSocksRequestReader& reader, const uint8_t* data, size_t size, const uint8_t* cuts, size_t cutCount) {
    Result out;
    size_t offset = 0, cut = 0;
    while (offset < size) {
        size_t piece = cutCount ? size_t(cuts[cut++ % cutCount] & 0x0F) + 1 : size - offset;
        auto room = reader.FreeSpace();
        if (room.empty()) return {Status::Failed, out.answers};
        piece = std::min({piece, size - offset, room.size()});
        std::memcpy(room.data(), data + offset, piece);
        offset += piece;
        int32_t received = int32_t(piece);
        for (;;) {
            out.status = reader.Received(received);
            const auto answer = reader.Answer();
            Check(answer.size() == 0 || answer.size() == 2);
            out.answers.insert(out.answers.end(), answer.begin(), answer.end());
            if (out.status != Status::NeedMore) return out;
            if (answer.empty()) break;
            received = 0;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    IDvSocksCredentials pair{"user", "pass"};
    const bool withPair = data[0] & 1;
    ++data;
    --size;
    const size_t half = size / 2;
    IDvSocksRequestReader pieces(withPair ? &pair : nullptr);
    const Result split = Feed(pieces, data, half, data + half, size - half);
    IDvSocksRequestReader whole(withPair ? &pair : nullptr);
    const Result once = Feed(whole, data, half, nullptr, 0);
    Check(split.status == once.status && split.answers == once.answers);
    if (split.status != Status::Done) return 0;
    Check(pieces.Host() == whole.Host() && pieces.Port() == whole.Port());
    Check(pieces.Port() >= 0 && pieces.Port() <= 65535);
    Check(pieces.Version() == 4 || pieces.Version() == 5);
    if (withPair) Check(pieces.Version() == 5 && split.answers.size() >= 4 && split.answers[1] == 2);
    Check(pieces.Host().size() < size_t(kMaxSocksRequestBytes));
    Check(pieces.Host().find('\0') == std::string::npos);
    return 0;
}
