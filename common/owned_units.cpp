// Exactly sized, NUL-terminated unit storage of the two owned string types.
#include "common/owned_units.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// Counts in 64 bits and gives up at INT32_MAX + 1, so Assign can tell a text that is too long from
// one that fits.
template <typename Unit>
int64_t UnitLength(const Unit* text) {
    int64_t n = 0;
    while (text[n] && n <= INT32_MAX) ++n;
    return n;
}

// Shared by all strings of a unit type that have no buffer, so the pointer from Text must not be
// written through or freed.
template <typename Unit>
const Unit kEmptyText[1] = {0};

}  // namespace

// The source is left without a buffer and with length 0, which is a valid empty string that can be
// used again.
template <typename Unit>
IDvOwnedUnits<Unit>::IDvOwnedUnits(IDvOwnedUnits&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      length(std::exchange(other.length, 0)),
      capacity(std::exchange(other.capacity, 0)) {}

template <typename Unit>
IDvOwnedUnits<Unit>& IDvOwnedUnits<Unit>::operator=(IDvOwnedUnits&& other) noexcept {
    // Without this test, a self-move would free the buffer and lose the content.
    if (this != &other) {
        std::free(data);
        data = std::exchange(other.data, nullptr);
        length = std::exchange(other.length, 0);
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

template <typename Unit>
IDvOwnedUnits<Unit>::~IDvOwnedUnits() {
    std::free(data);
}

template <typename Unit>
const Unit* IDvOwnedUnits<Unit>::Text() const {
    return data ? data : kEmptyText<Unit>;
}

template <typename Unit>
bool IDvOwnedUnits<Unit>::Grow(int32_t n) {
    // Refusing n below length keeps content from being cut and also rejects negative sizes.
    if (n < length || n == INT32_MAX) return false;
    Unit* grown = static_cast<Unit*>(std::malloc((size_t(n) + 1) * sizeof(Unit)));
    if (!grown) return false;
    // Only `length` units move. Anything written through GetBuffer is lost here unless SetLength
    // has counted it first.
    if (length > 0) std::memcpy(grown, data, size_t(length) * sizeof(Unit));
    grown[length] = 0;
    std::free(data);
    data = grown;
    capacity = n;
    return true;
}

template <typename Unit>
Unit* IDvOwnedUnits<Unit>::GetBuffer(int32_t n) {
    if (capacity < n && !Grow(n)) return nullptr;
    // A request for 0 units on a string without a buffer still gets a writable one, with a
    // capacity of 1.
    if (!data && !Grow(capacity > 0 ? capacity : 1)) return nullptr;
    return data;
}

template <typename Unit>
int32_t IDvOwnedUnits<Unit>::SetLength(int32_t n) {
    if (n < 0) {
        if (!data) return length = 0;
        // The count stops at capacity even when the caller wrote no NUL; the extra unit behind the
        // capacity then takes it.
        int32_t counted = 0;
        while (counted < capacity && data[counted]) ++counted;
        length = counted;
        data[length] = 0;
        return length;
    }
    if (capacity < n && !Grow(n)) return length;
    length = n;
    // There is no buffer when n is 0 on a string that never had one.
    if (data) data[length] = 0;
    return length;
}

template <typename Unit>
void IDvOwnedUnits<Unit>::Append(const Unit* text, int32_t n) {
    // The bound keeps length + n at INT32_MAX - 1 or less, the largest size Grow accepts, and is
    // written so that the test itself cannot overflow.
    if (!text || n < 1 || n > INT32_MAX - 1 - length) return;
    // The text may lie in this string's own buffer, which growing frees.
    const bool own =
        data && !std::less<const Unit*>()(text, data) && std::less<const Unit*>()(text, data + capacity + 1);
    // The position is kept as an offset because Grow replaces the block; the pointer is rebuilt
    // from it afterwards.
    const ptrdiff_t offset = own ? text - data : 0;
    if (capacity < length + n && !Grow(length + n)) return;
    if (own) text = data + offset;
    // Source and target can overlap: assigning 3 units from offset 2 of "abcdef" moves "cde" to
    // the front of the same buffer.
    std::memmove(data + length, text, size_t(n) * sizeof(Unit));
    length += n;
    data[length] = 0;
}

template <typename Unit>
void IDvOwnedUnits<Unit>::Assign(const Unit* text, int32_t n) {
    if (text && n < 0) {
        const int64_t counted = UnitLength(text);
        n = counted > INT32_MAX ? 0 : int32_t(counted);
    }
    length = 0;
    // The text may be a part of this string itself: it is moved before the NUL goes in.
    if (text && n >= 1) Append(text, n);
    // An empty or null text never reaches Append, so its NUL is written here.
    if (length == 0 && data) data[0] = 0;
}

template <typename Unit>
const Unit* IDvOwnedUnits<Unit>::Reset(const Unit* text) {
    // The buffer is freed before the copy, so `text` must not point into this string; Assign
    // accepts such a text.
    std::free(data);
    data = nullptr;
    length = 0;
    capacity = 0;
    if (text) Assign(text, -1);
    return Text();
}

// The member bodies exist only in this file, so another unit type needs a line here and a matching
// extern declaration in the header.
template struct IDvOwnedUnits<WCHAR>;
template struct IDvOwnedUnits<char>;
