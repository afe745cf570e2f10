/*
 * Keeps the CryptoAPI provider chosen for each engine slot in one global table. Selecting fills a
 * slot, releasing empties them all, and the functions that make random bytes or describe the
 * engine in use read the table. The list functions instead walk the installed providers and keep
 * those that pass a probe doing a small piece of the real work. An empty slot is a normal state:
 * random bytes then come from OpenSSL, and the describing functions return false.
 */
#include "ssh/crypto/crypto_engine.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "ssh/crypto/cryptoapi_cipher_callbacks.h"
#include "ssh/crypto/ssh_cipher.h"
#include "ssh/crypto/ssh_mac.h"

// A slot marked shared holds a handle it did not acquire, so the release code passes over it.
IDvCryptoEngineSlot g_cryptoEngineSlots[kEngineSlotCount] = {};

namespace {

constexpr int32_t kRandomProbeBytes = 16;
constexpr int32_t kSha1Bytes = 20;

// Returns 0 when the provider does not report its type.
DWORD ProviderType(HCRYPTPROV provider) {
    DWORD type = 0;
    DWORD bytes = sizeof type;
    return CryptGetProvParam(provider, PP_PROVTYPE, reinterpret_cast<BYTE*>(&type), &bytes, 0) ? type : 0;
}

// Case-sensitive. The loop stops at the first end, and the last comparison then tells whether both
// ended: "ab" against "abc" compares 0 with 'c' and is false.
bool SameText(const IDvWideString& a, LPCWSTR b) {
    const WCHAR* x = a.Text();
    size_t i = 0;
    for (; x[i] && b[i]; ++i)
        if (x[i] != b[i]) return false;
    return x[i] == b[i];
}

bool ProbeRandom(HCRYPTPROV provider) {
    BYTE bytes[kRandomProbeBytes];
    return CryptGenRandom(provider, sizeof bytes, bytes) != FALSE;
}

// Length 0 asks for any key size, so a provider with just one of the three still passes.
bool ProbeAesAny(HCRYPTPROV provider) {
    return ProbeAesKeySizes(provider, 0);
}

bool ProbeSha1(HCRYPTPROV provider) {
    const uint8_t data[kSha1Bytes] = {};
    uint8_t digest[kSha1Bytes];
    return ProbeSha1Hash(provider, data, kSha1Bytes, digest);
}

// Every provider that passes the probe, as "name,type".
int32_t ListProviders(IDvStringArray& list, bool (*probe)(HCRYPTPROV)) {
    list.RemoveAll();
    for (DWORD index = 0;; ++index) {
        DWORD type = 0;
        DWORD bytes = 0;
        // The first call asks for the name's size in bytes; a failure, as past the last provider,
        // ends the walk.
        if (!CryptEnumProvidersW(index, nullptr, 0, &type, nullptr, &bytes)) break;
        // Room for the name and 16 units more: 40 bytes give 36 units, and the next line passes
        // that capacity back in bytes, 72.
        std::vector<WCHAR> name(bytes / 2 + 16);
        bytes = DWORD(name.size() * sizeof(WCHAR));
        if (!CryptEnumProvidersW(index, nullptr, 0, &type, name.data(), &bytes)) break;
        name.back() = 0;
        HCRYPTPROV provider = 0;
        // A provider that cannot be opened is skipped and the walk goes on. CRYPT_VERIFYCONTEXT
        // opens it without a stored key container.
        if (!CryptAcquireContextW(&provider, nullptr, name.data(), type, CRYPT_VERIFYCONTEXT)) continue;
        if (probe(provider)) {
            IDvWideString entry(name.data());
            // Enough for any type: a comma, at most ten digits and the terminator take 12 bytes.
            char suffix[16];
            const int n = std::snprintf(suffix, sizeof suffix, ",%u", unsigned(type));
            for (int i = 0; i < n; ++i) {
                const WCHAR unit = WCHAR(suffix[i]);
                entry.Append(&unit, 1);
            }
            list.Add(entry.Text());
        }
        CryptReleaseContext(provider, 0);
    }
    return list.count;
}

// Replaces text rather than adding to it; the name is read first, so on failure text is unchanged.
bool AppendProviderLine(const char* label, HCRYPTPROV provider, IDvWideString& text) {
    IDvWideString name;
    if (!GetProviderName(provider, name)) return false;
    text.Assign(nullptr, 0);
    for (const char* p = label; *p; ++p) {
        const WCHAR unit = WCHAR(*p);
        text.Append(&unit, 1);
    }
    text.Append(name.Text(), name.length);
    return true;
}

}  // namespace

