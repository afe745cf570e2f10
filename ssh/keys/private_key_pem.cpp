#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <string_view>

#include "ssh/crypto/openssl_library.h"
#include "ssh/crypto/ssh_cipher.h"
#include "ssh/keys/armour_reader.h"
#include "ssh/keys/private_key_der.h"
#include "ssh/keys/private_key_loaders.h"

namespace {

enum class PemCipher { kNone, kDesEde3Cbc, kAes128Cbc };

constexpr int32_t kDesIvBytes = 8;
constexpr int32_t kAesIvBytes = 16;
constexpr int32_t kDesKeyBytes = 24;
constexpr int32_t kAesKeyBytes = 16;
constexpr int32_t kSaltBytes = 8;
constexpr int32_t kMaxIvBytes = 16;

// RFC 1421 §4.6.1.1 and §4.6.1.3, as OpenSSL writes them.
struct PemHeaders {
    bool malformed = false;
    PemCipher cipher = PemCipher::kNone;
    BYTE iv[kMaxIvBytes] = {};
};

bool StartsWithIgnoringCase(const BYTE* text, int32_t length, std::string_view prefix) {
    return size_t(length) >= prefix.size() && EqualsIgnoringCase({text, prefix.size()}, prefix);
}

int HexValue(BYTE c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int32_t SkipBlanks(const BYTE* line, int32_t length, int32_t i) {
    while (i < length && (line[i] == ' ' || line[i] == '\t')) ++i;
    return i;
}

// "4,ENCRYPTED".
bool ParseProcType(const BYTE* line, int32_t length, int32_t i) {
    i = SkipBlanks(line, length, i);
    if (i >= length || line[i] != '4') return false;
    ++i;
    if (i >= length || (line[i] != ',' && line[i] != ' ')) return false;
    i = SkipBlanks(line, length, i + 1);
    return StartsWithIgnoringCase(line + i, length - i, "ENCRYPTED");
}

// "DES-EDE3-CBC,<16 hex digits>" or "AES-128-CBC,<32 hex digits>".
bool ParseDekInfo(const BYTE* line, int32_t length, int32_t i, PemHeaders& headers) {
    i = SkipBlanks(line, length, i);
    int32_t ivBytes = 0;
    if (StartsWithIgnoringCase(line + i, length - i, "DES-EDE3-CBC")) {
        headers.cipher = PemCipher::kDesEde3Cbc;
        ivBytes = kDesIvBytes;
        i += 12;
    } else if (StartsWithIgnoringCase(line + i, length - i, "AES-128-CBC")) {
        headers.cipher = PemCipher::kAes128Cbc;
        ivBytes = kAesIvBytes;
        i += 11;
    } else {
        return false;
    }
    while (i < length && HexValue(line[i]) < 0) ++i;
    int32_t digits = 0;
    while (i + digits < length && HexValue(line[i + digits]) >= 0) ++digits;
    if (digits != 2 * ivBytes) return false;
    for (int32_t k = 0; k < ivBytes; ++k)
        headers.iv[k] = BYTE(HexValue(line[i + 2 * k]) << 4 | HexValue(line[i + 2 * k + 1]));
    return true;
}

bool OnPemHeader(const BYTE* line, int32_t length, void* context) {
    PemHeaders& headers = *static_cast<PemHeaders*>(context);
    constexpr std::string_view kProcType = "Proc-Type:";
    constexpr std::string_view kDekInfo = "DEK-Info:";
    if (StartsWithIgnoringCase(line, length, kProcType))
        headers.malformed = !ParseProcType(line, length, int32_t(kProcType.size()));
    else if (StartsWithIgnoringCase(line, length, kDekInfo))
        headers.malformed = !ParseDekInfo(line, length, int32_t(kDekInfo.size()), headers);
    return !headers.malformed;
}

// OpenSSL's key derivation of PEM files: MD5, one round, salt = the IV's first 8 bytes.
bool DeriveKey(const EVP_CIPHER* cipher, const IDvByteString& passphrase, const BYTE* iv, BYTE* key) {
    return cipher && EVP_BytesToKey(cipher, EVP_md5(), iv, reinterpret_cast<const BYTE*>(passphrase.Text()),
                                    passphrase.length, 1, key, nullptr) > 0;
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// CBC decryption of whole blocks; the padding is left in place.
bool Decrypt(PemCipher cipher, const BYTE* key, const BYTE* iv, const BYTE* in, int32_t length, BYTE* out) {
    if (cipher == PemCipher::kAes128Cbc) {
        // The engine's AES-128-CBC: the selected AES provider when there is one.
        std::unique_ptr<IDvSshCipher> aes = CreateCipher("aes128-cbc");
        return aes && aes->Init(key, iv, false) && aes->Crypt(out, in, size_t(length));
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    int written = 0;
    return context &&
           EVP_DecryptInit_ex2(context.get(), FetchOpenSslCipher(OpenSslCipher::kDesEde3Cbc), key, iv,
                               nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
           EVP_DecryptUpdate(context.get(), out, &written, in, length) == 1 && written == length;
}

bool LoadDerBody(IDvSshKey& key, const BYTE* body, int32_t length) {
    const std::span<const uint8_t> numbers = DerKeyNumbers({body, size_t(length)});
    return !numbers.empty() && key.LoadDer(numbers.data(), int32_t(numbers.size()));
}

}  // namespace

IDvSshKey* LoadPemPrivateKey(HANDLE file, int type, const KeyPromptCallbacks& prompts, int32_t& status) {
    status = KEYFILE_INVALID_DATA;
    PemHeaders headers;
    IDvByteBuffer body;
    const int32_t first = ReadArmourHeaders(file, body, OnPemHeader, &headers);
    if (first < 0) {
        status = KEYFILE_UNKNOWN_FORMAT;
        ClearByteBuffer(body);
        return nullptr;
    }
    const int32_t length = ReadArmouredBody(file, body, first);
    std::unique_ptr<IDvSshKey> key(length > 0 ? NewSshKey(type) : nullptr);
    if (key && headers.cipher == PemCipher::kNone) {
        if (LoadDerBody(*key, body.data, length)) status = KEYFILE_OK;
    } else if (key) {
        const bool des = headers.cipher == PemCipher::kDesEde3Cbc;
        const int32_t block = des ? kDesIvBytes : kAesIvBytes;
        const EVP_CIPHER* derivation = des ? EVP_des_ede3_cbc() : EVP_aes_128_cbc();
        if (length % block == 0) {
            std::unique_ptr<BYTE[]> plain(new BYTE[size_t(length)]);
            IDvByteString passphrase;
            BYTE secret[kDesKeyBytes] = {};
            static_assert(kAesKeyBytes <= kDesKeyBytes && kSaltBytes <= kDesIvBytes);
            for (;;) {
                if (!AskKeyPassphrase(prompts, passphrase)) {
                    status = KEYFILE_CANCELLED;
                    break;
                }
                if (DeriveKey(derivation, passphrase, headers.iv, secret) &&
                    Decrypt(headers.cipher, secret, headers.iv, body.data, length, plain.get()) &&
                    LoadDerBody(*key, plain.get(), length)) {
                    status = KEYFILE_OK;
                    break;
                }
                if (!AskRetryAfterBadKey(prompts)) {
                    status = KEYFILE_CANCELLED;
                    break;
                }
            }
            OPENSSL_cleanse(secret, sizeof secret);
            OPENSSL_cleanse(plain.get(), size_t(length));
            ClearPassphrase(passphrase);
        }
    }
    ClearByteBuffer(body);
    return status == KEYFILE_OK ? key.release() : nullptr;
}
