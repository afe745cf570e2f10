// The DER elements (X.690 §8.1) that key files hold: an identifier (tag in its low five bits,
// tag 31 continued in base-128 bytes), a short or long length of at most four bytes (the
// indefinite form is refused), then the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct DerElement {
    uint32_t tag = 0;
    std::span<const uint8_t> value;
};

// Reads the element at position, which then stands behind it. False when it does not lie
// within the data.
bool ReadDerElement(std::span<const uint8_t> data, size_t& position, DerElement& out);

// The content of the outer SEQUENCE after its version INTEGER 0 (one byte): where a PEM key's
// numbers start. Bytes behind the SEQUENCE (block padding) are not part of it. Empty when
// the prologue is not there.
std::span<const uint8_t> DerKeyNumbers(std::span<const uint8_t> data);
