#include "terminal/screen/byte_vector.h"

#include <cstdlib>
#include <cstring>

namespace {

// The largest capacity that is still a multiple of 8.
constexpr int32_t kMaxCapacity = INT32_MAX & ~7;

}  // namespace

IDvByteVector::~IDvByteVector() {
    std::free(data);
}

void IDvByteVector::Clear() {
    std::free(data);
    data = nullptr;
    length = 0;
    capacity = 0;
}

int32_t IDvByteVector::PushBack(uint8_t value) {
    if (length == capacity) {
        if (capacity == kMaxCapacity) return -1;
        // The next multiple of 8 above the needed size, or double the capacity once that is
        // more, so that a long run of pushes copies the bytes a bounded number of times.
        int32_t grown = (length + 1 + 8) & ~7;
        if (capacity <= kMaxCapacity / 2 && grown < capacity * 2) grown = capacity * 2;
        if (grown > kMaxCapacity) grown = kMaxCapacity;
        void* bigger = std::realloc(data, size_t(grown));
        if (!bigger) return -1;
        data = static_cast<uint8_t*>(bigger);
        capacity = grown;
    }
    data[length++] = value;
    return length;
}

int32_t IDvByteVector::Find(uint8_t value, bool remove) {
    if (length <= 0) return -1;
    const void* found = std::memchr(data, value, size_t(length));
    if (!found) return -1;
    int32_t index = int32_t(static_cast<const uint8_t*>(found) - data);
    if (remove) {
        std::memmove(data + index, data + index + 1, size_t(length - index - 1));
        --length;
    }
    return index;
}
