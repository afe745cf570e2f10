// IDvPacketBuffer: a big-endian message builder.
#include <cstdlib>
#include <cstring>

#include "common/big_endian.h"
#include "common/strings.h"

IDvPacketBuffer::~IDvPacketBuffer() {
    std::free(data);
}

// Growing replaces the block, so a pointer into `data` does not outlive the next call that puts
// something.
BYTE* IDvPacketBuffer::Reserve(int32_t size) {
    if (capacity >= size) return data;
    if (size > INT32_MAX - (kGrowthStep - 1)) return nullptr;
    // Rounds up to a multiple of the step; with a step of 100, a size of 101 would give 200. The
    // test above keeps the sum from overflowing.
    const int32_t grown = (size + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    auto* block = static_cast<BYTE*>(std::malloc(size_t(grown)));
    if (!block) return nullptr;
    if (length > 0) std::memcpy(block, data, size_t(length));
    // Messages built here may hold secrets (passwords, key blobs): the old block is cleared.
    if (data) explicit_bzero(data, size_t(capacity));
    std::free(data);
    data = block;
    capacity = grown;
    return data;
}

int IDvPacketBuffer::PutByte(uint32_t value) {
    // The limit is tested before the addition, which would overflow at INT32_MAX. A failed put
    // leaves the message as it was.
    if (length == INT32_MAX || !Reserve(length + 1)) return 0;
    data[length++] = BYTE(value);
    return 1;
}

int IDvPacketBuffer::PutUint32(uint32_t value) {
    if (length > INT32_MAX - 4 || !Reserve(length + 4)) return 0;
    StoreUint32(data + length, value);
    length += 4;
    return 1;
}

int IDvPacketBuffer::PutBytes(const void* bytes, int32_t n) {
    if (n < 0 || n > INT32_MAX - length) return 0;
    if (n == 0) return 1;
    if (!bytes || !Reserve(length + n)) return 0;
    std::memcpy(data + length, bytes, size_t(n));
    length += n;
    return 1;
}

void IDvPacketBuffer::PatchUint32(int32_t offset, uint32_t value) {
    // The whole field must lie in bytes already put: with length 10, the last valid offset is 6.
    // Any other offset is ignored, and the message never grows here.
    if (offset < 0 || length < 4 || offset > length - 4) return;
    StoreUint32(data + offset, value);
}
