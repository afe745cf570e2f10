// Provider enumeration, acquisition and the provider-level calls.
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/crypt.h"
#include "platform/crypt/crypt_objects.h"
#include "platform/kernel.h"

namespace platform {
namespace {

struct ProviderList {
    std::mutex lock;
    std::vector<CryptProviderInfo> providers = DefaultCryptProviders();
};

ProviderList& Providers() {
    static ProviderList* list = new ProviderList;  // lives until exit, after every static destructor
    return *list;
}

// Provider names compare without case, as the platform's registry keys do.
bool SameName(const std::u16string& a, LPCWSTR b) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        WCHAR x = a[i], y = b[i];
        if (y == 0) return false;
        if (x >= u'A' && x <= u'Z') x = WCHAR(x + 32);
        if (y >= u'A' && y <= u'Z') y = WCHAR(y + 32);
        if (x != y) return false;
    }
    return b[i] == 0;
}

}  // namespace

std::vector<CryptProviderInfo> DefaultCryptProviders() {
    return {
        {u"Pelican Base Cryptographic Service", PROV_RSA_FULL, true, true, {}},
        {u"Pelican AES Cryptographic Service", PROV_RSA_AES, true, true, {16, 24, 32}},
    };
}

void SetCryptProviders(std::vector<CryptProviderInfo> providers) {
    ProviderList& list = Providers();
    std::lock_guard guard(list.lock);
    list.providers = std::move(providers);
}

bool CryptProvider::ImportsAesKeyOf(DWORD bytes) const {
    return std::find(info_.aesKeyBytes.begin(), info_.aesKeyBytes.end(), bytes) != info_.aesKeyBytes.end();
}

HANDLE ToHandle(ULONG_PTR value) {
    return reinterpret_cast<HANDLE>(value);
}
ULONG_PTR FromHandle(HANDLE handle) {
    return reinterpret_cast<ULONG_PTR>(handle);
}

BOOL CryptFail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace platform

using platform::CryptFail;
using platform::CryptProvider;

BOOL CryptEnumProvidersW(DWORD index, DWORD* reserved, DWORD flags, DWORD* providerType, LPWSTR providerName,
                         DWORD* providerNameBytes) {
    if (reserved || flags) return CryptFail(ERROR_INVALID_PARAMETER);
    if (!providerType || !providerNameBytes) return CryptFail(ERROR_INVALID_PARAMETER);
    platform::ProviderList& list = platform::Providers();
    std::lock_guard guard(list.lock);
    if (index >= list.providers.size()) return CryptFail(ERROR_NO_MORE_ITEMS);
    const platform::CryptProviderInfo& info = list.providers[index];
    const DWORD needed = DWORD((info.name.size() + 1) * sizeof(WCHAR));
    *providerType = info.type;
    if (!providerName) {
        *providerNameBytes = needed;
        return TRUE;
    }
    if (*providerNameBytes < needed) {
        *providerNameBytes = needed;
        return CryptFail(ERROR_MORE_DATA);
    }
    std::memcpy(providerName, info.name.c_str(), needed);
    *providerNameBytes = needed;
    return TRUE;
}

BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName, DWORD providerType,
                          DWORD flags) {
    if (!provider) return CryptFail(ERROR_INVALID_PARAMETER);
    *provider = 0;
    // Only ephemeral contexts: the layer keeps no key containers.
    if (flags != CRYPT_VERIFYCONTEXT) return CryptFail(NTE_BAD_FLAGS);
    if (container && *container) return CryptFail(NTE_BAD_KEYSET);
    platform::CryptProviderInfo found;
    {
        platform::ProviderList& list = platform::Providers();
        std::lock_guard guard(list.lock);
        const platform::CryptProviderInfo* match = nullptr;
        bool typeKnown = false;
        for (const platform::CryptProviderInfo& info : list.providers) {
            typeKnown = typeKnown || info.type == providerType;
            if (providerName) {
                if (platform::SameName(info.name, providerName)) {
                    if (info.type != providerType) return CryptFail(NTE_PROV_TYPE_NO_MATCH);
                    match = &info;
                    break;
                }
            } else if (info.type == providerType) {
                match = &info;
                break;
            }
        }
        if (!match) return CryptFail(typeKnown || providerName ? NTE_KEYSET_NOT_DEF : NTE_PROV_TYPE_NOT_DEF);
        found = *match;
    }
    HANDLE handle = platform::InsertHandle(std::make_shared<CryptProvider>(std::move(found)));
    if (!handle) return CryptFail(NTE_NO_MEMORY);
    *provider = platform::FromHandle(handle);
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
    if (flags) return CryptFail(NTE_BAD_FLAGS);
    if (!platform::LookupCryptObject<CryptProvider>(provider)) return CryptFail(NTE_BAD_UID);
    platform::RemoveHandle(platform::ToHandle(provider));
    return TRUE;
}

BOOL CryptGetProvParam(HCRYPTPROV provider, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags) {
    auto object = platform::LookupCryptObject<CryptProvider>(provider);
    if (!object) return CryptFail(NTE_BAD_UID);
    if (flags) return CryptFail(NTE_BAD_FLAGS);
    if (!dataLength) return CryptFail(ERROR_INVALID_PARAMETER);
    const platform::CryptProviderInfo& info = object->Info();
    const void* value = nullptr;
    DWORD bytes = 0;
    if (param == PP_NAME) {
        value = info.name.c_str();
        bytes = DWORD((info.name.size() + 1) * sizeof(WCHAR));
    } else if (param == PP_PROVTYPE) {
        value = &info.type;
        bytes = sizeof(DWORD);
    } else {
        return CryptFail(NTE_BAD_TYPE);
    }
    if (!data) {
        *dataLength = bytes;
        return TRUE;
    }
    if (*dataLength < bytes) {
        *dataLength = bytes;
        return CryptFail(ERROR_MORE_DATA);
    }
    std::memcpy(data, value, bytes);
    *dataLength = bytes;
    return TRUE;
}

BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
    auto object = platform::LookupCryptObject<CryptProvider>(provider);
    if (!object) return CryptFail(NTE_BAD_UID);
    if (!object->Info().random) return CryptFail(NTE_BAD_ALGID);
    if (length == 0) return TRUE;
    if (!buffer || length > 0x7FFFFFFF) return CryptFail(ERROR_INVALID_PARAMETER);
    if (RAND_bytes(buffer, int(length)) != 1) return CryptFail(NTE_FAIL);
    return TRUE;
}
