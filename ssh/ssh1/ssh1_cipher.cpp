#include "ssh/ssh1/ssh1_cipher.h"

#include <openssl/crypto.h>

#include <cstring>

#include "ssh/crypto/openssl_library.h"
#include "ssh/options/ssh_options.h"

namespace {

constexpr size_t kDesKeyBytes = 8;

void ReverseWords(uint8_t* data, size_t length) {
    for (size_t i = 0; i + 4 <= length; i += 4) {
        std::swap(data[i], data[i + 3]);
        std::swap(data[i + 1], data[i + 2]);
    }
}

}  // namespace

IDvSsh1Cipher::~IDvSsh1Cipher() {
    for (EVP_CIPHER_CTX* context : contexts_) EVP_CIPHER_CTX_free(context);
}

std::unique_ptr<IDvSsh1Cipher> IDvSsh1Cipher::Create(uint8_t number,
                                                     const uint8_t key[kSsh1SessionKeyBytes]) {
    if (number != kSsh1CipherDes && number != kSsh1CipherBlowfish) number = kSsh1Cipher3Des;
    std::unique_ptr<IDvSsh1Cipher> cipher(new IDvSsh1Cipher(number));
    if (number == kSsh1Cipher3Des) {
        if (!cipher->tripleDes_[0].Init(key, 24, true) || !cipher->tripleDes_[1].Init(key, 24, false))
            return nullptr;
        return cipher;
    }
    const uint8_t iv[8] = {};
    uint8_t desKey[3 * kDesKeyBytes];
    // Single DES as DES-EDE3 with one key thrice, which the default provider offers.
    for (size_t i = 0; i < 3; ++i) std::memcpy(desKey + i * kDesKeyBytes, key, kDesKeyBytes);
    const bool blowfish = number == kSsh1CipherBlowfish;
    const EVP_CIPHER* type =
        FetchOpenSslCipher(blowfish ? OpenSslCipher::kBlowfishCbc : OpenSslCipher::kDesEde3Cbc);
    for (int direction = 0; direction < 2; ++direction) {
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        cipher->contexts_[direction] = context;
        if (!context || !type ||
            EVP_CipherInit_ex2(context, type, nullptr, nullptr, direction == 0, nullptr) != 1 ||
            (blowfish && EVP_CIPHER_CTX_set_key_length(context, kSsh1SessionKeyBytes) != 1) ||
            EVP_CipherInit_ex2(context, nullptr, blowfish ? key : desKey, iv, direction == 0, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
            OPENSSL_cleanse(desKey, sizeof desKey);
            return nullptr;
        }
    }
    OPENSSL_cleanse(desKey, sizeof desKey);
    return cipher;
}

const char* IDvSsh1Cipher::Name() const {
    return number_ == kSsh1CipherDes ? "des" : number_ == kSsh1CipherBlowfish ? "blowfish" : "3des";
}

bool IDvSsh1Cipher::Process(bool encrypt, uint8_t* data, size_t length) {
    const int direction = encrypt ? 0 : 1;
    if (number_ == kSsh1Cipher3Des) return tripleDes_[direction].Process(data, length);
    if (length % 8 != 0 || length > size_t(INT32_MAX)) return false;
    const bool blowfish = number_ == kSsh1CipherBlowfish;
    if (blowfish) ReverseWords(data, length);
    int written = 0;
    const bool ok = EVP_CipherUpdate(contexts_[direction], data, &written, data, int(length)) == 1 &&
                    size_t(written) == length;
    if (blowfish) ReverseWords(data, length);
    return ok;
}