bool GetProviderName(HCRYPTPROV provider, IDvWideString& name) {
    DWORD bytes = 0;
    if (!CryptGetProvParam(provider, PP_NAME, nullptr, &bytes, 0) || bytes < sizeof(WCHAR)) return false;
    std::vector<WCHAR> text(bytes / sizeof(WCHAR) + 1, 0);
    if (!CryptGetProvParam(provider, PP_NAME, reinterpret_cast<BYTE*>(text.data()), &bytes, 0)) return false;
    name.Assign(text.data(), -1);
    return name.length > 0;
}

// The slot is emptied before the new provider is looked up, so a false result after the argument
// check leaves it empty, not with its former provider.
bool SelectEngineProvider(int slot, LPCWSTR name, DWORD type) {
    if (slot < 0 || slot >= kEngineSlotCount || !name) return false;
    IDvCryptoEngineSlot& target = g_cryptoEngineSlots[slot];
    if (target.provider && !target.shared) CryptReleaseContext(target.provider, 0);
    target = {};
    for (int other = 0; other < kEngineSlotCount; ++other) {
        const IDvCryptoEngineSlot& candidate = g_cryptoEngineSlots[other];
        if (other == slot || !candidate.provider) continue;
        IDvWideString candidateName;
        if (GetProviderName(candidate.provider, candidateName) && SameText(candidateName, name) &&
            ProviderType(candidate.provider) == type) {
            target = {candidate.provider, true};
            return true;
        }
    }
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, name, type, CRYPT_VERIFYCONTEXT)) return false;
    target = {provider, false};
    return true;
}

// Handles are released through their unshared slots, then every slot is cleared, so a repeated
// call releases nothing.
void ReleaseEngineProviders() {
    for (IDvCryptoEngineSlot& slot : g_cryptoEngineSlots)
        if (slot.provider && !slot.shared) CryptReleaseContext(slot.provider, 0);
    for (IDvCryptoEngineSlot& slot : g_cryptoEngineSlots) slot = {};
}

int32_t ListRandomProviders(IDvStringArray& list) {
    return ListProviders(list, ProbeRandom);
}
int32_t ListAesProviders(IDvStringArray& list) {
    return ListProviders(list, ProbeAesAny);
}
int32_t ListSha1Providers(IDvStringArray& list) {
    return ListProviders(list, ProbeSha1);
}

// Returns a key handle set to CBC mode that the caller must destroy, or 0 for a length other than
// 16, 24 or 32 or when a provider call fails.
HCRYPTKEY ImportAesKey(HCRYPTPROV provider, const uint8_t* key, int32_t length) {
    ALG_ID algorithm;
    switch (length) {
        case 16:
            algorithm = CALG_AES_128;
            break;
        case 24:
            algorithm = CALG_AES_192;
            break;
        case 32:
            algorithm = CALG_AES_256;
            break;
        default:
            return 0;
    }
    // PLAINTEXTKEYBLOB: BLOBHEADER, DWORD key length, the key.
    BYTE blob[sizeof(BLOBHEADER) + sizeof(DWORD) + 32] = {};
    const BLOBHEADER header = {PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, algorithm};
    const DWORD keyBytes = DWORD(length);
    std::memcpy(blob, &header, sizeof header);
    std::memcpy(blob + sizeof header, &keyBytes, sizeof keyBytes);
    // ProbeAesKeySizes passes a null key, as it asks only whether the provider accepts the size.
    if (key) std::memcpy(blob + sizeof header + sizeof keyBytes, key, keyBytes);
    HCRYPTKEY handle = 0;
    const BOOL imported =
        CryptImportKey(provider, blob, DWORD(sizeof header + sizeof keyBytes + keyBytes), 0, 0, &handle);
    // Wiped before the result is tested, so the key copy does not stay on the stack after a failed
    // import either.
    OPENSSL_cleanse(blob, sizeof blob);
    if (!imported) return 0;
    const DWORD mode = CRYPT_MODE_CBC;
    if (!CryptSetKeyParam(handle, KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0)) {
        CryptDestroyKey(handle);
        return 0;
    }
    return handle;
}

