// OpenSSL as the engine uses it: the default and legacy providers loaded once (Blowfish,
// CAST-128, RC4 and single DES live in the legacy one), and each cipher fetched once.
#pragma once

#include <openssl/evp.h>

// The algorithms the built-in cipher callbacks run, by OpenSSL name.
enum class OpenSslCipher {
    kAes128Cbc,
    kAes192Cbc,
    kAes256Cbc,
    kAes128Ctr,
    kAes192Ctr,
    kAes256Ctr,
    kDesEde3Cbc,
    kBlowfishCbc,
    kCast5Cbc,
    kRc4,
    kDesCbc,
    kCount
};

// The fetched cipher; null when no loaded provider offers it.
const EVP_CIPHER* FetchOpenSslCipher(OpenSslCipher which);
