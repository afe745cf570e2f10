// A growable byte array: the escape interpreter's parameter bytes, Telnet option data.
#pragma once

#include <cstdint>

struct IDvByteVector {
    IDvByteVector() = default;
    ~IDvByteVector();
    IDvByteVector(const IDvByteVector&) = delete;
    IDvByteVector& operator=(const IDvByteVector&) = delete;

    // Frees the bytes; length and capacity become 0.
    void Clear();
    // Appends one byte and returns the new length, or -1 when memory runs out (nothing changes).
    int32_t PushBack(uint8_t value);
    // Index of the first occurrence of value, or -1. With remove, that byte is taken out and the
    // bytes after it move down.
    int32_t Find(uint8_t value, bool remove);

    uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;  // a multiple of 8
};
