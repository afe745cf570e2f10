// SSH2 MAC objects (RFC 4253 §6.4): HMAC (RFC 2104) over the 4-byte sequence number and the
// packet, one object per direction. The key is set once per key exchange, which also keys the
// HMAC states; each packet then costs no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ssh/crypto/digest_descriptor.h"

class IDvSshMac {
  public:
    IDvSshMac(const char* name, const IDvSshDigestDescriptor& digest, int32_t keyLength, int32_t macLength,
              bool cryptoApiCapable);
    IDvSshMac(const IDvSshMac&) = delete;
    IDvSshMac& operator=(const IDvSshMac&) = delete;
    ~IDvSshMac();

    const char* Name() const { return name_; }
    int32_t KeyLength() const { return keyLength_; }
    int32_t MacLength() const { return macLength_; }
    // The key of KeyLength() bytes from the key derivation. SHA-1 MACs then run on the SHA-1
    // engine slot's provider when it holds one.
    bool SetKey(const uint8_t* key, int32_t length);
    // MacLength() bytes of HMAC(key, uint32 sequence || data) to out. False without a key or
    // when the digest fails.
    bool Compute(uint8_t* out, uint32_t sequence, const uint8_t* data, size_t length);
    bool UsesCryptoApi() const { return digest_ == &g_cryptoApiSha1; }

  private:
    bool Keyed(void* state, const uint8_t* pad);
    bool Hash(const uint8_t* pad, void* keyedState, const uint8_t* first, size_t firstLength,
              const uint8_t* second, size_t secondLength, uint8_t* digest);

    const char* name_;
    const IDvSshDigestDescriptor& builtinDigest_;
    const IDvSshDigestDescriptor* digest_ = nullptr;  // null until keyed
    const int32_t keyLength_;
    const int32_t macLength_;
    const bool cryptoApiCapable_;
    uint8_t innerPad_[kMaxDigestBlockBytes] = {};
    uint8_t outerPad_[kMaxDigestBlockBytes] = {};
    // Copyable digests: the states after the key pads, and the working state.
    alignas(16) uint8_t inner_[kMaxDigestContextBytes] = {};
    alignas(16) uint8_t outer_[kMaxDigestContextBytes] = {};
    alignas(16) uint8_t work_[kMaxDigestContextBytes] = {};
};

// The MAC of that name (ASCII case ignored), or null.
std::unique_ptr<IDvSshMac> CreateMac(const char* name);
