/*
 * Moves the content to a larger second vector by hand when room runs out, so that the final insert
 * never reallocates by itself.
 */
#include "common/secret_bytes.h"

#include <algorithm>
#include <cstring>

void AppendSecretBytes(std::vector<uint8_t>& bytes, const uint8_t* from, size_t n) {
    if (n == 0) return;
    if (n > bytes.capacity() - bytes.size()) {
        std::vector<uint8_t> grown;
        // Reserving comes before any change, so a failed allocation leaves `bytes` intact.
        // Doubling keeps repeated appends cheap. `from` must not point into `bytes`, whose old
        // block is cleared below.
        grown.reserve(std::max(bytes.size() + n, bytes.capacity() * 2));
        grown.assign(bytes.begin(), bytes.end());
        WipeSecretBytes(bytes);
        bytes.swap(grown);
    }
    bytes.insert(bytes.end(), from, from + n);
}

void WipeSecretBytes(std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}
