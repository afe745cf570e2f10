// AES keys: import of plain key blobs, mode and IV, and block encryption with the platform's
// chaining and padding rules.
#include <openssl/crypto.h>

#include <cstring>

#include "platform/crypt.h"
#include "platform/crypt/crypt_objects.h"
#include "platform/kernel.h"

namespace platform {
namespace {

const EVP_CIPHER* AesCipher(DWORD keyBytes, DWORD mode) {
    const bool cbc = mode == CRYPT_MODE_CBC;
    switch (keyBytes) {
        case 16:
            return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 24:
            return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        case 32:
            return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    }
    return nullptr;
}

DWORD KeyBytesOf(ALG_ID algorithm) {
    switch (algorithm) {
        case CALG_AES_128:
            return 16;
        case CALG_AES_192:
            return 24;
        case CALG_AES_256:
            return 32;
    }
    return 0;
}

}  // namespace

CryptAesKey::CryptAesKey(std::shared_ptr<CryptProvider> provider, const BYTE* key, DWORD keyBytes)
    : provider_(std::move(provider)), context_(EVP_CIPHER_CTX_new()), keyBytes_(keyBytes) {
    std::memcpy(key_, key, keyBytes);
}

CryptAesKey::~CryptAesKey() {
    EVP_CIPHER_CTX_free(context_);
    OPENSSL_cleanse(key_, sizeof key_);
}

bool CryptAesKey::SetMode(DWORD mode) {
    if (mode != CRYPT_MODE_CBC && mode != CRYPT_MODE_ECB) return false;
    mode_ = mode;
    started_ = false;
    return true;
}

bool CryptAesKey::SetIv(const BYTE* iv) {
    std::memcpy(iv_, iv, kBlockBytes);
    started_ = false;
    return true;
}

bool CryptAesKey::Begin(bool encrypt) {
    started_ = EVP_CipherInit_ex(context_, AesCipher(keyBytes_, mode_), nullptr, key_,
                                 mode_ == CRYPT_MODE_CBC ? iv_ : nullptr, encrypt ? 1 : 0) == 1 &&
               EVP_CIPHER_CTX_set_padding(context_, 0) == 1;
    encrypting_ = encrypt;
    return started_;
}

bool CryptAesKey::Restart(bool encrypt) {
    // The key schedule stays; only the chaining value goes back to the IV.
    if (!started_ || encrypting_ != encrypt) return Begin(encrypt);
    return EVP_CipherInit_ex(context_, nullptr, nullptr, nullptr, mode_ == CRYPT_MODE_CBC ? iv_ : nullptr,
                             encrypt ? 1 : 0) == 1;
}

bool CryptAesKey::Process(BYTE* data, DWORD length, bool encrypt) {
    if (length % kBlockBytes) return false;
    if ((!started_ || encrypting_ != encrypt) && !Begin(encrypt)) return false;
    if (length == 0) return true;
    int produced = 0;
    return length <= 0x7FFFFFF0 && EVP_CipherUpdate(context_, data, &produced, data, int(length)) == 1 &&
           DWORD(produced) == length;
}

}  // namespace platform

using platform::CryptAesKey;
using platform::CryptFail;

BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* blob, DWORD blobLength, HCRYPTKEY publicKey, DWORD flags,
                    HCRYPTKEY* key) {
    if (!key) return CryptFail(ERROR_INVALID_PARAMETER);
    *key = 0;
    auto owner = platform::LookupCryptObject<platform::CryptProvider>(provider);
    if (!owner) return CryptFail(NTE_BAD_UID);
    if (publicKey || flags) return CryptFail(NTE_BAD_FLAGS);
    constexpr DWORD kHeaderBytes = sizeof(BLOBHEADER) + sizeof(DWORD);
    if (!blob || blobLength < kHeaderBytes) return CryptFail(NTE_BAD_DATA);
    BLOBHEADER header;
    DWORD keyBytes;
    std::memcpy(&header, blob, sizeof header);
    std::memcpy(&keyBytes, blob + sizeof header, sizeof keyBytes);
    if (header.bType != PLAINTEXTKEYBLOB) return CryptFail(NTE_BAD_TYPE);
    if (header.bVersion != CUR_BLOB_VERSION) return CryptFail(NTE_BAD_VER);
    const DWORD algorithmBytes = platform::KeyBytesOf(header.aiKeyAlg);
    if (algorithmBytes == 0 || !owner->ImportsAesKeyOf(algorithmBytes)) return CryptFail(NTE_BAD_ALGID);
    if (keyBytes != algorithmBytes || keyBytes > blobLength - kHeaderBytes) return CryptFail(NTE_BAD_DATA);
    auto object = std::make_shared<CryptAesKey>(std::move(owner), blob + kHeaderBytes, keyBytes);
    if (!object->Valid()) return CryptFail(NTE_NO_MEMORY);
    HANDLE handle = platform::InsertHandle(std::move(object));
    if (!handle) return CryptFail(NTE_NO_MEMORY);
    *key = platform::FromHandle(handle);
    return TRUE;
}

BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* data, DWORD flags) {
    auto object = platform::LookupCryptObject<CryptAesKey>(key);
    if (!object) return CryptFail(NTE_BAD_KEY);
    if (flags) return CryptFail(NTE_BAD_FLAGS);
    if (!data) return CryptFail(ERROR_INVALID_PARAMETER);
    if (param == KP_IV) return object->SetIv(data) ? TRUE : CryptFail(NTE_BAD_DATA);
    if (param == KP_MODE) {
        DWORD mode;
        std::memcpy(&mode, data, sizeof mode);
        return object->SetMode(mode) ? TRUE : CryptFail(NTE_BAD_DATA);
    }
    return CryptFail(NTE_BAD_TYPE);
}

BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLength,
                  DWORD bufferLength) {
    auto object = platform::LookupCryptObject<CryptAesKey>(key);
    if (!object) return CryptFail(NTE_BAD_KEY);
    if (hash) return CryptFail(NTE_BAD_HASH);
    if (flags) return CryptFail(NTE_BAD_FLAGS);
    if (!dataLength) return CryptFail(ERROR_INVALID_PARAMETER);
    constexpr DWORD kBlock = CryptAesKey::kBlockBytes;
    const DWORD length = *dataLength;
    if (!final && length % kBlock) return CryptFail(NTE_BAD_DATA);
    // PKCS #5: 1 to 16 bytes, each holding the count.
    const DWORD padding = final ? kBlock - length % kBlock : 0;
    if (length > 0xFFFFFFFF - padding) return CryptFail(NTE_BAD_LEN);
    const DWORD total = length + padding;
    if (!data) {
        *dataLength = total;
        return TRUE;
    }
    if (bufferLength < total) {
        *dataLength = total;
        return CryptFail(ERROR_MORE_DATA);
    }
    std::memset(data + length, int(padding), padding);
    if (!object->Process(data, total, true)) return CryptFail(NTE_FAIL);
    if (final && !object->Restart(true)) return CryptFail(NTE_FAIL);
    *dataLength = total;
    return TRUE;
}

BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLength) {
    auto object = platform::LookupCryptObject<CryptAesKey>(key);
    if (!object) return CryptFail(NTE_BAD_KEY);
    if (hash) return CryptFail(NTE_BAD_HASH);
    if (flags) return CryptFail(NTE_BAD_FLAGS);
    if (!dataLength) return CryptFail(ERROR_INVALID_PARAMETER);
    constexpr DWORD kBlock = CryptAesKey::kBlockBytes;
    const DWORD length = *dataLength;
    if (length % kBlock || (final && length == 0)) return CryptFail(NTE_BAD_DATA);
    if (length && !data) return CryptFail(ERROR_INVALID_PARAMETER);
    if (!object->Process(data, length, false)) return CryptFail(NTE_FAIL);
    if (!final) return TRUE;
    if (!object->Restart(false)) return CryptFail(NTE_FAIL);
    const DWORD padding = data[length - 1];
    bool valid = padding >= 1 && padding <= kBlock;
    for (DWORD i = 0; valid && i < padding; ++i) valid = data[length - 1 - i] == padding;
    if (!valid) return CryptFail(NTE_BAD_DATA);
    *dataLength = length - padding;
    return TRUE;
}

BOOL CryptDestroyKey(HCRYPTKEY key) {
    if (!platform::LookupCryptObject<CryptAesKey>(key)) return CryptFail(NTE_BAD_KEY);
    platform::RemoveHandle(platform::ToHandle(key));
    return TRUE;
}