// True at the first size that imports. Length 24 tries that size alone, and an unlisted length
// such as 20 tries none and gives false.
bool ProbeAesKeySizes(HCRYPTPROV provider, int32_t length) {
    for (const int32_t size : {16, 24, 32}) {
        if (length > 0 && size != length) continue;
        const HCRYPTKEY key = ImportAesKey(provider, nullptr, size);
        if (key) {
            CryptDestroyKey(key);
            return true;
        }
    }
    return false;
}

bool ProbeSha1Hash(HCRYPTPROV provider, const uint8_t* data, int32_t length, uint8_t digest[20]) {
    // A negative length would turn into a huge DWORD in the cast below.
    if (length < 0) return false;
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash)) return false;
    DWORD bytes = kSha1Bytes;
    const bool done = CryptHashData(hash, data, DWORD(length), 0) &&
                      CryptGetHashParam(hash, HP_HASHVAL, digest, &bytes, 0) && bytes == kSha1Bytes;
    // The destroy call stands first so that it runs even when hashing failed; behind done, it
    // would be skipped and the handle would leak.
    return CryptDestroyHash(hash) && done;
}

bool GetRandomBytes(void* buffer, int32_t count) {
    // Zero bytes succeed without touching the buffer, and a negative count fails.
    if (count <= 0) return count == 0;
    const HCRYPTPROV provider = g_cryptoEngineSlots[kEngineSlotRandom].provider;
    // A provider failure is not final: the whole buffer is then filled again by OpenSSL.
    if (provider && CryptGenRandom(provider, DWORD(count), static_cast<BYTE*>(buffer))) return true;
    return RAND_bytes(static_cast<unsigned char*>(buffer), count) == 1;
}

bool FormatAesEngineLine(const IDvSshCipher& cipher, IDvWideString& text) {
    const HCRYPTPROV provider = g_cryptoEngineSlots[kEngineSlotAes].provider;
    if (!provider) return false;
    const std::string_view name(cipher.Name());
    const bool cbc = name == "aes128-cbc" || name == "aes192-cbc" || name == "aes256-cbc";
    const bool ctr = name == "aes128-ctr" || name == "aes192-ctr" || name == "aes256-ctr";
    // The name alone is not enough, since a cipher of the same name may run on the built-in
    // callbacks; the descriptor shows which engine it got.
    if (!(cbc && UsesCryptoApiAesCbc(cipher.Descriptor())) &&
        !(ctr && UsesCryptoApiAesCtr(cipher.Descriptor())))
        return false;
    return AppendProviderLine("AES: ", provider, text);
}

bool FormatSha1EngineLine(const IDvSshMac& mac, IDvWideString& text) {
    const HCRYPTPROV provider = g_cryptoEngineSlots[kEngineSlotSha1].provider;
    // The provider is probed on each call, so one that no longer hashes is not named.
    if (!provider || !ProbeSha1(provider)) return false;
    const std::string_view name(mac.Name());
    if (name != "hmac-sha1" && name != "hmac-sha1-96") return false;
    return AppendProviderLine("SHA1: ", provider, text);
}

bool AppendRandomEngineLine(IDvByteString& out) {
    const HCRYPTPROV random = g_cryptoEngineSlots[kEngineSlotRandom].provider;
    IDvWideString name;
    BYTE probe[kRandomProbeBytes];
    // Everything that can fail is checked before the first append, so a false result leaves out
    // unchanged. The 16 probe bytes are drawn only to see that the provider works.
    if (!random || !CryptGenRandom(random, sizeof probe, probe) || !GetProviderName(random, name))
        return false;
    constexpr char kLine[] = "\nRNG: ";
    // The size less one leaves out the terminating zero: 6 of the array's 7 bytes are appended.
    out.Append(kLine, int32_t(sizeof kLine - 1));
    out.AppendWide(name.Text(), name.length, CP_ACP);
    return true;
}
