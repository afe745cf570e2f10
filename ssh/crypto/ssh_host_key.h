// SSH2 host-key objects (RFC 4253 §6.6): they parse the server's public key blob, check the
// exchange-hash signature with it, and give the key back as a blob for the known-hosts check.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

#include "common/strings.h"

class IDvSshHostKeyMethod {
  public:
    IDvSshHostKeyMethod() = default;
    IDvSshHostKeyMethod(const IDvSshHostKeyMethod&) = delete;
    IDvSshHostKeyMethod& operator=(const IDvSshHostKeyMethod&) = delete;
    virtual ~IDvSshHostKeyMethod() { EVP_PKEY_free(key_); }

    virtual const char* Name() const = 0;
    // True only for a signature blob of this key type that verifies over the data with the
    // parsed key.
    virtual bool VerifySignature(const uint8_t* signature, size_t signatureLength, const uint8_t* data,
                                 size_t length) const = 0;
    // The key as a blob (smallest mpints) in out, replacing its content; false without a key.
    virtual bool GetPublicKeyBlob(IDvPacketBuffer& out, const char** typeName) const = 0;
    // Replaces the held key; false (the key then gone) when the blob holds no usable key.
    virtual bool ParsePublicKey(const uint8_t* blob, size_t length) = 0;

    bool HasKey() const { return key_ != nullptr; }

  protected:
    void ReplaceKey(EVP_PKEY* key) {
        EVP_PKEY_free(key_);
        key_ = key;
    }
    EVP_PKEY* key_ = nullptr;
};

// An RSA host key (key blob "ssh-rsa") with PKCS #1 v1.5 signatures: "ssh-rsa" over SHA-1
// (RFC 4253 §6.6), "rsa-sha2-256" and "rsa-sha2-512" over SHA-256 and SHA-512 (RFC 8332 §3).
// Name is the negotiated method; the blob, and so the known-hosts entry, keeps "ssh-rsa".
class IDvSshHostKeyRsa final : public IDvSshHostKeyMethod {
  public:
    static constexpr char kKeyType[] = "ssh-rsa";
    IDvSshHostKeyRsa() : IDvSshHostKeyRsa(kKeyType, EVP_sha1()) {}
    IDvSshHostKeyRsa(const char* signatureName, const EVP_MD* digest)
        : signatureName_(signatureName), digest_(digest) {}
    const char* Name() const override { return signatureName_; }
    bool VerifySignature(const uint8_t* signature, size_t signatureLength, const uint8_t* data,
                         size_t length) const override;
    bool GetPublicKeyBlob(IDvPacketBuffer& out, const char** typeName) const override;
    bool ParsePublicKey(const uint8_t* blob, size_t length) override;

  private:
    const char* signatureName_;
    const EVP_MD* digest_;
};

// "ssh-dss": DSA over SHA-1, signatures as 20-byte r and s (RFC 4253 §6.6).
class IDvSshHostKeyDss final : public IDvSshHostKeyMethod {
  public:
    const char* Name() const override { return "ssh-dss"; }
    bool VerifySignature(const uint8_t* signature, size_t signatureLength, const uint8_t* data,
                         size_t length) const override;
    bool GetPublicKeyBlob(IDvPacketBuffer& out, const char** typeName) const override;
    bool ParsePublicKey(const uint8_t* blob, size_t length) override;
};

// An empty host-key object of the named method (ASCII case ignored), or null.
std::unique_ptr<IDvSshHostKeyMethod> CreateHostKeyMethod(const char* name);
// The key type of a host-key method as the known-hosts files store it ("rsa-sha2-512" and
// "rsa-sha2-256" sign with an "ssh-rsa" key); the name itself for the others.
const char* HostKeyTypeOfMethod(const char* name);
