// SSH2 cipher objects (RFC 4253 §6.3, RFC 4344 for the counter modes): one per direction,
// made by name when the key exchange has chosen it and keyed by its key derivation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ssh/crypto/cipher_descriptor.h"

class IDvSshCipher {
  public:
    IDvSshCipher(const char* name, const IDvSshCipherDescriptor& descriptor)
        : name_(name), descriptor_(descriptor) {}
    IDvSshCipher(const IDvSshCipher&) = delete;
    IDvSshCipher& operator=(const IDvSshCipher&) = delete;
    ~IDvSshCipher() { CipherContextCleanup(context_); }

    const char* Name() const { return name_; }
    const IDvSshCipherDescriptor& Descriptor() const { return descriptor_; }
    int32_t BlockSize() const { return descriptor_.blockSize; }
    int32_t KeyLength() const { return descriptor_.keyLength; }
    int32_t IvLength() const { return descriptor_.ivLength; }

    // Keys the context for one direction (key KeyLength() bytes, IV IvLength() bytes).
    bool Init(const uint8_t* key, const uint8_t* iv, bool encrypt) {
        return CipherContextInit(context_, descriptor_, key, iv, encrypt);
    }
    // Whole blocks (any length for arcfour); out may equal in. False when the cipher fails,
    // and the packet must then not be sent or read.
    bool Crypt(uint8_t* out, const uint8_t* in, size_t length) {
        return CipherContextUpdate(context_, out, in, length);
    }
    IDvSshCipherContext& Context() { return context_; }

  private:
    const char* name_;
    const IDvSshCipherDescriptor descriptor_;
    IDvSshCipherContext context_;
};

// The cipher of that name (ASCII case ignored), or null for an unknown name or one whose
// algorithm OpenSSL does not offer. AES ciphers run on the AES engine slot's provider when it
// imports a key of their length, else on the built-in code.
std::unique_ptr<IDvSshCipher> CreateCipher(const char* name);

// One direction of an SSH1 cipher by its number: 2 "des" (DES-CBC, 8-byte key) or 6
// "blowfish" (32-byte key, words byte-reversed); null for another number. SSH1 "3des" is
// three chained CBC passes of its own.
std::unique_ptr<IDvSshCipher> CreateSsh1Cipher(int number);
