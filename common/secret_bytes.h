// Growing byte vectors that may hold secrets (agent requests with private keys, X11 setups with
// a cookie): a vector that grows frees its old block, so the bytes are moved by hand and the old
// block cleared first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends n bytes; when the vector must grow, its old block is cleared before it is freed.
void AppendSecretBytes(std::vector<uint8_t>& bytes, const uint8_t* from, size_t n);
// Clears the bytes held, then empties the vector (its block stays for the next use).
void WipeSecretBytes(std::vector<uint8_t>& bytes);
