// OpenSSL as the engine uses it: the default provider loaded once, the legacy one (Blowfish,
// CAST-128, RC4 and single DES live there) at the first use of one of those, and each cipher
// fetched once.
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
