// What the two host-key types share: building a public key from named numbers, reading them
// back, and checking a signature over a digest of the data.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "common/strings.h"
#include "ssh/crypto/ssh_bignum.h"

struct HostKeyNumber {
    const char* parameter;  // OpenSSL's parameter name ("n", "e", "p", "q", "g", "pub")
    const BIGNUM* value;
};

// A public key of the OpenSSL key type ("RSA", "DSA"); null when the numbers make none.
EVP_PKEY* BuildPublicKey(const char* keyType, std::span<const HostKeyNumber> numbers);
// The same with the private numbers as well (OpenSSL's keypair selection): the user's keys.
EVP_PKEY* BuildKeyPair(const char* keyType, std::span<const HostKeyNumber> numbers);
// Writes string type, then the key's numbers as mpints in the given parameter order.
bool WriteKeyBlob(const EVP_PKEY* key, std::string_view typeName, std::span<const char* const> parameters,
                  IDvPacketBuffer& out);
// Verifies an encoded signature over the digest of the data with the algorithm; rsaPadding for
// RSA keys only.
bool VerifyDigestSignature(EVP_PKEY* key, bool rsaPadding, const EVP_MD* algorithm, const uint8_t* signature,
                           size_t signatureLength, const uint8_t* data, size_t length);
// A number of at most kMaxHostKeyModulusBits, not negative, not zero.
Bignum ReadKeyNumber(std::span<const uint8_t> mpint);
