/*
 * Loads DSA keys from three encodings, saves them for the agent and makes 40-byte signatures. The
 * loaders sort their input into one slot order and hand it to Build, which refuses missing or zero
 * numbers before the base class checks and adopts the pair. Signing ends the digest held in the
 * base class, has OpenSSL sign it, and repacks the DER result into two fixed halves in the shared
 * signature buffer.
 */
#include <openssl/core_names.h>
#include <openssl/obj_mac.h>

#include <algorithm>

#include "ssh/crypto/host_key_support.h"
#include "ssh/keys/private_key_der.h"
#include "ssh/keys/ssh_key.h"

namespace {

// The slots of the five numbers, in the DER and agent order.
enum { kP, kQ, kG, kY, kX, kDsaNumbers };

// Indexed by the slots above, so both lists must change together.
constexpr const char* kParameters[kDsaNumbers] = {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q,
                                                  OSSL_PKEY_PARAM_FFC_G, OSSL_PKEY_PARAM_PUB_KEY,
                                                  OSSL_PKEY_PARAM_PRIV_KEY};
// The public numbers only; x must not appear here, because this list goes into the public key
// blob.
constexpr const char* kBlobOrder[] = {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G,
                                      OSSL_PKEY_PARAM_PUB_KEY};
// RFC 4253 §6.6: r and s, 160 bits each.
constexpr int32_t kHalfBytes = 20;
constexpr int32_t kSignatureBytes = 2 * kHalfBytes;
constexpr uint32_t kIntegerTag = 2;

struct KeyContextDeleter {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// A DER INTEGER right-aligned into 20 bytes; false when it has more significant bytes.
bool PutHalf(std::span<const uint8_t> value, BYTE* out) {
    while (!value.empty() && value[0] == 0) value = value.subspan(1);
    // DER puts a zero before a value with its top bit set, so a 21-byte r can still fit once that
    // zero is gone. A 19-byte value gets one zero in front, which keeps s at a fixed place.
    if (value.size() > size_t(kHalfBytes)) return false;
    std::fill(out, out + kHalfBytes, BYTE(0));
    std::copy(value.begin(), value.end(), out + (kHalfBytes - int32_t(value.size())));
    return true;
}

}  // namespace

bool IDvSshKeyDsa::Build(SecretBignum numbers[5]) {
    // The old key goes first, so numbers refused from here on leave the object without a key. A
    // loader whose reading fails never gets here and keeps the old one.
    ReplaceKey(nullptr);
    for (int i = 0; i < kDsaNumbers; ++i)
        if (!numbers[i] || BN_is_zero(numbers[i].get())) return false;
    HostKeyNumber parameters[kDsaNumbers];
    // The parameters only point at the numbers, which the calling loader owns and keeps alive
    // until this returns.
    for (int i = 0; i < kDsaNumbers; ++i) parameters[i] = {kParameters[i], numbers[i].get()};
    return AdoptKeyPair("DSA", parameters);
}

bool IDvSshKeyDsa::LoadDer(const BYTE* bytes, int32_t length) {
    SecretBignum numbers[kDsaNumbers];
    return ReadDerNumbers(bytes, length, numbers, kDsaNumbers) && Build(numbers);
}

bool IDvSshKeyDsa::LoadSshComBlob(const BYTE* bytes, int32_t length) {
    if (!bytes || length < 0) return false;
    SshReader reader(bytes, size_t(length));
    // Stepping over these two words brings the reader to p.
    reader.Uint32();  // not used
    reader.Uint32();  // not used
    SecretBignum numbers[kDsaNumbers];
    // p, g, q, y, x.
    for (int slot : {kP, kG, kQ, kY, kX})
        if (!ReadSshComNumber(reader, numbers[slot])) return false;
    return Build(numbers);
}

bool IDvSshKeyDsa::LoadAgentBlob(const BYTE* bytes, int32_t length) {
    SecretBignum numbers[kDsaNumbers];
    return ReadAgentNumbers(bytes, length, numbers, kDsaNumbers) && Build(numbers);
}

int32_t IDvSshKeyDsa::SaveAgentBlob(IDvByteBuffer& out) const {
    if (!key_) return 0;
    SecretBignum numbers[kDsaNumbers];
    // Plain pointers for the writer, while numbers owns the copies and wipes them, x included, on
    // early returns too.
    const BIGNUM* raw[kDsaNumbers];
    for (int i = 0; i < kDsaNumbers; ++i) {
        BIGNUM* value = nullptr;
        if (EVP_PKEY_get_bn_param(key_, kParameters[i], &value) != 1) return 0;
        numbers[i].reset(value);
        raw[i] = value;
    }
    // The blob starts with the kind byte, which must be taken off before LoadAgentBlob can read it
    // back.
    return WriteAgentBlob(kTypeDsa, raw, kDsaNumbers, out);
}

bool IDvSshKeyDsa::GetPublicKeyBlob(IDvPacketBuffer& out) const {
    return WriteKeyBlob(key_, "ssh-dss", kBlobOrder, out);
}

const BYTE* IDvSshKeyDsa::Sign(int32_t* length) {
    if (length) *length = 0;
    BYTE digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // This ends the running digest, so each signature needs RestartDigest and its data fed anew.
    // Without a key the digest is left as it is.
    const EVP_MD* algorithm = key_ ? FinishDigest(digest, &digestLength) : nullptr;
    // "ssh-dss" signs SHA-1 digests only (RFC 4253 §6.6).
    if (!algorithm || EVP_MD_get_type(algorithm) != NID_sha1) return nullptr;
    std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter> context(EVP_PKEY_CTX_new(key_, nullptr));
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha1()) != 1)
        return nullptr;
    // OpenSSL gives the signature as DER SEQUENCE { INTEGER r, INTEGER s } (RFC 3279 §2.2.2).
    BYTE der[128];
    // Ample room: with a 160-bit q, each INTEGER takes at most 2 + 21 bytes, so the whole SEQUENCE
    // takes at most 2 + 2 * 23 = 48.
    size_t size = sizeof der;
    if (EVP_PKEY_sign(context.get(), der, &size, digest, digestLength) != 1) return nullptr;
    size_t position = 0;
    DerElement sequence, r, s;
    if (!ReadDerElement({der, size}, position, sequence)) return nullptr;
    size_t inner = 0;
    // Both reads share inner, so s is taken from where r ended.
    if (!ReadDerElement(sequence.value, inner, r) || !ReadDerElement(sequence.value, inner, s) ||
        r.tag != kIntegerTag || s.tag != kIntegerTag)
        return nullptr;
    BYTE* out = SignatureBuffer(kSignatureBytes);
    // A key with a larger q can load, but r or s over 20 bytes is refused here. The earlier
    // signature may already be overwritten by then.
    if (!out || !PutHalf(r.value, out) || !PutHalf(s.value, out + kHalfBytes)) return nullptr;
    // Set last, so a caller sees a nonzero length only together with a signature.
    if (length) *length = kSignatureBytes;
    return out;
}
