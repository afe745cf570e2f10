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

// "ssh-rsa": RSA PKCS #1 v1.5 signatures over SHA-1 (RFC 4253 §6.6).
class IDvSshHostKeyRsa final : public IDvSshHostKeyMethod {
  public:
    const char* Name() const override { return "ssh-rsa"; }
    bool VerifySignature(const uint8_t* signature, size_t signatureLength, const uint8_t* data,
                         size_t length) const override;
    bool GetPublicKeyBlob(IDvPacketBuffer& out, const char** typeName) const override;
    bool ParsePublicKey(const uint8_t* blob, size_t length) override;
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

// An empty host-key object of the named type (ASCII case ignored), or null.
std::unique_ptr<IDvSshHostKeyMethod> CreateHostKeyMethod(const char* name);
