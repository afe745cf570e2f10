/*
 * Turns number fields from three encodings into big numbers that are wiped when freed, checks that
 * a built key pair belongs together, and keeps the key, running digest and signature buffer that
 * the algorithm classes share. A load goes from one of the readers through the derived class to
 * AdoptKeyPair, which replaces the held key only after the check passes. For signing,
 * RestartDigest comes first, then UpdateDigest for the data, and the derived class ends with
 * FinishDigest and SignatureBuffer.
 */
#include "ssh/keys/ssh_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>

#include "common/big_endian.h"
#include "ssh/crypto/ssh_limits.h"
#include "ssh/keys/private_key_der.h"

namespace {

// The extra byte admits the zero that DER puts before a number whose top bit is set: a 2048-bit
// modulus takes 257 bytes there.
constexpr size_t kMaxNumberBytes = size_t(kMaxHostKeyModulusBits) / 8 + 1;

// Empty input gives the number zero, not null, so callers that need a nonzero value test for it
// themselves. The size limit also keeps the cast to int in range.
SecretBignum SecretNumber(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxNumberBytes) return nullptr;
    SecretBignum number(BN_secure_new());
    if (!number || !BN_bin2bn(bytes.data(), int(bytes.size()), number.get())) return nullptr;
    return number;
}

// A signature that the private half makes over a fixed text verifies with the public half.
bool SignatureRoundTrip(EVP_PKEY* key) {
    static constexpr unsigned char kText[] = "key pair check";
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[kMaxNumberBytes + 64];
    size_t size = sizeof signature;
    // One context serves both directions: the verify init resets it after signing. The text's
    // closing zero byte is included on both sides, and size shrinks from the buffer's room to the
    // signature's length in between.
    bool valid = context && EVP_DigestSignInit(context, nullptr, EVP_sha1(), nullptr, key) == 1 &&
                 EVP_DigestSign(context, signature, &size, kText, sizeof kText) == 1 &&
                 EVP_DigestVerifyInit(context, nullptr, EVP_sha1(), nullptr, key) == 1 &&
                 EVP_DigestVerify(context, signature, size, kText, sizeof kText) == 1;
    EVP_MD_CTX_free(context);
    return valid;
}

// The RSA numbers agree with each other: n = p q, dmp1 = d mod (p - 1), dmq1 = d mod (q - 1)
// and iqmp q = 1 mod p.
bool RsaNumbersAgree(EVP_PKEY* key) {
    // The order matters: the loop below finds dmp1 and dmq1 at 4 + i, and iqmp is at 6.
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,           OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1,     OSSL_PKEY_PARAM_RSA_FACTOR2,
                           OSSL_PKEY_PARAM_RSA_EXPONENT1,   OSSL_PKEY_PARAM_RSA_EXPONENT2,
                           OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    BIGNUM* numbers[7] = {};
    bool agree = true;
    // After the first missing number no more are fetched. Their slots stay null, which the
    // clean-up at the end accepts, so failure needs no separate exit.
    for (int i = 0; i < 7; ++i) agree = agree && EVP_PKEY_get_bn_param(key, names[i], &numbers[i]) == 1;
    BN_CTX* context = BN_CTX_secure_new();
    BIGNUM* work = BN_secure_new();
    BIGNUM* less = BN_secure_new();
    agree = agree && context && work && less;
    const BIGNUM *n = numbers[0], *d = numbers[1], *p = numbers[2], *q = numbers[3];
    // A small key that passes: p = 11, q = 3, n = 33, d = 7, with dmp1 = 7 mod 10 = 7, dmq1 = 7
    // mod 2 = 1 and iqmp = 4, since 4 * 3 = 12 = 1 mod 11.
    if (agree) agree = BN_mul(work, p, q, context) && BN_cmp(work, n) == 0;
    for (int i = 0; agree && i < 2; ++i) {
        const BIGNUM* prime = i == 0 ? p : q;
        // A factor of 1 would make the divisor zero, so it is refused before the division.
        agree = BN_sub(less, prime, BN_value_one()) && !BN_is_zero(less) && BN_mod(work, d, less, context) &&
                BN_cmp(work, numbers[4 + i]) == 0;
    }
    if (agree) agree = BN_mod_mul(work, numbers[6], q, p, context) && BN_is_one(work);
    for (BIGNUM* number : numbers) BN_clear_free(number);
    BN_clear_free(work);
    BN_clear_free(less);
    BN_CTX_free(context);
    return agree;
}

// The halves of the pair belong together. For RSA the full pairwise check also tests both
// factors for primality, which costs tens of milliseconds at every login; the numbers' own
// relations and a signature round trip show the same fit: a private exponent that does not
// belong to n and e makes no signature that verifies.
bool KeyPairFits(EVP_PKEY* key) {
    // The cheap number relations run first; a signature is made only when they hold. Other key
    // types take OpenSSL's own pairwise check below.
    if (EVP_PKEY_is_a(key, "RSA")) return RsaNumbersAgree(key) && SignatureRoundTrip(key);
    EVP_PKEY_CTX* check = EVP_PKEY_CTX_new(key, nullptr);
    const bool valid = check && EVP_PKEY_pairwise_check(check) == 1;
    EVP_PKEY_CTX_free(check);
    return valid;
}

}  // namespace

// The allocation can fail, and a constructor without exceptions cannot report it; the digest
// methods therefore test digest_ and fail instead.
IDvSshKey::IDvSshKey() : digest_(EVP_MD_CTX_new()) {}

