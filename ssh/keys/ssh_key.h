// A user's private key as an object that signs (RFC 4253 §6.6 "ssh-rsa" and "ssh-dss"), with
// one class per algorithm. Keys come from key files (DER numbers or the commercial SSH2 blob)
// or from the login agent's blob, and are saved back to that blob for the agent. Created with
// new and deleted through the virtual destructor by their one holder.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <span>

#include "common/strings.h"
#include "platform/types.h"
#include "ssh/crypto/host_key_support.h"
#include "ssh/crypto/ssh_reader.h"

// Big numbers that may hold private key material: wiped when freed.
struct SecretBignumDeleter {
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using SecretBignum = std::unique_ptr<BIGNUM, SecretBignumDeleter>;

// The eight RSA numbers in the DER order (RFC 8017 A.1.2).
enum RsaNumber { kRsaN, kRsaE, kRsaD, kRsaP, kRsaQ, kRsaDmp1, kRsaDmq1, kRsaIqmp, kRsaNumberCount };

class IDvSshKey {
  public:
    static constexpr int kTypeRsa = 1;
    static constexpr int kTypeDsa = 2;

    IDvSshKey();
    IDvSshKey(const IDvSshKey&) = delete;
    IDvSshKey& operator=(const IDvSshKey&) = delete;
    virtual ~IDvSshKey();

    virtual int GetType() const = 0;
    // The key's numbers as consecutive DER elements (after the SEQUENCE and its version 0);
    // RSA: n, e, d, p, q, dmp1, dmq1, iqmp; DSA: p, q, g, y, x.
    virtual bool LoadDer(const BYTE* bytes, int32_t length) = 0;
    // The decrypted key data of a commercial SSH2 private-key file.
    virtual bool LoadSshComBlob(const BYTE* bytes, int32_t length) = 0;
    // Signs the digest fed since RestartDigest. RSA: PKCS #1 v1.5 over the digest chosen there,
    // as long as the modulus; DSA: SHA-1 only, 20-byte r then 20-byte s. The bytes stay valid until the next Sign or the
    // key's end; null without a key or when signing fails.
    virtual const BYTE* Sign(int32_t* length) = 0;
    // The login agent's blob (kind byte removed): RSA n, e, d, iqmp, p, q; DSA p, q, g, y, x;
    // each uint32 length and big-endian bytes.
    virtual bool LoadAgentBlob(const BYTE* bytes, int32_t length) = 0;
    // Writes kind byte and numbers into out (from its start); returns the length, 0 on failure.
    // The buffer then holds the private key: the caller clears it (ClearByteBuffer).
    virtual int32_t SaveAgentBlob(IDvByteBuffer& out) const = 0;
    // The SSH2 public key blob (RFC 4253 §6.6) in out, replacing its content.
    virtual bool GetPublicKeyBlob(IDvPacketBuffer& out) const = 0;

    // SHA-1 unless another digest is given: RSA keys also sign SHA-256 and SHA-512 digests
    // ("rsa-sha2-256" and "rsa-sha2-512", RFC 8332).
    bool RestartDigest(const EVP_MD* digest = EVP_sha1());
    bool UpdateDigest(const void* data, size_t length);

    bool HasKey() const { return key_ != nullptr; }
    const EVP_PKEY* Key() const { return key_; }

  protected:
    // Takes ownership; frees the key held before.
    void ReplaceKey(EVP_PKEY* key);
    // Builds a key pair of the type from its numbers and keeps it, after a check that its halves
    // belong together: numbers that do not make one key (a wrong passphrase that happened to parse, a
    // damaged file) are refused here rather than at the server.
    bool AdoptKeyPair(const char* keyType, std::span<const HostKeyNumber> numbers);
    // Finishes the digest into digest (room for EVP_MAX_MD_SIZE bytes) and its length; returns
    // the digest's algorithm, null on failure.
    const EVP_MD* FinishDigest(BYTE* digest, unsigned int* length);
    // A signature buffer of at least size bytes, kept for the key's life.
    BYTE* SignatureBuffer(int32_t size);
    // Writes the kind byte and each number as uint32 length and bytes without leading zeros.
    static int32_t WriteAgentBlob(int kind, const BIGNUM* const* numbers, int count, IDvByteBuffer& out);

    EVP_PKEY* key_ = nullptr;

  private:
    BYTE* signature_ = nullptr;
    int32_t signatureSize_ = 0;
    EVP_MD_CTX* digest_ = nullptr;
};

class IDvSshKeyRsa final : public IDvSshKey {
  public:
    int GetType() const override { return kTypeRsa; }
    bool LoadDer(const BYTE* bytes, int32_t length) override;
    bool LoadSshComBlob(const BYTE* bytes, int32_t length) override;
    const BYTE* Sign(int32_t* length) override;
    bool LoadAgentBlob(const BYTE* bytes, int32_t length) override;
    int32_t SaveAgentBlob(IDvByteBuffer& out) const override;
    bool GetPublicKeyBlob(IDvPacketBuffer& out) const override;

  private:
    // n, e, d, p, q, iqmp given; dmp1 and dmq1 computed when null.
    bool Build(SecretBignum numbers[kRsaNumberCount]);
};

class IDvSshKeyDsa final : public IDvSshKey {
  public:
    int GetType() const override { return kTypeDsa; }
    bool LoadDer(const BYTE* bytes, int32_t length) override;
    bool LoadSshComBlob(const BYTE* bytes, int32_t length) override;
    const BYTE* Sign(int32_t* length) override;
    bool LoadAgentBlob(const BYTE* bytes, int32_t length) override;
    int32_t SaveAgentBlob(IDvByteBuffer& out) const override;
    bool GetPublicKeyBlob(IDvPacketBuffer& out) const override;

  private:
    // p, q, g, y, x.
    bool Build(SecretBignum numbers[5]);
};

// A key pair of the type from its numbers, after OpenSSL's pairwise check: numbers that do not
// make one key (a wrong passphrase that happened to parse, a damaged file) are refused here
// rather than at the server. Null then; the caller owns the key.
EVP_PKEY* BuildCheckedKeyPair(const char* keyType, std::span<const HostKeyNumber> numbers);
// An RSA key pair from the numbers (n, e, d, p, q and iqmp present, not zero); dmp1 and dmq1
// are computed when null. Null when they make no key.
EVP_PKEY* RsaPrivateKeyFromNumbers(SecretBignum numbers[kRsaNumberCount]);

// Readers of key numbers shared by the two classes; each fills count numbers or fails.
// Consecutive DER elements (X.690 §8.1): identifier, short or long length (at most 4 bytes),
// the value as an unsigned big-endian number whatever its tag.
bool ReadDerNumbers(const BYTE* bytes, int32_t length, SecretBignum* numbers, int count);
// The commercial blob's numbers: uint32 bit count, then (bits + 7) / 8 bytes.
bool ReadSshComNumber(SshReader& reader, SecretBignum& number);
// The agent blob's numbers: uint32 length and bytes.
bool ReadAgentNumbers(const BYTE* bytes, int32_t length, SecretBignum* numbers, int count);
