/*
 * Public keys are assembled from raw number bytes, the padding operations run through short-lived
 * OpenSSL contexts, and key numbers go out in the SSH-1 form that one shared writer produces. The
 * two RSA operations follow one pattern: ask OpenSSL for the room needed, run the operation, then
 * trim the result to its real length, with the output vector emptied at the start. The functions
 * keep no state between calls, so any order works.
 */
#include "ssh/keys/ssh1_rsa.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/rsa.h>

#include <memory>

#include "ssh/crypto/host_key_support.h"

namespace {

struct KeyContextDeleter {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter>;

// The bit count travels in two bytes, so a longer number would have its count cut off; both
// writers test this before WriteSsh1Number runs.
constexpr int32_t kMaxSsh1NumberBits = 0xFFFF;

// The number as an SSH-1 number at out (which has room for 2 + its bytes).
void WriteSsh1Number(const BIGNUM* number, BYTE* out) {
    // The count is in bits, not bytes: 65537 has 17 bits and becomes 00 11 01 00 01. Zero becomes
    // 00 00 with no bytes after it.
    const int bits = BN_num_bits(number);
    out[0] = BYTE(bits >> 8);
    out[1] = BYTE(bits);
    BN_bn2bin(number, out + 2);
}

}  // namespace

EVP_PKEY* RsaPublicKeyFromParts(std::span<const uint8_t> n, std::span<const uint8_t> e) {
    // A leading zero byte keeps ReadKeyNumber from taking a set top bit as a sign.
    std::vector<uint8_t> unsignedN(n.size() + 1, 0), unsignedE(e.size() + 1, 0);
    std::copy(n.begin(), n.end(), unsignedN.begin() + 1);
    std::copy(e.begin(), e.end(), unsignedE.begin() + 1);
    Bignum modulus = ReadKeyNumber(unsignedN);
    Bignum exponent = ReadKeyNumber(unsignedE);
    // RSA arithmetic in OpenSSL needs an odd modulus, so an even one stops here, as does one
    // shorter than 64 bits.
    if (!modulus || !exponent || !BN_is_odd(modulus.get()) || BN_num_bits(modulus.get()) < 64) return nullptr;
    const HostKeyNumber numbers[] = {{OSSL_PKEY_PARAM_RSA_N, modulus.get()},
                                     {OSSL_PKEY_PARAM_RSA_E, exponent.get()}};
    return BuildPublicKey("RSA", numbers);
}

bool RsaPublicEncrypt(const uint8_t* bytes, size_t count, EVP_PKEY* key, std::vector<uint8_t>& out) {
    out.clear();
    if (!key) return false;
    KeyContext context(EVP_PKEY_CTX_new(key, nullptr));
    size_t size = 0;
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &size, bytes, count) != 1)
        return false;
    // The first call gives only an upper bound for the size; the second writes the bytes and sets
    // size to the length used.
    out.resize(size);
    if (EVP_PKEY_encrypt(context.get(), out.data(), &size, bytes, count) != 1) {
        out.clear();
        return false;
    }
    // As long as the modulus: a shorter result is right-aligned behind zero bytes.
    const size_t modulusBytes = size_t(EVP_PKEY_get_size(key));
    out.resize(size);
    if (size < modulusBytes) out.insert(out.begin(), modulusBytes - size, 0);
    return true;
}

bool RsaPrivateDecrypt(std::span<const uint8_t> cipher, EVP_PKEY* key, std::vector<uint8_t>& out) {
    out.clear();
    if (!key) return false;
    const size_t modulusBytes = size_t(EVP_PKEY_get_size(key));
    if (cipher.size() > modulusBytes) return false;
    // SSH-1 numbers drop leading zero bytes, but the decryption expects a block as long as the
    // modulus. With a 1024-bit key, a 126-byte challenge gets two zero bytes in front.
    std::vector<uint8_t> padded(modulusBytes - cipher.size(), 0);
    padded.insert(padded.end(), cipher.begin(), cipher.end());
    KeyContext context(EVP_PKEY_CTX_new(key, nullptr));
    size_t size = 0;
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(context.get(), nullptr, &size, padded.data(), padded.size()) != 1)
        return false;
    out.resize(size);
    if (EVP_PKEY_decrypt(context.get(), out.data(), &size, padded.data(), padded.size()) != 1) {
        // A failed call may have left part of the plaintext behind, so it is wiped before the
        // vector lets go of it.
        OPENSSL_cleanse(out.data(), out.size());
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

int32_t PutSsh1MpInts(const EVP_PKEY* key, IDvByteBuffer& out, const char* const* parameters, int count,
                      int32_t offset) {
    if (!key || offset < 0) return -1;
    int32_t written = 0;
    for (int i = 0; i < count; ++i) {
        BIGNUM* raw = nullptr;
        if (EVP_PKEY_get_bn_param(key, parameters[i], &raw) != 1) return -1;
        // OpenSSL hands out a fresh copy that belongs to this function. It may be a private
        // number, so it is cleared on every way out of the loop body.
        std::unique_ptr<BIGNUM, decltype(&BN_clear_free)> number(raw, BN_clear_free);
        if (BN_num_bits(raw) > kMaxSsh1NumberBits) return -1;
        const int32_t size = 2 + BN_num_bytes(raw);
        // The end counts from the start of the buffer, so numbers already written, and whatever
        // stands before offset, are included in the room asked for. After a -1, earlier numbers
        // may already be in the buffer.
        const int32_t end = offset + written + size;
        if (end > out.capacity && !out.Reserve(end, offset + written > 0 ? offset + written : 0)) return -1;
        WriteSsh1Number(raw, out.data + offset + written);
        written += size;
    }
    return written;
}

bool PutSsh1Number(IDvPacketBuffer& out, const BIGNUM* number) {
    if (!number || BN_num_bits(number) > kMaxSsh1NumberBits) return false;
    const int32_t size = 2 + BN_num_bytes(number);
    if (!out.Reserve(out.length + size)) return false;
    WriteSsh1Number(number, out.data + out.length);
    // The length moves only after the number is written, so a refused number leaves the message as
    // long as it was.
    out.length += size;
    return true;
}
