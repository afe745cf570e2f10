// Digests the HMACs run on: OpenSSL's SHA-1, MD5 and RIPEMD-160, and SHA-1 on the CryptoAPI
// provider of the SHA-1 engine slot.
#pragma once

#include <cstddef>
#include <cstdint>

struct IDvSshDigestDescriptor {
    int32_t type;  // OpenSSL's nid
    int32_t digestSize;
    int32_t blockSize;
    int32_t contextSize;  // at most kMaxDigestContextBytes
    // Each returns 1 on success, 0 otherwise. context is contextSize bytes, suitably aligned.
    int (*init)(void* context);
    int (*update)(void* context, const void* data, size_t length);
    int (*final)(uint8_t* digest, void* context);
    // The context is plain bytes that may be copied (a keyed state can then be reused); false
    // for a context that holds a handle.
    bool copyable;
};

constexpr size_t kMaxDigestContextBytes = 128;
constexpr size_t kMaxDigestBytes = 20;
constexpr size_t kMaxDigestBlockBytes = 64;

const IDvSshDigestDescriptor& OpenSslSha1Digest();
const IDvSshDigestDescriptor& OpenSslMd5Digest();
const IDvSshDigestDescriptor& OpenSslRipemd160Digest();

// SHA-1 on the slot 2 provider: init creates the hash (CALG_SHA1), final reads HP_HASHVAL and
// destroys it.
extern const IDvSshDigestDescriptor g_cryptoApiSha1;
