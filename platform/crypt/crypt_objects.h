// The objects behind CryptoAPI handles. They live in the layer's handle table, so a stale or
// foreign handle is refused rather than reaching another object.
#pragma once

#include <openssl/evp.h>

#include <memory>

#include "platform/crypt.h"
#include "platform/kernel/kernel_object.h"

namespace platform {

class CryptProvider : public KernelObject {
  public:
    explicit CryptProvider(CryptProviderInfo info) : info_(std::move(info)) {}
    const CryptProviderInfo& Info() const { return info_; }
    bool ImportsAesKeyOf(DWORD bytes) const;

  private:
    const CryptProviderInfo info_;
};

// An AES key with its mode, IV and the running state of the message being processed.
class CryptAesKey : public KernelObject {
  public:
    CryptAesKey(std::shared_ptr<CryptProvider> provider, const BYTE* key, DWORD keyBytes);
    ~CryptAesKey() override;
    bool Valid() const { return context_ != nullptr; }

    bool SetMode(DWORD mode);
    bool SetIv(const BYTE* iv);
    // Whole blocks in place; direction switches restart the chaining from the IV.
    bool Process(BYTE* data, DWORD length, bool encrypt);
    // Back to the key's IV: the next call starts a new message.
    bool Restart(bool encrypt);

    static constexpr DWORD kBlockBytes = 16;

  private:
    bool Begin(bool encrypt);

    std::shared_ptr<CryptProvider> provider_;
    EVP_CIPHER_CTX* context_ = nullptr;
    BYTE key_[32] = {};
    DWORD keyBytes_ = 0;
    DWORD mode_ = CRYPT_MODE_CBC;
    BYTE iv_[kBlockBytes] = {};
    bool started_ = false;  // the context holds this key, mode and IV
    bool encrypting_ = false;
};

class CryptSha1Hash : public KernelObject {
  public:
    explicit CryptSha1Hash(std::shared_ptr<CryptProvider> provider);
    ~CryptSha1Hash() override;
    bool Valid() const { return context_ != nullptr; }
    bool Update(const BYTE* data, DWORD length);
    // The value, computed once; later Updates are refused.
    const BYTE* Value();
    bool Finished() const { return finished_; }

    static constexpr DWORD kValueBytes = 20;

  private:
    std::shared_ptr<CryptProvider> provider_;
    EVP_MD_CTX* context_ = nullptr;
    BYTE value_[kValueBytes] = {};
    bool finished_ = false;
};

HANDLE ToHandle(ULONG_PTR value);
ULONG_PTR FromHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupCryptObject(ULONG_PTR value) {
    return LookupHandleAs<T>(ToHandle(value));
}

// Sets the error and returns FALSE, for one-line failure returns.
BOOL CryptFail(DWORD error);

}  // namespace platform
