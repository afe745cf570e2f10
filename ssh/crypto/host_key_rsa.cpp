/*
 * Reads RSA host keys from their SSH blobs, writes them back and checks PKCS #1 signatures.
 * ParsePublicKey must succeed before the other methods can work. The blob carries the same key
 * type whichever signature method is in use, while signatures must carry the object's own
 * signature name.
 */
#include <openssl/core_names.h>

#include <vector>

#include "ssh/crypto/host_key_support.h"
#include "ssh/crypto/ssh_host_key.h"
#include "ssh/crypto/ssh_limits.h"
#include "ssh/crypto/ssh_reader.h"

namespace {
constexpr const char* kBlobOrder[] = {OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_N};
}

bool IDvSshHostKeyRsa::ParsePublicKey(const uint8_t* blob, size_t length) {
    ReplaceKey(nullptr);
    SshReader reader(blob, length);
    if (!reader.StringEqualsIgnoringCase(kKeyType)) return false;
    const Bignum e = ReadKeyNumber(reader.Mpint());
    const Bignum n = ReadKeyNumber(reader.Mpint());
    if (!reader.Ok() || !e || !n || BN_num_bits(n.get()) < kMinRsaHostKeyModulusBits) return false;
    // OpenSSL finds these by name, so their order is free, unlike that of kBlobOrder, which sets
    // the blob's layout.
    const HostKeyNumber numbers[] = {{OSSL_PKEY_PARAM_RSA_N, n.get()}, {OSSL_PKEY_PARAM_RSA_E, e.get()}};
    ReplaceKey(BuildPublicKey("RSA", numbers));
    return HasKey();
}

bool IDvSshHostKeyRsa::VerifySignature(const uint8_t* signature, size_t signatureLength, const uint8_t* data,
                                       size_t length) const {
    if (!key_) return false;
    SshReader reader(signature, signatureLength);
    if (!reader.StringEqualsIgnoringCase(signatureName_)) return false;
    const std::span<const uint8_t> value = reader.String();
    const size_t modulusBytes = size_t(EVP_PKEY_get_size(key_));
    // A 2048-bit key has modulusBytes 256: a 255-byte value gets one zero byte in front, a
    // 257-byte one is refused. Without this check the subtraction below could wrap around.
    if (!reader.Ok() || value.empty() || value.size() > modulusBytes) return false;
    // A signature shorter than the modulus is the same number without its leading zeros;
    // the verifier takes only the full width.
    std::vector<uint8_t> padded(modulusBytes - value.size(), 0);
    padded.insert(padded.end(), value.begin(), value.end());
    return VerifyDigestSignature(key_, true, digest_, padded.data(), padded.size(), data, length);
}

bool IDvSshHostKeyRsa::GetPublicKeyBlob(IDvPacketBuffer& out, const char** typeName) const {
    if (typeName) *typeName = kKeyType;
    return WriteKeyBlob(key_, kKeyType, kBlobOrder, out);
}
