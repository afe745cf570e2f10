// Feeds hostile modem output to the answer-line reader, whole and split at a point the first
// byte chooses. Both ways must give the same lines, each non-empty, within the length limit and
// without a CR or LF inside, and every byte must be taken.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/comm/modem_reply.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string> Lines(const char* bytes, size_t n, size_t split) {
    platform::comm::ModemReplyReader reader;
    std::vector<std::string> lines;
    for (auto [from, to] : {std::pair{size_t(0), split}, std::pair{split, n}}) {
        size_t used = 0;
        std::string line;
        for (size_t pos = from; pos < to; pos += used) {
            bool complete = reader.Next(bytes + pos, to - pos, &used, &line);
            Check(used >= 1 && used <= to - pos);
            if (!complete) {
                Check(pos + used == to);
                continue;
            }
            Check(!line.empty() && line.size() <= platform::comm::kMaxModemReplyLength);
            Check(line.find_first_of("\r\n") == std::string::npos);
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t n = size - 1;
    size_t split = n == 0 ? 0 : data[0] % (n + 1);
    Check(Lines(bytes, n, n) == Lines(bytes, n, split));
    return 0;
}
