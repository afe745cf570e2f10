// IDvByteBuffer: a raw owned block sized by its holder.
#include <cstdlib>
#include <cstring>

#include "common/strings.h"

BYTE* IDvByteBuffer::Reserve(int32_t size, int32_t keep) {
    if (capacity >= size) return data;
    auto* block = static_cast<BYTE*>(std::malloc(size_t(size)));
    if (!block) return nullptr;
    const int32_t copied = keep == 0 ? 0 : (keep >= 1 && keep < capacity ? keep : capacity);
    if (copied > 0) std::memcpy(block, data, size_t(copied));
    // The block may hold decrypted packets or other secrets: it is cleared before it goes.
    if (data) explicit_bzero(data, size_t(capacity));
    std::free(data);
    data = block;
    capacity = size;
    return data;
}

void IDvByteBuffer::Free() {
    std::free(data);
    data = nullptr;
    capacity = 0;
}
