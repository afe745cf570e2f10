/*
 * Builds one OpenSSL RSA key from three private key encodings (DER, the ssh.com blob and the agent
 * blob), and produces the agent blob, the public blob and signatures from it. Each loader sorts
 * the numbers it reads into an array indexed by the kRsa constants and hands that array to Build,
 * which installs the result in key_. The exports and Sign work from key_, so a load has to succeed
 * before they give anything.
 */
#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include "ssh/crypto/host_key_support.h"
#include "ssh/keys/ssh_key.h"

namespace {

// Entry i names the OpenSSL parameter for numbers[i], so this order and the kRsa constants must
// change together.
constexpr const char* kParameters[kRsaNumberCount] = {
    OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,           OSSL_PKEY_PARAM_RSA_D,
    OSSL_PKEY_PARAM_RSA_FACTOR1,   OSSL_PKEY_PARAM_RSA_FACTOR2,     OSSL_PKEY_PARAM_RSA_EXPONENT1,
    OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
// The ssh-rsa public blob carries the exponent before the modulus, the reverse of the table above.
constexpr const char* kBlobOrder[] = {OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_N};
// The agent blob's order: n, e, d, iqmp, p, q.
constexpr int kAgentOrder[] = {kRsaN, kRsaE, kRsaD, kRsaIqmp, kRsaP, kRsaQ};

struct KeyContextDeleter {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct BnContextDeleter {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// d mod (prime - 1).
SecretBignum CrtExponent(const BIGNUM* d, const BIGNUM* prime, BN_CTX* context) {
    SecretBignum less(BN_secure_new());
    SecretBignum result(BN_secure_new());
    // A prime of 1 would leave a divisor of 0, so it is refused. With d = 27 and prime = 11 the
    // result is 27 mod 10 = 7.
    if (!less || !result || !BN_sub(less.get(), prime, BN_value_one()) || BN_is_zero(less.get()) ||
        !BN_mod(result.get(), d, less.get(), context))
        return nullptr;
    return result;
}

}  // namespace

EVP_PKEY* RsaPrivateKeyFromNumbers(SecretBignum numbers[kRsaNumberCount]) {
    // These six must come from the caller; the two CRT exponents are the only numbers derived
    // here.
    for (int i : {kRsaN, kRsaE, kRsaD, kRsaP, kRsaQ, kRsaIqmp})
        if (!numbers[i] || BN_is_zero(numbers[i].get())) return nullptr;
    // If either exponent is missing both are computed, and the results are stored in the caller's
    // array.
    if (!numbers[kRsaDmp1] || !numbers[kRsaDmq1]) {
        std::unique_ptr<BN_CTX, BnContextDeleter> context(BN_CTX_secure_new());
        if (!context) return nullptr;
        numbers[kRsaDmp1] = CrtExponent(numbers[kRsaD].get(), numbers[kRsaP].get(), context.get());
        numbers[kRsaDmq1] = CrtExponent(numbers[kRsaD].get(), numbers[kRsaQ].get(), context.get());
        if (!numbers[kRsaDmp1] || !numbers[kRsaDmq1]) return nullptr;
    }
    HostKeyNumber parameters[kRsaNumberCount];
    // The parameters only borrow the numbers, so the array must stay alive until the key is built.
    for (int i = 0; i < kRsaNumberCount; ++i) parameters[i] = {kParameters[i], numbers[i].get()};
    return BuildCheckedKeyPair("RSA", parameters);
}

bool IDvSshKeyRsa::Build(SecretBignum numbers[kRsaNumberCount]) {
    ReplaceKey(RsaPrivateKeyFromNumbers(numbers));
    return key_ != nullptr;
}

bool IDvSshKeyRsa::LoadDer(const BYTE* bytes, int32_t length) {
    SecretBignum numbers[kRsaNumberCount];
    // A failed read stops before Build, so ReplaceKey is not reached.
    return ReadDerNumbers(bytes, length, numbers, kRsaNumberCount) && Build(numbers);
}

bool IDvSshKeyRsa::LoadSshComBlob(const BYTE* bytes, int32_t length) {
    if (!bytes || length < 0) return false;
    SshReader reader(bytes, size_t(length));
    reader.Uint32();  // not used
    // The exponent is a number like the others: its bit count stands where it is due.
    SecretBignum numbers[kRsaNumberCount];
    if (!ReadSshComNumber(reader, numbers[kRsaE])) return false;
    // d, n, iqmp, then the primes: q first, p second.
    for (int slot : {kRsaD, kRsaN, kRsaIqmp, kRsaQ, kRsaP})
        if (!ReadSshComNumber(reader, numbers[slot])) return false;
    // The blob has no CRT exponents; their slots are still null and are filled during the build.
    return Build(numbers);
}

bool IDvSshKeyRsa::LoadAgentBlob(const BYTE* bytes, int32_t length) {
    SecretBignum read[6];
    if (!ReadAgentNumbers(bytes, length, read, 6)) return false;
    SecretBignum numbers[kRsaNumberCount];
    // For example, read[3] moves to numbers[kRsaIqmp]. The CRT exponents stay null here too.
    for (int i = 0; i < 6; ++i) numbers[kAgentOrder[i]] = std::move(read[i]);
    return Build(numbers);
}

int32_t IDvSshKeyRsa::SaveAgentBlob(IDvByteBuffer& out) const {
    if (!key_) return 0;
    SecretBignum numbers[6];
    const BIGNUM* raw[6];
    for (int i = 0; i < 6; ++i) {
        // Starting from null makes OpenSSL allocate the number. numbers[i] then owns it, while
        // raw[i] only borrows it for the write.
        BIGNUM* value = nullptr;
        if (EVP_PKEY_get_bn_param(key_, kParameters[kAgentOrder[i]], &value) != 1) return 0;
        numbers[i].reset(value);
        raw[i] = value;
    }
    return WriteAgentBlob(kTypeRsa, raw, 6, out);
}

bool IDvSshKeyRsa::GetPublicKeyBlob(IDvPacketBuffer& out) const {
    return WriteKeyBlob(key_, "ssh-rsa", kBlobOrder, out);
}

const BYTE* IDvSshKeyRsa::Sign(int32_t* length) {
    if (length) *length = 0;
    BYTE digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    const EVP_MD* algorithm = key_ ? FinishDigest(digest, &digestLength) : nullptr;
    if (!algorithm) return nullptr;
    std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter> context(EVP_PKEY_CTX_new(key_, nullptr));
    // The input is already a digest. Naming its algorithm makes the PKCS #1 padding include the
    // matching digest identifier, and both settings need a context initialised for signing.
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), algorithm) != 1)
        return nullptr;
    size_t size = 0;
    // A null output only asks for the size, 256 bytes for a 2048-bit key. The limit keeps the
    // casts to int32_t exact.
    if (EVP_PKEY_sign(context.get(), nullptr, &size, digest, digestLength) != 1 || size > INT32_MAX)
        return nullptr;
    BYTE* out = SignatureBuffer(int32_t(size));
    if (!out || EVP_PKEY_sign(context.get(), out, &size, digest, digestLength) != 1) return nullptr;
    if (length) *length = int32_t(size);
    return out;
}
