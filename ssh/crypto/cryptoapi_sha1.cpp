
/*
 * Computes SHA-1 on the SHA-1 slot's provider through the digest callbacks. The context holds
 * nothing but a hash handle: init creates it, update feeds it, and final reads the digest and
 * destroys it, so an init needs its final to release the handle.
 */
#include "platform/crypt.h"
#include "ssh/crypto/crypto_engine.h"
#include "ssh/crypto/digest_descriptor.h"

namespace {

HCRYPTHASH& HandleIn(void* context) {
    return *static_cast<HCRYPTHASH*>(context);
}

int CryptoApiSha1Init(void* context) {
    HandleIn(context) = 0;
    return CryptCreateHash(g_cryptoEngineSlots[kEngineSlotSha1].provider, CALG_SHA1, 0, 0, &HandleIn(context))
               ? 1
               : 0;
}

int CryptoApiSha1Update(void* context, const void* data, size_t length) {
    if (length > 0xFFFFFFFF) return 0;
    return CryptHashData(HandleIn(context), static_cast<const BYTE*>(data), DWORD(length), 0) ? 1 : 0;
}

int CryptoApiSha1Final(uint8_t* digest, void* context) {
    DWORD bytes = 20;
    const BOOL read = CryptGetHashParam(HandleIn(context), HP_HASHVAL, digest, &bytes, 0);
    // Destroyed even when the read failed, so a failed final leaves no handle behind.
    CryptDestroyHash(HandleIn(context));
    HandleIn(context) = 0;
    return read && bytes == 20 ? 1 : 0;
}

}  // namespace

const IDvSshDigestDescriptor g_cryptoApiSha1 = {
    64,   20, 64, int32_t(sizeof(HCRYPTHASH)), CryptoApiSha1Init, CryptoApiSha1Update, CryptoApiSha1Final,
    false};
