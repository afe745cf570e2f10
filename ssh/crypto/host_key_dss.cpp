/*
 * Reads DSA host keys from their SSH blobs, writes them back and checks signatures with OpenSSL.
 * ParsePublicKey has to succeed first, because the other two methods work on the key it builds and
 * fail without one. Signatures arrive as raw r and s and are turned into DER before the shared
 * digest verifier checks them.
 */
#include <openssl/core_names.h>
#include <openssl/dsa.h>

#include "ssh/crypto/host_key_support.h"
#include "ssh/crypto/ssh_host_key.h"
#include "ssh/crypto/ssh_reader.h"

namespace {

constexpr const char* kBlobOrder[] = {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G,
                                      OSSL_PKEY_PARAM_PUB_KEY};
// r and s, 160 bits each, unsigned big-endian (RFC 4253 §6.6).
constexpr size_t kSignatureHalf = 20;

struct DsaSignatureDeleter {
    void operator()(DSA_SIG* s) const { DSA_SIG_free(s); }
};

}  // namespace

bool IDvSshHostKeyDss::ParsePublicKey(const uint8_t* blob, size_t length) {
    // The old key is dropped first, so a blob that fails to parse cannot leave an earlier key in
    // use.
    ReplaceKey(nullptr);
    SshReader reader(blob, length);
    if (!reader.StringEqualsIgnoringCase("ssh-dss")) return false;
    // Each Mpint call moves the reader on, so these statements must stay in the wire order p, q,
    // g, y. The reader's own state is checked once, after the last one.
    const Bignum p = ReadKeyNumber(reader.Mpint());
    const Bignum q = ReadKeyNumber(reader.Mpint());
    const Bignum g = ReadKeyNumber(reader.Mpint());
    const Bignum y = ReadKeyNumber(reader.Mpint());
    if (!reader.Ok() || !p || !q || !g || !y) return false;
    const HostKeyNumber numbers[] = {{OSSL_PKEY_PARAM_FFC_P, p.get()},
                                     {OSSL_PKEY_PARAM_FFC_Q, q.get()},
                                     {OSSL_PKEY_PARAM_FFC_G, g.get()},
                                     {OSSL_PKEY_PARAM_PUB_KEY, y.get()}};
    ReplaceKey(BuildPublicKey("DSA", numbers));
    return HasKey();
}

bool IDvSshHostKeyDss::VerifySignature(const uint8_t* signature, size_t signatureLength, const uint8_t* data,
                                       size_t length) const {
    if (!key_) return false;
    SshReader reader(signature, signatureLength);
    if (!reader.StringEqualsIgnoringCase("ssh-dss")) return false;
    const std::span<const uint8_t> value = reader.String();
    // Exactly 40 bytes: r is bytes 0 to 19 and s is bytes 20 to 39.
    if (!reader.Ok() || value.size() != 2 * kSignatureHalf) return false;
    std::unique_ptr<DSA_SIG, DsaSignatureDeleter> parts(DSA_SIG_new());
    BIGNUM* r = BN_bin2bn(value.data(), int(kSignatureHalf), nullptr);
    BIGNUM* s = BN_bin2bn(value.data() + kSignatureHalf, int(kSignatureHalf), nullptr);
    // DSA_SIG_set0 takes over r and s only when it succeeds. On any failure here they still belong
    // to this method and are freed; BN_free accepts null.
    if (!parts || !r || !s || DSA_SIG_set0(parts.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    // The verifier takes the DER form.
    unsigned char* encoded = nullptr;
    // With encoded null, OpenSSL allocates the output itself, which is why OPENSSL_free releases
    // it after the check.
    const int encodedLength = i2d_DSA_SIG(parts.get(), &encoded);
    if (encodedLength <= 0) return false;
    const bool valid = VerifyDigestSignature(key_, false, EVP_sha1(), encoded, size_t(encodedLength), data, length);
    OPENSSL_free(encoded);
    return valid;
}

bool IDvSshHostKeyDss::GetPublicKeyBlob(IDvPacketBuffer& out, const char** typeName) const {
    if (typeName) *typeName = Name();
    return WriteKeyBlob(key_, Name(), kBlobOrder, out);
}
