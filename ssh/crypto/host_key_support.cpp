/*
 * Carries the OpenSSL work the host-key types share. Numbers read from a blob go through
 * ReadKeyNumber into a named list, BuildKey makes an EVP_PKEY from that list, and WriteKeyBlob
 * reads them back by the same names. VerifyDigestSignature hashes the data itself and checks the
 * signature against the digest.
 */
#include "ssh/crypto/host_key_support.h"

#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include "ssh/crypto/ssh_limits.h"

namespace {

struct ParamBuildDeleter {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamsDeleter {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct KeyContextDeleter {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter>;

}  // namespace

Bignum ReadKeyNumber(std::span<const uint8_t> mpint) {
    // The extra byte is the leading zero an mpint needs when the top bit of its number is set.
    if (mpint.size() > size_t(kMaxHostKeyModulusBits / 8 + 1)) return nullptr;
    Bignum number = BignumFromMpint(mpint);
    if (!number || BN_is_zero(number.get())) return nullptr;
    return number;
}

namespace {

// Collects the numbers in a parameter builder and has OpenSSL make the key; selection says whether
// private parts are included. The builder keeps only pointers to the numbers until
// OSSL_PARAM_BLD_to_param copies them, so they must live that long. The caller owns the returned
// key.
EVP_PKEY* BuildKey(const char* keyType, std::span<const HostKeyNumber> numbers, int selection) {
    std::unique_ptr<OSSL_PARAM_BLD, ParamBuildDeleter> build(OSSL_PARAM_BLD_new());
    if (!build) return nullptr;
    for (const HostKeyNumber& number : numbers)
        if (!number.value || !OSSL_PARAM_BLD_push_BN(build.get(), number.parameter, number.value))
            return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamsDeleter> params(OSSL_PARAM_BLD_to_param(build.get()));
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, keyType, nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) != 1)
        return nullptr;
    return key;
}

}  // namespace

EVP_PKEY* BuildPublicKey(const char* keyType, std::span<const HostKeyNumber> numbers) {
    return BuildKey(keyType, numbers, EVP_PKEY_PUBLIC_KEY);
}

EVP_PKEY* BuildKeyPair(const char* keyType, std::span<const HostKeyNumber> numbers) {
    return BuildKey(keyType, numbers, EVP_PKEY_KEYPAIR);
}

bool WriteKeyBlob(const EVP_PKEY* key, std::string_view typeName, std::span<const char* const> parameters,
                  IDvPacketBuffer& out) {
    // The blob replaces what the buffer held. After a failure the buffer may hold just the first
    // part of it.
    out.length = 0;
    if (!key || !PutSshString(out, typeName.data(), typeName.size())) return false;
    for (const char* parameter : parameters) {
        BIGNUM* raw = nullptr;
        if (EVP_PKEY_get_bn_param(key, parameter, &raw) != 1) return false;
        // OpenSSL allocated the number because raw was null; the owner frees it on each pass, also
        // when the write fails.
        Bignum number(raw);
        if (!PutSshMpint(out, number.get())) return false;
    }
    return true;
}

bool VerifyDigestSignature(EVP_PKEY* key, bool rsaPadding, const EVP_MD* algorithm, const uint8_t* signature,
                           size_t signatureLength, const uint8_t* data, size_t length) {
    if (!key || !algorithm) return false;
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(data, length, digest, &digestLength, algorithm, nullptr) != 1) return false;
    KeyContext context(EVP_PKEY_CTX_new(key, nullptr));
    if (!context || EVP_PKEY_verify_init(context.get()) != 1) return false;
    if (rsaPadding && EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) return false;
    // Tells OpenSSL which digest the bytes are; for RSA, the algorithm named inside the padded
    // signature must match it.
    if (EVP_PKEY_CTX_set_signature_md(context.get(), algorithm) != 1) return false;
    // A mismatch gives 0 and other errors may give a negative value, so only exactly 1 counts as
    // valid.
    return EVP_PKEY_verify(context.get(), signature, signatureLength, digest, digestLength) == 1;
}
