/*
 * Creates cipher objects from an SSH2 method name or an SSH1 cipher number. Each path fills a
 * descriptor with sizes and flags, then picks the callbacks that do the work. AES goes to the
 * CryptoAPI provider of the AES slot when that takes the key length, and otherwise to OpenSSL, as
 * the other ciphers do. The objects are returned without a key.
 */
#include "ssh/crypto/ssh_cipher.h"

#include <new>
#include <string_view>

#include "ssh/crypto/builtin_cipher_callbacks.h"
#include "ssh/crypto/crypto_engine.h"
#include "ssh/crypto/cryptoapi_cipher_callbacks.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/options/method_names.h"

namespace {

constexpr uint32_t kCbc = kCipherFlagCbcMode;
// 58 is the 10 of kCbcVariable plus 48 for the custom-IV and always-call-init flags.
constexpr uint32_t kCtrFlags = kCipherFlagCbcMode | kCipherFlagVariableLength | kCipherFlagCustomIv |
                               kCipherFlagAlwaysCallInit;  // 58: the callbacks keep their own counter
constexpr uint32_t kCbcVariable = kCipherFlagCbcMode | kCipherFlagVariableLength;  // 10

// One SSH2 method. The block, key and iv sizes are in bytes, and algorithm is the OpenSSL cipher
// used when CryptoAPI does not serve the entry, so AES rows need it too.
struct CipherEntry {
    const char* name;
    int32_t nid;
    int32_t block;
    int32_t key;
    int32_t iv;
    uint32_t flags;
    OpenSslCipher algorithm;
    bool aes;
    bool counterMode;
};

// OpenSSL's nids: NID_aes_128_cbc 419, NID_aes_192_cbc 423, NID_aes_256_cbc 427,
// NID_des_ede3_cbc 44, NID_bf_cbc 91, NID_cast5_cbc 108, NID_rc4 5; the CTR modes have none.
constexpr CipherEntry kCiphers[] = {
    {"aes128-cbc", 419, 16, 16, 16, kCbc, OpenSslCipher::kAes128Cbc, true, false},
    {"aes192-cbc", 423, 16, 24, 16, kCbc, OpenSslCipher::kAes192Cbc, true, false},
    {"aes256-cbc", 427, 16, 32, 16, kCbc, OpenSslCipher::kAes256Cbc, true, false},
    {kRijndaelCbcExtensionName, 427, 16, 32, 16, kCbc, OpenSslCipher::kAes256Cbc, true, false},
    {"aes128-ctr", 0, 16, 16, 16, kCtrFlags, OpenSslCipher::kAes128Ctr, true, true},
    {"aes192-ctr", 0, 16, 24, 16, kCtrFlags, OpenSslCipher::kAes192Ctr, true, true},
    {"aes256-ctr", 0, 16, 32, 16, kCtrFlags, OpenSslCipher::kAes256Ctr, true, true},
    {"3des-cbc", 44, 8, 24, 8, kCbc | kCipherFlagRandomKey, OpenSslCipher::kDesEde3Cbc, false, false},
    {"blowfish-cbc", 91, 8, 16, 8, kCbcVariable, OpenSslCipher::kBlowfishCbc, false, false},
    {"cast128-cbc", 108, 8, 16, 8, kCbcVariable, OpenSslCipher::kCast5Cbc, false, false},
    // A stream cipher: block size 8 only sets the padding; its derived 8-byte IV is not used.
    {"arcfour", 5, 8, 16, 8, kCipherFlagVariableLength, OpenSslCipher::kRc4, false, false},
};

// The provider must take a key of this length; the probe key is destroyed again.
bool AesSlotImports(int32_t keyLength) {
    const HCRYPTPROV provider = g_cryptoEngineSlots[kEngineSlotAes].provider;
    if (!provider) return false;
    // The null key imports as zeros, which is enough to learn whether the length is accepted.
    const HCRYPTKEY key = ImportAesKey(provider, nullptr, keyLength);
    if (!key) return false;
    CryptDestroyKey(key);
    return true;
}

}  // namespace

std::unique_ptr<IDvSshCipher> CreateCipher(const char* name) {
    if (!name) return nullptr;
    const std::string_view wanted(name);
    for (const CipherEntry& entry : kCiphers) {
        std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(wanted.data()), wanted.size());
        if (!EqualsIgnoringCase(bytes, entry.name)) continue;
        IDvSshCipherDescriptor descriptor;
        descriptor.nid = entry.nid;
        descriptor.blockSize = entry.block;
        descriptor.keyLength = entry.key;
        descriptor.ivLength = entry.iv;
        descriptor.flags = entry.flags;
        // Decided for each key length: a provider that imports 16-byte but not 32-byte keys serves
        // aes128-ctr, while aes256-ctr runs on OpenSSL. The descriptor does not store the
        // provider; init reads the slot again, so the slot must not change between this probe and
        // the keying.
        if (entry.aes && AesSlotImports(entry.key)) {
            FillCryptoApiAesCallbacks(descriptor, entry.counterMode);
        } else {
            // Checked before the object is made, so a cipher OpenSSL cannot offer gives null here
            // instead of failing later. For a legacy cipher this call may load the legacy
            // provider.
            if (!FetchOpenSslCipher(entry.algorithm)) return nullptr;
            FillBuiltinCipherCallbacks(descriptor, entry.algorithm);
        }
        // Passes the table's spelling of the name, not the caller's, which may differ in case. The
        // result is also null when memory is short.
        return std::unique_ptr<IDvSshCipher>(new (std::nothrow) IDvSshCipher(entry.name, descriptor));
    }
    return nullptr;
}

// Handles numbers 2 and 6 and gives null for others. Both ciphers use 8-byte blocks and IVs, and
// neither uses the AES slot.
std::unique_ptr<IDvSshCipher> CreateSsh1Cipher(int number) {
    IDvSshCipherDescriptor descriptor;
    descriptor.blockSize = 8;
    descriptor.ivLength = 8;
    descriptor.flags = kCipherFlagCbcMode;
    const char* name;
    if (number == 2) {
        name = "des";
        descriptor.nid = 31;  // NID_des_cbc
        descriptor.keyLength = 8;
        descriptor.flags |= kCipherFlagRandomKey;
        if (!FetchOpenSslCipher(OpenSslCipher::kDesCbc)) return nullptr;
        FillBuiltinCipherCallbacks(descriptor, OpenSslCipher::kDesCbc);
    } else if (number == 6) {
        name = "blowfish";
        descriptor.nid = 91;
        // 32 bytes here against 16 for blowfish-cbc in the SSH2 table, although both have nid 91;
        // the callbacks differ as well.
        descriptor.keyLength = 32;
        descriptor.flags |= kCipherFlagVariableLength;
        if (!FetchOpenSslCipher(OpenSslCipher::kBlowfishCbc)) return nullptr;
        FillSsh1BlowfishCallbacks(descriptor);
    } else {
        return nullptr;
    }
    return std::unique_ptr<IDvSshCipher>(new (std::nothrow) IDvSshCipher(name, descriptor));
}
