// Reads arbitrary bytes as the payload of a hive file (behind a header whose size and checksum
// match, so that the record parser itself is reached), then checks that a parsed file
// serialises to bytes that parse back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/registry/hive.h"

namespace {

void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::registry;
    if (size > kMaxHiveFileBytes - kHeaderBytes) return 0;
    std::vector<uint8_t> file = {'P', 'L', 'C', 'N', 'R', 'E', 'G', '1'};
    PutLe(file, 7, 8);
    PutLe(file, size, 4);
    PutLe(file, HiveChecksum(data, size), 4);
    file.insert(file.end(), data, data + size);

    Hives hives;
    uint64_t generation = 0;
    if (!ParseHives(file.data(), file.size(), &hives, &generation)) return 0;
    std::vector<uint8_t> written = SerializeHives(hives, generation);
    Hives again;
    uint64_t generationAgain = 0;
    if (!ParseHives(written.data(), written.size(), &again, &generationAgain)) abort();
    if (generationAgain != generation || SerializeHives(again, generationAgain) != written) abort();
    return 0;
}
