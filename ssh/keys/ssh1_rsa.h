// The RSA pieces of the SSH-1 code over OpenSSL keys: public keys from their numbers, the
// PKCS #1 v1.5 encryption of the session key and decryption of a login challenge, and SSH-1
// numbers (uint16 bit count, then the big-endian bytes) written into buffers.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <span>
#include <vector>

#include "common/strings.h"

// A public key from the modulus and exponent bytes (big-endian, unsigned); null when they make
// none (empty, zero, an even modulus, over the modulus limit). The caller owns the key.
EVP_PKEY* RsaPublicKeyFromParts(std::span<const uint8_t> n, std::span<const uint8_t> e);
// PKCS #1 v1.5 encryption (block type 2) of the bytes; out is as long as the modulus. False
// when the key is missing or the bytes do not fit.
bool RsaPublicEncrypt(const uint8_t* bytes, size_t count, EVP_PKEY* key, std::vector<uint8_t>& out);
// PKCS #1 v1.5 decryption with a private key; false when it fails. out may hold a secret: the
// caller wipes it.
bool RsaPrivateDecrypt(std::span<const uint8_t> cipher, EVP_PKEY* key, std::vector<uint8_t>& out);
// The key's numbers of the OpenSSL parameter names, in order, as SSH-1 numbers written into out
// from offset on (growing it as needed). Returns the bytes written after offset, -1 when a
// number is missing or the buffer cannot grow.
int32_t PutSsh1MpInts(const EVP_PKEY* key, IDvByteBuffer& out, const char* const* parameters, int count,
                      int32_t offset);
// One SSH-1 number appended to a message; false when the buffer cannot grow or the number has
// more than 65535 bits.
bool PutSsh1Number(IDvPacketBuffer& out, const BIGNUM* number);
