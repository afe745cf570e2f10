// AES on the CryptoAPI provider of the AES engine slot, in CBC and counter mode (RFC 4344 §4).
#pragma once

#include "ssh/crypto/cipher_descriptor.h"

// Sets the callbacks of an AES descriptor whose sizes are filled (context size 0: the key
// holder lives in the context's appData).
void FillCryptoApiAesCallbacks(IDvSshCipherDescriptor& descriptor, bool counterMode);

bool UsesCryptoApiAesCbc(const IDvSshCipherDescriptor& descriptor);
bool UsesCryptoApiAesCtr(const IDvSshCipherDescriptor& descriptor);

// The counter as one 128-bit big-endian number, plus one (wrapping to zero).
void IncrementCounter(uint8_t counter[16]);
