/*
 * Runs a descriptor's cipher on an OpenSSL EVP context. Filling a descriptor points its appData at
 * a row of one algorithm table, which init and the data callbacks look up, while the EVP context
 * sits in the cipher context's cipherData. Init has to run before any data, since it makes the EVP
 * context; later inits reuse it with a new key or IV. SSH1 Blowfish replaces just the data
 * callback and wraps the common one.
 */
#include "ssh/crypto/builtin_cipher_callbacks.h"

#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

struct BuiltinAlgorithm {
    OpenSslCipher cipher;
    size_t unit;       // bytes one call must be a multiple of (1 for a stream cipher)
    bool counterMode;  // a trailing partial block is left as it is (SSH packets are whole blocks)
};

// Rows are picked by the numeric value of OpenSslCipher, so they must stand in the enum's order;
// the assert below checks their count, not their order.
constexpr BuiltinAlgorithm kAlgorithms[] = {
    {OpenSslCipher::kAes128Cbc, 16, false}, {OpenSslCipher::kAes192Cbc, 16, false},
    {OpenSslCipher::kAes256Cbc, 16, false}, {OpenSslCipher::kAes128Ctr, 16, true},
    {OpenSslCipher::kAes192Ctr, 16, true},  {OpenSslCipher::kAes256Ctr, 16, true},
    {OpenSslCipher::kDesEde3Cbc, 8, false}, {OpenSslCipher::kBlowfishCbc, 8, false},
    {OpenSslCipher::kCast5Cbc, 8, false},   {OpenSslCipher::kRc4, 1, false},
    {OpenSslCipher::kDesCbc, 8, false},
};
static_assert(std::size(kAlgorithms) == size_t(OpenSslCipher::kCount));

// Lives in zeroed cipherData, so a null evp means that no EVP context has been made yet.
struct BuiltinState {
    EVP_CIPHER_CTX* evp;
};

// The cast relies on FillBuiltinCipherCallbacks having set appData; a descriptor using these
// callbacks must not put anything else there.
const BuiltinAlgorithm& AlgorithmOf(const IDvSshCipherContext* context) {
    return *static_cast<const BuiltinAlgorithm*>(context->cipher->appData);
}

int BuiltinInit(IDvSshCipherContext* context, const uint8_t* key, const uint8_t* iv, int encrypt) {
    auto* state = static_cast<BuiltinState*>(context->cipherData);
    const EVP_CIPHER* cipher = FetchOpenSslCipher(AlgorithmOf(context).cipher);
    if (!cipher) return 0;
    if (!state->evp && !(state->evp = EVP_CIPHER_CTX_new())) return 0;
    if (!EVP_CIPHER_CTX_get0_cipher(state->evp)) {
        // Bind the algorithm first: a variable-length key (SSH1's 32-byte Blowfish key) is
        // set before the key itself.
        if (EVP_CipherInit_ex2(state->evp, cipher, nullptr, nullptr, encrypt, nullptr) != 1) return 0;
        if (EVP_CIPHER_CTX_get_key_length(state->evp) != context->cipher->keyLength &&
            EVP_CIPHER_CTX_set_key_length(state->evp, context->cipher->keyLength) != 1)
            return 0;
    }
    // The null cipher keeps the one bound above, and a null key or IV leaves that part as the
    // context has it.
    if (EVP_CipherInit_ex2(state->evp, nullptr, key, iv, encrypt, nullptr) != 1) return 0;
    // SSH pads its packets itself.
    return EVP_CIPHER_CTX_set_padding(state->evp, 0);
}

