// SHA-1 hash objects.
#include <cstring>

#include "platform/crypt.h"
#include "platform/crypt/crypt_objects.h"
#include "platform/kernel.h"

namespace platform {

CryptSha1Hash::CryptSha1Hash(std::shared_ptr<CryptProvider> provider)
    : provider_(std::move(provider)), context_(EVP_MD_CTX_new()) {
    // A context that cannot be initialised is freed and set to null, so a half-made one is never
    // kept.
    if (context_ && EVP_DigestInit_ex(context_, EVP_sha1(), nullptr) != 1) {
        EVP_MD_CTX_free(context_);
        context_ = nullptr;
    }
}

CryptSha1Hash::~CryptSha1Hash() {
    // EVP_MD_CTX_free accepts null, which is what a failed constructor leaves.
    EVP_MD_CTX_free(context_);
}

bool CryptSha1Hash::Update(const BYTE* data, DWORD length) {
    return !finished_ && EVP_DigestUpdate(context_, data, length) == 1;
}

const BYTE* CryptSha1Hash::Value() {
    // The digest is finalised once and kept in value_, since OpenSSL does not allow a second final
    // call on the same context. Later reads return the same bytes.
    if (!finished_) {
        unsigned int bytes = 0;
        if (EVP_DigestFinal_ex(context_, value_, &bytes) != 1 || bytes != kValueBytes) return nullptr;
        finished_ = true;
    }
    return value_;
}

}  // namespace platform

using platform::CryptFail;
using platform::CryptSha1Hash;

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash) {
    if (!hash) return CryptFail(ERROR_INVALID_PARAMETER);
    *hash = 0;
    auto owner = platform::LookupCryptObject<platform::CryptProvider>(provider);
    if (!owner) return CryptFail(NTE_BAD_UID);
    if (key) return CryptFail(NTE_BAD_KEY);  // keyed hashes are not part of the subset
    if (flags) return CryptFail(NTE_BAD_FLAGS);
    if (algorithm != CALG_SHA1 || !owner->Info().sha1) return CryptFail(NTE_BAD_ALGID);
    // The hash takes over the reference to its provider, which keeps the provider alive for as
    // long as the hash exists.
    auto object = std::make_shared<CryptSha1Hash>(std::move(owner));
    if (!object->Valid()) return CryptFail(NTE_NO_MEMORY);
    HANDLE handle = platform::InsertHandle(std::move(object));
    if (!handle) return CryptFail(NTE_NO_MEMORY);
    *hash = platform::FromHandle(handle);
    return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) {
    auto object = platform::LookupCryptObject<CryptSha1Hash>(hash);
    if (!object) return CryptFail(NTE_BAD_HASH);
    if (flags) return CryptFail(NTE_BAD_FLAGS);
    // Update refuses a finished hash too, but checking here gives the caller the specific error
    // instead of NTE_FAIL.
    if (object->Finished()) return CryptFail(NTE_BAD_HASH_STATE);
    // Null data is accepted with a length of zero.
    if (length && !data) return CryptFail(ERROR_INVALID_PARAMETER);
    return object->Update(data, length) ? TRUE : CryptFail(NTE_FAIL);
}

BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags) {
    auto object = platform::LookupCryptObject<CryptSha1Hash>(hash);
    if (!object) return CryptFail(NTE_BAD_HASH);
    if (flags) return CryptFail(NTE_BAD_FLAGS);
    if (!dataLength) return CryptFail(ERROR_INVALID_PARAMETER);
    const DWORD size = CryptSha1Hash::kValueBytes;
    const ALG_ID algorithm = CALG_SHA1;
    const void* value = nullptr;
    DWORD bytes = sizeof(DWORD);
    switch (param) {
        case HP_ALGID:
            value = &algorithm;
            break;
        case HP_HASHSIZE:
            value = &size;
            break;
        case HP_HASHVAL:
            // The value stays null for now: computing it finishes the hash, which must not happen
            // when the caller only asks for the size or passes too small a buffer.
            bytes = size;
            break;
        default:
            return CryptFail(NTE_BAD_TYPE);
    }
    if (!data) {
        *dataLength = bytes;
        return TRUE;
    }
    // A 16-byte buffer for the 20-byte SHA-1 value fails here with 20 written back, and the hash
    // can still take more data.
    if (*dataLength < bytes) {
        *dataLength = bytes;
        return CryptFail(ERROR_MORE_DATA);
    }
    if (param == HP_HASHVAL && !(value = object->Value())) return CryptFail(NTE_FAIL);
    std::memcpy(data, value, bytes);
    *dataLength = bytes;
    return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
    // The handle must resolve to a hash before it is removed; otherwise the call fails and removes
    // nothing.
    if (!platform::LookupCryptObject<CryptSha1Hash>(hash)) return CryptFail(NTE_BAD_HASH);
    platform::RemoveHandle(platform::ToHandle(hash));
    return TRUE;
}
