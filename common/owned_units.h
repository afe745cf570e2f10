// Storage shared by the two owned string types: an exactly sized heap array of units that
// always holds a NUL after the content.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Unit is WCHAR (IDvWideString) or char (IDvByteString).
//
// Invariants: 0 <= length <= capacity; when data is not null it holds capacity + 1 units and
// data[length] is NUL after every operation except GetBuffer. No operation keeps spare room:
// the buffer grows to exactly the size asked for. Allocation failures leave the string as it
// was (Grow and GetBuffer then report false or null), and so does a size that would not fit
// 32-bit arithmetic.
template <typename Unit>
struct IDvOwnedUnits {
    Unit* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;

    IDvOwnedUnits() = default;
    IDvOwnedUnits(const IDvOwnedUnits&) = delete;
    IDvOwnedUnits& operator=(const IDvOwnedUnits&) = delete;
    IDvOwnedUnits(IDvOwnedUnits&& other) noexcept;
    IDvOwnedUnits& operator=(IDvOwnedUnits&& other) noexcept;
    ~IDvOwnedUnits();

    // The content, or a static empty text when there is no buffer; never null.
    const Unit* Text() const;

    // Sets capacity to exactly n (n >= length), keeping the content and its NUL.
    bool Grow(int32_t n);
    // A buffer of at least n units for the caller to write into; SetLength must follow.
    Unit* GetBuffer(int32_t n);
    // n < 0: recounts up to the first NUL (within the buffer). Otherwise sets the length to n,
    // growing exactly when needed, and writes the NUL. Returns the new length.
    int32_t SetLength(int32_t n);
    // Appends n units (nothing when text is null or n < 1).
    void Append(const Unit* text, int32_t n);
    // Empties the string (the buffer stays), then appends n units (n < 0: up to the NUL).
    void Assign(const Unit* text, int32_t n);
    // Frees the buffer, then appends a copy of the NUL-terminated text (null: stays empty
    // without a buffer). Returns the text.
    const Unit* Reset(const Unit* text);
};

extern template struct IDvOwnedUnits<WCHAR>;
extern template struct IDvOwnedUnits<char>;
