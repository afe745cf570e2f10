// The engine's cipher interface: a descriptor of a cipher's sizes and callbacks, and the
// context one direction's cipher runs in. The callbacks are either built-in code over OpenSSL
// or CryptoAPI AES (crypto engine); which one is decided once, when a cipher object is made.
#pragma once

#include <cstddef>
#include <cstdint>

struct IDvSshCipherContext;

struct IDvSshCipherDescriptor {
    // Callback results follow OpenSSL's: 1 success, 0 failure (control: -1 for an unknown type).
    using Init = int (*)(IDvSshCipherContext* context, const uint8_t* key, const uint8_t* iv, int encrypt);
    using DoCipher = int (*)(IDvSshCipherContext* context, uint8_t* out, const uint8_t* in, size_t length);
    using Cleanup = int (*)(IDvSshCipherContext* context);
    using Control = int (*)(IDvSshCipherContext* context, int type, int argument, void* pointer);

    int32_t nid = 0;  // OpenSSL's number for the cipher, 0 for none
    int32_t blockSize = 0;
    int32_t keyLength = 0;
    int32_t ivLength = 0;
    uint32_t flags = 0;  // kCipherFlag* below
    Init init = nullptr;
    DoCipher doCipher = nullptr;
    Cleanup cleanup = nullptr;
    int32_t contextSize = 0;  // bytes of cipherData the context gets for the callbacks
    Control control = nullptr;
    const void* appData = nullptr;  // the callbacks' own description of the algorithm
};

// OpenSSL's EVP cipher flags, kept for the descriptors' meaning.
constexpr uint32_t kCipherFlagCbcMode = 0x2;
constexpr uint32_t kCipherFlagVariableLength = 0x8;
constexpr uint32_t kCipherFlagCustomIv = 0x10;
constexpr uint32_t kCipherFlagAlwaysCallInit = 0x20;
constexpr uint32_t kCipherFlagRandomKey = 0x200;

// EVP_CTRL_RAND_KEY: fill the pointer with a random key of the context's key length.
constexpr int kCipherControlRandomKey = 6;

// One direction's running cipher.
struct IDvSshCipherContext {
    const IDvSshCipherDescriptor* cipher = nullptr;
    int encrypt = 0;
    void* cipherData = nullptr;  // contextSize zeroed bytes, owned
    void* appData = nullptr;     // a key holder of the callbacks that keep one
};

// Binds the context to the descriptor on its first call (allocating cipherData), then runs
// init with the key and IV (either may be null to keep what the context has).
bool CipherContextInit(IDvSshCipherContext& context, const IDvSshCipherDescriptor& cipher, const uint8_t* key,
                       const uint8_t* iv, bool encrypt);
// out may equal in (in place).
bool CipherContextUpdate(IDvSshCipherContext& context, uint8_t* out, const uint8_t* in, size_t length);
int CipherContextControl(IDvSshCipherContext& context, int type, int argument, void* pointer);
// Runs the clean-up callback and frees the context's data; the context is unbound after.
void CipherContextCleanup(IDvSshCipherContext& context);
