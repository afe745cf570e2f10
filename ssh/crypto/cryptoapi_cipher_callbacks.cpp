/*
 * Runs AES for SSH ciphers through CryptoAPI, as callbacks stored in a cipher descriptor. Init
 * imports the key from the AES slot's provider into a holder kept in the context's appData,
 * doCipher works with that holder, and cleanup destroys it. CBC leaves the chaining value inside
 * the provider's key; counter mode keeps its counter in the holder and has the provider encrypt
 * single blocks.
 */
#include "ssh/crypto/cryptoapi_cipher_callbacks.h"

#include <openssl/crypto.h>

#include <cstring>
#include <new>

#include "ssh/crypto/crypto_engine.h"

namespace {

constexpr size_t kAesBlock = 16;

// Owned by the context through appData. A zero key means none is imported yet, and both doCipher
// callbacks then fail.
struct CryptoApiKeyHolder {
    HCRYPTKEY key = 0;
    uint8_t counter[kAesBlock] = {};
};

CryptoApiKeyHolder* HolderOf(IDvSshCipherContext* context) {
    return static_cast<CryptoApiKeyHolder*>(context->appData);
}

void FreeHolder(IDvSshCipherContext* context) {
    CryptoApiKeyHolder* holder = HolderOf(context);
    if (!holder) return;
    if (holder->key) CryptDestroyKey(holder->key);
    OPENSSL_cleanse(holder->counter, sizeof holder->counter);
    delete holder;
    context->appData = nullptr;
}

// Makes the holder and, with a key, imports it from the AES slot's provider.
bool PrepareHolder(IDvSshCipherContext* context, const uint8_t* key) {
    // Init may run again on the same context: the holder is reused, so a call without a key keeps
    // the imported key and the counter.
    if (!context->appData) context->appData = new (std::nothrow) CryptoApiKeyHolder;
    CryptoApiKeyHolder* holder = HolderOf(context);
    if (!holder) return false;
    if (!key) return true;
    if (holder->key) CryptDestroyKey(holder->key);
    holder->key = ImportAesKey(g_cryptoEngineSlots[kEngineSlotAes].provider, key, context->cipher->keyLength);
    if (holder->key) return true;
    // The whole holder goes when the import fails, so a later doCipher returns 0.
    FreeHolder(context);
    return false;
}

int CbcInit(IDvSshCipherContext* context, const uint8_t* key, const uint8_t* iv, int) {
    if (!PrepareHolder(context, key)) return 0;
    // The IV belongs to the key handle, so it is set after the import; a newly imported key starts
    // from a zero IV.
    if (iv && !CryptSetKeyParam(HolderOf(context)->key, KP_IV, iv, 0)) return 0;
    return 1;
}

int CbcDoCipher(IDvSshCipherContext* context, uint8_t* out, const uint8_t* in, size_t length) {
    CryptoApiKeyHolder* holder = HolderOf(context);
    // CryptoAPI takes 32-bit lengths; 0xFFFFFFF0 is the largest multiple of 16 that fits a DWORD.
    if (!holder || !holder->key || length > 0xFFFFFFF0) return 0;
    if (out != in) std::memmove(out, in, length);
    DWORD bytes = DWORD(length);
    // Final stays FALSE, so the provider carries the chaining value from packet to packet.
    const BOOL done = context->encrypt ? CryptEncrypt(holder->key, 0, FALSE, 0, out, &bytes, bytes)
                                       : CryptDecrypt(holder->key, 0, FALSE, 0, out, &bytes);
    return done ? 1 : 0;
}

int CtrInit(IDvSshCipherContext* context, const uint8_t* key, const uint8_t* iv, int) {
    if (!PrepareHolder(context, key)) return 0;
    if (iv) std::memcpy(HolderOf(context)->counter, iv, kAesBlock);
    return 1;
}

int CtrDoCipher(IDvSshCipherContext* context, uint8_t* out, const uint8_t* in, size_t length) {
    CryptoApiKeyHolder* holder = HolderOf(context);
    if (!holder || !holder->key) return 0;
    if (out != in) std::memmove(out, in, length);
    for (size_t at = 0; length - at >= kAesBlock; at += kAesBlock) {
        // One block with Final = TRUE: the key's chaining restarts at its zero IV each time, so
        // the first 16 bytes are the block cipher applied to the counter. The padding block
        // needs the other 16.
        uint8_t block[2 * kAesBlock];
        std::memcpy(block, holder->counter, kAesBlock);
        // CryptEncrypt overwrites bytes with the output size, 32 with the padding block, so it is
        // set to 16 again for each block.
        DWORD bytes = kAesBlock;
        if (!CryptEncrypt(holder->key, 0, TRUE, 0, block, &bytes, sizeof block)) return 0;
        for (size_t i = 0; i < kAesBlock; ++i) out[at + i] ^= block[i];
        IncrementCounter(holder->counter);
    }
    return 1;
}

int CryptoApiCleanup(IDvSshCipherContext* context) {
    FreeHolder(context);
    return 1;
}

}  // namespace

void IncrementCounter(uint8_t counter[16]) {
    // The carry moves left only while a byte wraps: a counter ending 00 FF gets 00 in byte 15,
    // then 01 in byte 14, and stops there.
    for (int i = 15; i >= 0; --i)
        if (++counter[i] != 0) break;
}

void FillCryptoApiAesCallbacks(IDvSshCipherDescriptor& descriptor, bool counterMode) {
    descriptor.init = counterMode ? CtrInit : CbcInit;
    descriptor.doCipher = counterMode ? CtrDoCipher : CbcDoCipher;
    descriptor.cleanup = CryptoApiCleanup;
    descriptor.contextSize = 0;
    descriptor.control = nullptr;
    descriptor.appData = nullptr;
}

bool UsesCryptoApiAesCbc(const IDvSshCipherDescriptor& descriptor) {
    return descriptor.doCipher == CbcDoCipher;
}
bool UsesCryptoApiAesCtr(const IDvSshCipherDescriptor& descriptor) {
    return descriptor.doCipher == CtrDoCipher;
}
