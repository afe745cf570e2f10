// SSH2 key exchange (RFC 4253 §7 and §8, RFC 4419 for the group exchange): the state of one
// exchange, the Diffie-Hellman methods, the method negotiation and the key derivation.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <span>

#include "common/strings.h"
#include "ssh/crypto/ssh_cipher.h"
#include "ssh/crypto/ssh_compression.h"
#include "ssh/crypto/ssh_host_key.h"
#include "ssh/crypto/ssh_mac.h"

class IDvSsh2Session;

// The longest exchange hash H of any method (SHA-256), and so of the session identifier.
constexpr int32_t kMaxExchangeHashBytes = 32;

// What one exchange chose and keyed, until NEWKEYS installs it.
struct IDvSsh2KeyExchangeState {
    std::unique_ptr<IDvSshHostKeyMethod> hostKey;
    uint8_t sessionId[kMaxExchangeHashBytes] = {};
    int32_t sessionIdLength = 0;  // the first exchange's hash length; 0 on re-keying
    std::unique_ptr<IDvSshCipher> outCipher;
    std::unique_ptr<IDvSshMac> outMac;
    std::unique_ptr<IDvSshCompression> compressor;
    IDvPacketBuffer clientKexInit;  // payloads as sent and received, for the hash
    std::unique_ptr<IDvSshCipher> inCipher;
    std::unique_ptr<IDvSshMac> inMac;
    std::unique_ptr<IDvSshCompression> decompressor;
    IDvPacketBuffer serverKexInit;
    bool clientKexInitSent = false;
    int32_t secretExponentBits = 0;  // of the client's Diffie-Hellman exponent x
};

class IDvSshKexMethod {
  public:
    IDvSshKexMethod() = default;
    IDvSshKexMethod(const IDvSshKexMethod&) = delete;
    IDvSshKexMethod& operator=(const IDvSshKexMethod&) = delete;
    virtual ~IDvSshKexMethod() = default;
    virtual bool Exchange(IDvSsh2Session& session, IDvSsh2KeyExchangeState& state) = 0;
    virtual const char* Name() const = 0;
};

// A Diffie-Hellman method: its name and the hash of its exchange hash and key derivation.
class IDvSshKexDh : public IDvSshKexMethod {
  public:
    IDvSshKexDh(const char* name, const EVP_MD* hash) : name_(name), hash_(hash) {}
    const char* Name() const override { return name_; }
    const EVP_MD* Hash() const { return hash_; }

  private:
    const char* name_;
    const EVP_MD* hash_;
};

class IDvSshKexDhGroup1 final : public IDvSshKexDh {
  public:
    IDvSshKexDhGroup1() : IDvSshKexDh("diffie-hellman-group1-sha1", EVP_sha1()) {}
    bool Exchange(IDvSsh2Session& session, IDvSsh2KeyExchangeState& state) override;
};

// "diffie-hellman-group14-sha1" (RFC 4253 §8.2) and "diffie-hellman-group14-sha256" (RFC 8268 §3).
class IDvSshKexDhGroup14 final : public IDvSshKexDh {
  public:
    explicit IDvSshKexDhGroup14(bool sha256 = false)
        : IDvSshKexDh(sha256 ? "diffie-hellman-group14-sha256" : "diffie-hellman-group14-sha1",
                      sha256 ? EVP_sha256() : EVP_sha1()) {}
    bool Exchange(IDvSsh2Session& session, IDvSsh2KeyExchangeState& state) override;
};

// "diffie-hellman-group-exchange-sha1" and "-sha256" (RFC 4419 §4).
class IDvSshKexDhGroupExchange final : public IDvSshKexDh {
  public:
    explicit IDvSshKexDhGroupExchange(bool sha256 = false)
        : IDvSshKexDh(sha256 ? "diffie-hellman-group-exchange-sha256" : "diffie-hellman-group-exchange-sha1",
                      sha256 ? EVP_sha256() : EVP_sha1()) {}
    bool Exchange(IDvSsh2Session& session, IDvSsh2KeyExchangeState& state) override;
};

// The group sizes the client asks for (RFC 4419 §3), hashed as sent.
constexpr uint32_t kGexMinBits = 1024;
constexpr uint32_t kGexPreferredBits = 1536;
constexpr uint32_t kGexMaxBits = 2048;
// The client's secret exponent has at least this many bits: a discrete-log attack on the shared
// secret costs about half the exponent's bits, so this keeps 128 bits of strength.
constexpr int kMinSecretExponentBits = 256;

// The method of that name (ASCII case ignored), or null.
std::unique_ptr<IDvSshKexMethod> CreateKexMethod(std::span<const uint8_t> name);

// The client's first name (in its slot order; 255 and unknown indexes skipped) that the server's
// comma list holds, compared whole and without regard to ASCII case; null when none.
using MethodNameOfIndex = const char* (*)(int index);
const char* ChooseMethod(const uint8_t* slots, int slotCount, MethodNameOfIndex nameOf,
                         std::span<const uint8_t> serverList);

// The comma list of the slots' names (stopping at the first 255) into out, then the trailer
// name when given and the list is not empty; false when it cannot grow.
bool AppendNameList(IDvPacketBuffer& out, const uint8_t* slots, int slotCount, MethodNameOfIndex nameOf,
                    const char* trailer = nullptr);

// The text of a negotiation that found no common method of the kind: "No common <kind> method.
// The server offers: a, b, ...", the server's names shown with ", " between them (its
// extension markers left out), bytes that are not printable ASCII as '?', cut at
// kMaxOfferTextBytes.
void FormatNoCommonMethod(IDvByteString& out, const char* kind, std::span<const uint8_t> serverList);

// Runs one Diffie-Hellman exchange over the group: e, the reply, the hash H (with the method's
// hash), the signature, and the keys of the state. extra: the group-exchange bytes hashed
// between K_S and e.
bool RunDhExchange(const IDvSshKexDh& method, IDvSsh2Session& session, IDvSsh2KeyExchangeState& state,
                   const BIGNUM* g, const BIGNUM* p, uint8_t initType, uint8_t replyType,
                   std::span<const uint8_t> extra);

// The size of the client's secret exponent for the state's ciphers over group p: twice the bits
// of the longer cipher key, at least kMinSecretExponentBits, below the size of p.
int SecretExponentBits(const IDvSsh2KeyExchangeState& state, const BIGNUM* p);

// True when 1 < f < p - 1 (RFC 4253 §8 asks for [1, p-1]; 1 and p - 1 give a key of one bit).
bool IsValidDhPublicValue(const BIGNUM* f, const BIGNUM* p);

// count bytes of key material for the letter (RFC 4253 §7.2) into out, hashed with the
// exchange's hash algorithm.
bool DeriveKeyBytes(const EVP_MD* algorithm, uint8_t* out, int32_t count, std::span<const uint8_t> mpintK,
                    std::span<const uint8_t> hash, std::span<const uint8_t> sessionId, char letter);
bool DeriveCipherKeys(const EVP_MD* algorithm, IDvSsh2KeyExchangeState& state, std::span<const uint8_t> mpintK,
                      std::span<const uint8_t> hash, std::span<const uint8_t> sessionId);
bool DeriveMacKeys(const EVP_MD* algorithm, IDvSsh2KeyExchangeState& state, std::span<const uint8_t> mpintK,
                   std::span<const uint8_t> hash, std::span<const uint8_t> sessionId);
