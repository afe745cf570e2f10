// The SSH-1 session ciphers, keyed from the 32-byte session key with all-zero IVs: "blowfish"
// and "des" are the engine's SSH-1 cipher descriptions, "3des" the inner-CBC triple DES. One
// object per session holds an encrypt and a decrypt context.
#pragma once

#include <cstdint>
#include <memory>

#include "ssh/crypto/ssh1_triple_des.h"
#include "ssh/crypto/ssh_cipher.h"

constexpr int32_t kSsh1SessionKeyBytes = 32;

class IDvSsh1Cipher {
  public:
    IDvSsh1Cipher(const IDvSsh1Cipher&) = delete;
    IDvSsh1Cipher& operator=(const IDvSsh1Cipher&) = delete;

    // The cipher of that number (2 "des", 6 "blowfish", anything else "3des") keyed with the
    // session key; null when OpenSSL refuses.
    static std::unique_ptr<IDvSsh1Cipher> Create(uint8_t number, const uint8_t key[kSsh1SessionKeyBytes]);

    const char* Name() const;
    uint8_t Number() const { return number_; }
    // In place; length a multiple of 8. False on failure.
    bool Encrypt(uint8_t* data, size_t length) { return Process(true, data, length); }
    bool Decrypt(uint8_t* data, size_t length) { return Process(false, data, length); }

  private:
    explicit IDvSsh1Cipher(uint8_t number) : number_(number) {}
    bool Process(bool encrypt, uint8_t* data, size_t length);

    uint8_t number_;
    Ssh1TripleDes tripleDes_[2];                 // [0] encrypt, [1] decrypt
    std::unique_ptr<IDvSshCipher> contexts_[2];  // the same for DES and Blowfish
};
