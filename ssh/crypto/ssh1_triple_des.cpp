/*
 * Builds the SSH-1 triple-DES transform from three separate single-DES CBC contexts. Init makes
 * one context per pass, in the order the direction needs, and Process sends the buffer through
 * them in turn. The contexts keep their chaining values between calls, so data must be processed
 * in stream order, and a new stream needs a new Init.
 */
#include "ssh/crypto/ssh1_triple_des.h"

#include <openssl/crypto.h>

#include <cstring>

#include "ssh/crypto/openssl_library.h"

namespace {

constexpr size_t kDesKeyBytes = 8;

// One DES-CBC pass: DES-EDE3 with the same key three times is single DES, and needs no legacy
// provider.
EVP_CIPHER_CTX* NewPass(const uint8_t* desKey, bool encrypt) {
    uint8_t key[3 * kDesKeyBytes];
    // With one key in all three places the middle decryption undoes the first encryption, which
    // leaves a single DES step.
    for (size_t i = 0; i < 3; ++i) std::memcpy(key + i * kDesKeyBytes, desKey, kDesKeyBytes);
    const uint8_t iv[Ssh1TripleDes::kBlockBytes] = {};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const EVP_CIPHER* cipher = FetchOpenSslCipher(OpenSslCipher::kDesEde3Cbc);
    // Padding is off because OpenSSL would otherwise hold back the last block when decrypting, and
    // Process would find fewer bytes written than it passed in.
    const bool ok = context && cipher &&
                    EVP_CipherInit_ex2(context, cipher, key, iv, encrypt ? 1 : 0, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context, 0) == 1;
    OPENSSL_cleanse(key, sizeof key);
    if (!ok) {
        EVP_CIPHER_CTX_free(context);
        return nullptr;
    }
    return context;
}

}  // namespace

bool Ssh1TripleDes::Init(const uint8_t* key, size_t keyLength, bool encrypt) {
    // Old passes go first, so after a refused key Process fails instead of running with the
    // previous one.
    for (auto& pass : passes_) pass.reset();
    if (!key || (keyLength != 16 && keyLength != 24)) return false;
    const uint8_t* k1 = key;
    const uint8_t* k2 = key + kDesKeyBytes;
    const uint8_t* k3 = keyLength == 24 ? key + 2 * kDesKeyBytes : key;
    if (encrypt) {
        passes_[0].reset(NewPass(k1, true));
        passes_[1].reset(NewPass(k2, false));
        passes_[2].reset(NewPass(k3, true));
    } else {
        passes_[0].reset(NewPass(k3, false));
        passes_[1].reset(NewPass(k2, true));
        passes_[2].reset(NewPass(k1, false));
    }
    for (auto& pass : passes_)
        if (!pass) return false;
    return true;
}

bool Ssh1TripleDes::Process(uint8_t* data, size_t length) {
    if (length % kBlockBytes != 0 || length > size_t(INT32_MAX)) return false;
    // Each pass covers the whole buffer before the next begins. A failure partway leaves the data
    // partly transformed.
    for (auto& pass : passes_) {
        int written = 0;
        if (!pass || EVP_CipherUpdate(pass.get(), data, &written, data, int(length)) != 1 ||
            size_t(written) != length)
            return false;
    }
    return true;
}
