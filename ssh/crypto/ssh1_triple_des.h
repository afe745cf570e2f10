// The SSH-1 triple-DES transform: three DES-CBC passes, each with its own IV that starts at
// zero and runs on over the whole stream ("inner CBC"), unlike the outer-CBC DES-EDE3 of SSH2.
// Encryption is DES-CBC encrypt with K1, decrypt with K2, encrypt with K3; decryption runs
// K3 decrypt, K2 encrypt, K1 decrypt. Used for SSH1 private key files and the "3des" cipher.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class Ssh1TripleDes {
  public:
    static constexpr size_t kBlockBytes = 8;

    Ssh1TripleDes() = default;
    Ssh1TripleDes(const Ssh1TripleDes&) = delete;
    Ssh1TripleDes& operator=(const Ssh1TripleDes&) = delete;

    // Keys the three passes from 24 bytes (K1, K2, K3) or 16 bytes (K3 = K1), with fresh IVs.
    // False when keyLength is neither or OpenSSL refuses.
    bool Init(const uint8_t* key, size_t keyLength, bool encrypt);
    // Transforms length bytes in place (a multiple of 8); false on failure.
    bool Process(uint8_t* data, size_t length);

  private:
    struct ContextDeleter {
        void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> passes_[3];
};