int BuiltinDoCipher(IDvSshCipherContext* context, uint8_t* out, const uint8_t* in, size_t length) {
    auto* state = static_cast<BuiltinState*>(context->cipherData);
    const BuiltinAlgorithm& algorithm = AlgorithmOf(context);
    // With a unit of 16, a length of 36 gives whole = 32 and 4 bytes over: CBC returns 0, counter
    // mode ciphers just the 32. A unit of 1 leaves no remainder.
    const size_t whole = length - length % algorithm.unit;
    if (whole != length && !algorithm.counterMode) return 0;
    // EVP_CipherUpdate takes an int length, so a larger one is refused before the cast below.
    if (whole > size_t(INT_MAX) || !state->evp) return 0;
    if (whole > 0) {
        int produced = 0;
        if (EVP_CipherUpdate(state->evp, out, &produced, in, int(whole)) != 1 || size_t(produced) != whole)
            return 0;
    }
    if (whole != length && out != in) std::memcpy(out + whole, in + whole, length - whole);
    return 1;
}

// SSH1 "blowfish" runs Blowfish-CBC on little-endian words: every 32-bit word is byte-reversed
// before and after the CBC pass.
void ReverseWords(uint8_t* data, size_t length) {
    // Bytes 01 02 03 04 become 04 03 02 01, so a second pass restores them. The subtraction cannot
    // wrap, because at never exceeds length.
    for (size_t at = 0; length - at >= 4; at += 4) {
        std::swap(data[at], data[at + 3]);
        std::swap(data[at + 1], data[at + 2]);
    }
}

int Ssh1BlowfishDoCipher(IDvSshCipherContext* context, uint8_t* out, const uint8_t* in, size_t length) {
    if (length % 8) return 0;
    // The reversal works in place, so the input is first moved to out and a separate in buffer
    // stays unchanged.
    if (out != in) std::memmove(out, in, length);
    ReverseWords(out, length);
    const int done = BuiltinDoCipher(context, out, out, length);
    ReverseWords(out, length);
    return done;
}

int BuiltinCleanup(IDvSshCipherContext* context) {
    auto* state = static_cast<BuiltinState*>(context->cipherData);
    if (state) {
        EVP_CIPHER_CTX_free(state->evp);
        // Nulled so that a repeated clean-up frees nothing twice; the state's own memory belongs
        // to the cipher context.
        state->evp = nullptr;
    }
    return 1;
}

// DES keys carry odd parity in the low bit of each byte (FIPS 46-3).
void SetOddParity(uint8_t* key, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        uint8_t high = key[i] & 0xFE;
        const int ones = __builtin_popcount(high);
        // The low bit makes the count of ones odd: 0x06 has two ones and becomes 0x07, while 0x03
        // is cut to 0x02, already odd, and stays 0x02.
        key[i] = uint8_t(high | (ones % 2 == 0 ? 1 : 0));
    }
}

// The pointer must have room for the descriptor's keyLength bytes, all of which are filled.
int RandomDesKeyControl(IDvSshCipherContext* context, int type, int, void* pointer) {
    if (type != kCipherControlRandomKey) return -1;
    auto* key = static_cast<uint8_t*>(pointer);
    const int length = context->cipher->keyLength;
    if (RAND_bytes(key, length) != 1) return 0;
    // Up to three 8-byte parts.
    SetOddParity(key, size_t(length < 24 ? length : 24));
    return 1;
}

}  // namespace

void FillBuiltinCipherCallbacks(IDvSshCipherDescriptor& descriptor, OpenSslCipher algorithm) {
    descriptor.init = BuiltinInit;
    descriptor.doCipher = BuiltinDoCipher;
    descriptor.cleanup = BuiltinCleanup;
    descriptor.contextSize = int32_t(sizeof(BuiltinState));
    const bool des = algorithm == OpenSslCipher::kDesEde3Cbc || algorithm == OpenSslCipher::kDesCbc;
    descriptor.control = des ? RandomDesKeyControl : nullptr;
    descriptor.appData = &kAlgorithms[size_t(algorithm)];
}

void FillSsh1BlowfishCallbacks(IDvSshCipherDescriptor& descriptor) {
    FillBuiltinCipherCallbacks(descriptor, OpenSslCipher::kBlowfishCbc);
    // Has to follow the common fill, which sets doCipher to BuiltinDoCipher.
    descriptor.doCipher = Ssh1BlowfishDoCipher;
}
