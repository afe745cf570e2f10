// Base64 (RFC 4648 §4) of key blobs and armoured key files: one-shot encoding, and decoding in
// place that can go on line by line through an armoured body.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Where a decoding stopped: how many characters of the current group of four were seen and
// the bits they left over.
struct Base64DecodeState {
    uint8_t phase = 0;
    uint8_t carry = 0;
};

// Writes the text of count bytes with "=" padding and a NUL after it. Returns its length, or
// -1 (nothing written) when the text and its NUL do not fit in size bytes.
int32_t EncodeBase64(char* out, int32_t size, const BYTE* bytes, int32_t count);

// Decodes the characters in buffer[0, count) and writes the bytes from buffer[0] on (the
// output never overtakes the input). Stops at the first byte below '+' or above 'z'; other
// bytes of that range that are not base64 characters ('=' among them) are skipped. Returns
// the bytes written.
int32_t DecodeBase64InPlace(BYTE* buffer, int32_t count, Base64DecodeState& state);
