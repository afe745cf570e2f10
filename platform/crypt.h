// The CryptoAPI subset of the device platform: providers, random numbers, AES keys in CBC and
// ECB mode, and SHA-1 hashes, over OpenSSL's EVP interfaces.
//
// Behaviour kept from the platform:
// - Contexts are acquired with CRYPT_VERIFYCONTEXT and a null container only (no key sets).
// - A key or hash keeps its provider alive: releasing the provider first is harmless.
// - CryptEncrypt/CryptDecrypt with Final = FALSE carry the CBC chaining value from one call to
//   the next and take whole blocks only (NTE_BAD_DATA otherwise). Final = TRUE adds (or checks
//   and removes) PKCS #5 padding and resets the chaining to the key's IV, so the next call
//   starts a new message.
// - Failures return FALSE with the platform's error in GetLastError (NTE_* values, or
//   ERROR_MORE_DATA when a buffer is too small, with the size needed written back).
// - PP_NAME is returned as UTF-16 text with its NUL (the device's wide form).
//
// The providers are the layer's own; tests may replace the list (SetCryptProviders) to script
// providers with fewer abilities.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

using HCRYPTPROV = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;
using ALG_ID = UINT;

// Provider types.
constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD PROV_RSA_AES = 24;

// CryptAcquireContextW flags.
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;

// Algorithm ids: class | type | sub-id.
constexpr ALG_ID ALG_CLASS_DATA_ENCRYPT = 3 << 13;
constexpr ALG_ID ALG_CLASS_HASH = 4 << 13;
constexpr ALG_ID ALG_TYPE_ANY = 0;
constexpr ALG_ID ALG_TYPE_BLOCK = 3 << 9;
constexpr ALG_ID ALG_SID_SHA1 = 4;
constexpr ALG_ID ALG_SID_AES_128 = 14;
constexpr ALG_ID ALG_SID_AES_192 = 15;
constexpr ALG_ID ALG_SID_AES_256 = 16;
constexpr ALG_ID CALG_SHA1 = ALG_CLASS_HASH | ALG_TYPE_ANY | ALG_SID_SHA1;                  // 0x8004
constexpr ALG_ID CALG_AES_128 = ALG_CLASS_DATA_ENCRYPT | ALG_TYPE_BLOCK | ALG_SID_AES_128;  // 0x660E
constexpr ALG_ID CALG_AES_192 = ALG_CLASS_DATA_ENCRYPT | ALG_TYPE_BLOCK | ALG_SID_AES_192;  // 0x660F
constexpr ALG_ID CALG_AES_256 = ALG_CLASS_DATA_ENCRYPT | ALG_TYPE_BLOCK | ALG_SID_AES_256;  // 0x6610

// Key blobs.
constexpr BYTE PLAINTEXTKEYBLOB = 0x8;
constexpr BYTE CUR_BLOB_VERSION = 2;
struct BLOBHEADER {
    BYTE bType;
    BYTE bVersion;
    WORD reserved;
    ALG_ID aiKeyAlg;
};

// CryptSetKeyParam.
constexpr DWORD KP_IV = 1;
constexpr DWORD KP_MODE = 4;
constexpr DWORD CRYPT_MODE_CBC = 1;
constexpr DWORD CRYPT_MODE_ECB = 2;

// CryptGetHashParam.
constexpr DWORD HP_ALGID = 0x0001;
constexpr DWORD HP_HASHVAL = 0x0002;
constexpr DWORD HP_HASHSIZE = 0x0004;

// CryptGetProvParam.
constexpr DWORD PP_NAME = 4;
constexpr DWORD PP_PROVTYPE = 16;

// Errors (HRESULT values as GetLastError reports them).
constexpr DWORD NTE_BAD_HASH = 0x80090002;
constexpr DWORD NTE_BAD_KEY = 0x80090003;
constexpr DWORD NTE_BAD_LEN = 0x80090004;
constexpr DWORD NTE_BAD_DATA = 0x80090005;
constexpr DWORD NTE_BAD_VER = 0x80090007;
constexpr DWORD NTE_BAD_ALGID = 0x80090008;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000C;
constexpr DWORD NTE_NO_MEMORY = 0x8009000E;
constexpr DWORD NTE_BAD_UID = 0x80090001;
constexpr DWORD NTE_BAD_KEYSET = 0x80090016;
constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017;
constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;
constexpr DWORD NTE_PROV_TYPE_NO_MATCH = 0x8009001B;
constexpr DWORD NTE_FAIL = 0x80090020;

// pcbProvName counts bytes, with the NUL.
BOOL CryptEnumProvidersW(DWORD index, DWORD* reserved, DWORD flags, DWORD* providerType, LPWSTR providerName,
                         DWORD* providerNameBytes);
// providerName null: the first provider of the type.
BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName, DWORD providerType,
                          DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
BOOL CryptGetProvParam(HCRYPTPROV provider, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags);
BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer);

// A PLAINTEXTKEYBLOB of an AES key: BLOBHEADER, DWORD key size, key bytes. The key starts in
// CBC mode with a zero IV.
BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* blob, DWORD blobLength, HCRYPTKEY publicKey, DWORD flags,
                    HCRYPTKEY* key);
// KP_MODE (DWORD CRYPT_MODE_CBC or CRYPT_MODE_ECB) and KP_IV (one block); either resets the
// chaining.
BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* data, DWORD flags);
// Encrypts *dataLength bytes in place; bufferLength is the room at data. With data null, only
// the length the result needs is written back.
BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLength,
                  DWORD bufferLength);
BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLength);
BOOL CryptDestroyKey(HCRYPTKEY key);

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
// HP_HASHVAL finishes the hash: further CryptHashData fails with NTE_BAD_HASH_STATE.
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);

namespace platform {

// What one provider of the list can do.
struct CryptProviderInfo {
    std::u16string name;
    DWORD type = PROV_RSA_AES;
    bool random = true;
    bool sha1 = true;
    std::vector<DWORD> aesKeyBytes;  // AES key sizes it imports (16, 24, 32); empty: no AES
};

// The layer's providers: a base provider (PROV_RSA_FULL: random numbers and SHA-1, no AES) and
// an AES provider (PROV_RSA_AES: all three AES key sizes too).
std::vector<CryptProviderInfo> DefaultCryptProviders();
// Replaces the provider list seen by later enumerations and acquisitions (contexts already
// acquired keep what they had). Tests only; restore with DefaultCryptProviders().
void SetCryptProviders(std::vector<CryptProviderInfo> providers);

}  // namespace platform