IDvSshKey::~IDvSshKey() {
    EVP_PKEY_free(key_);
    if (signature_) OPENSSL_cleanse(signature_, size_t(signatureSize_));
    std::free(signature_);
    EVP_MD_CTX_free(digest_);
}

void IDvSshKey::ReplaceKey(EVP_PKEY* key) {
    // The old key goes first, so the key passed in must not be the one already held. Null simply
    // drops the held key.
    EVP_PKEY_free(key_);
    key_ = key;
}

EVP_PKEY* BuildCheckedKeyPair(const char* keyType, std::span<const HostKeyNumber> numbers) {
    EVP_PKEY* key = BuildKeyPair(keyType, numbers);
    if (!key) return nullptr;
    // Until the check passes the new pair belongs to this function, so a refused one is freed
    // here.
    if (!KeyPairFits(key)) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

bool IDvSshKey::AdoptKeyPair(const char* keyType, std::span<const HostKeyNumber> numbers) {
    EVP_PKEY* key = BuildCheckedKeyPair(keyType, numbers);
    // On failure the held key is untouched; a class that wants it gone calls ReplaceKey(nullptr)
    // beforehand.
    if (!key) return false;
    ReplaceKey(key);
    return true;
}

bool IDvSshKey::RestartDigest(const EVP_MD* digest) {
    // Starting again throws away data fed earlier, so an abandoned digest cannot leak into the
    // next signature.
    return digest_ && digest && EVP_DigestInit_ex(digest_, digest, nullptr) == 1;
}

bool IDvSshKey::UpdateDigest(const void* data, size_t length) {
    return digest_ && EVP_DigestUpdate(digest_, data, length) == 1;
}

const EVP_MD* IDvSshKey::FinishDigest(BYTE* digest, unsigned int* length) {
    *length = 0;
    // Null when no digest was ever started. The algorithm is returned so that the signer knows
    // which digest it is about to sign.
    const EVP_MD* algorithm = digest_ ? EVP_MD_CTX_get0_md(digest_) : nullptr;
    if (!algorithm || EVP_DigestFinal_ex(digest_, digest, length) != 1) return nullptr;
    return algorithm;
}

BYTE* IDvSshKey::SignatureBuffer(int32_t size) {
    // The buffer only grows. Growing replaces it without copying, which ends the life of pointers
    // returned earlier; if the allocation fails, the old buffer stays.
    if (size <= signatureSize_) return signature_;
    BYTE* bigger = static_cast<BYTE*>(std::malloc(size_t(size)));
    if (!bigger) return nullptr;
    if (signature_) OPENSSL_cleanse(signature_, size_t(signatureSize_));
    std::free(signature_);
    signature_ = bigger;
    signatureSize_ = size;
    return signature_;
}

int32_t IDvSshKey::WriteAgentBlob(int kind, const BIGNUM* const* numbers, int count, IDvByteBuffer& out) {
    // The whole length is summed first, in 64 bits so that it cannot wrap before the limit test,
    // and the writes below then need no checks. Numbers 5 and 300 give 1 + (4 + 1) + (4 + 2) = 12
    // bytes.
    int64_t total = 1;
    for (int i = 0; i < count; ++i) total += 4 + (numbers[i] ? BN_num_bytes(numbers[i]) : 0);
    if (total > INT32_MAX || !out.Reserve(int32_t(total), 0)) return 0;
    BYTE* at = out.data;
    *at++ = BYTE(kind);
    for (int i = 0; i < count; ++i) {
        // A null number is written like zero: length 0 and no bytes.
        const uint32_t bytes = numbers[i] ? uint32_t(BN_num_bytes(numbers[i])) : 0;
        StoreUint32(at, bytes);
        at += 4;
        if (bytes > 0) at += BN_bn2bin(numbers[i], at);
    }
    return int32_t(total);
}

bool ReadDerNumbers(const BYTE* bytes, int32_t length, SecretBignum* numbers, int count) {
    if (!bytes || length < 0) return false;
    const std::span<const uint8_t> data(bytes, size_t(length));
    size_t position = 0;
    for (int i = 0; i < count; ++i) {
        DerElement element;
        // Each read moves position past its element. Bytes after the last wanted number are not
        // looked at, and on failure the numbers already read stay in the caller's array.
        if (!ReadDerElement(data, position, element)) return false;
        numbers[i] = SecretNumber(element.value);
        if (!numbers[i]) return false;
    }
    return true;
}

bool ReadSshComNumber(SshReader& reader, SecretBignum& number) {
    const uint32_t bits = reader.Uint32();
    // The limit is tested on the bit count before any bytes are taken. The count then rounds up to
    // whole bytes: 17 bits take 3.
    if (!reader.Ok() || bits > uint32_t(kMaxHostKeyModulusBits)) return false;
    const std::span<const uint8_t> bytes = reader.Bytes((size_t(bits) + 7) / 8);
    if (!reader.Ok()) return false;
    number = SecretNumber(bytes);
    return number != nullptr;
}

bool ReadAgentNumbers(const BYTE* bytes, int32_t length, SecretBignum* numbers, int count) {
    if (!bytes || length < 0) return false;
    SshReader reader(bytes, size_t(length));
    for (int i = 0; i < count; ++i) {
        const std::span<const uint8_t> value = reader.String();
        if (!reader.Ok()) return false;
        numbers[i] = SecretNumber(value);
        if (!numbers[i]) return false;
    }
    return true;
}
