#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "ssh/crypto/openssl_library.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/armour_reader.h"
#include "ssh/keys/private_key_loaders.h"

namespace {

constexpr uint32_t kMagic = 0x3f6ff9eb;
constexpr int32_t kDesBlockBytes = 8;
constexpr int32_t kDesKeyBytes = 24;
constexpr int32_t kMd5Bytes = 16;

// The key type from the description ("if-modn{sign{rsa-pkcs1-sha1},...}",
// "dl-modp{sign{dsa-nist-sha1},...}"): the first "rsa", "dsa" or "dss" in it.
int KeyTypeOf(std::span<const uint8_t> description) {
    for (size_t i = 0; description.size() - i >= 3; ++i) {
        const std::span<const uint8_t> word = description.subspan(i, 3);
        if (EqualsIgnoringCase(word, "rsa")) return IDvSshKey::kTypeRsa;
        if (EqualsIgnoringCase(word, "dsa") || EqualsIgnoringCase(word, "dss")) return IDvSshKey::kTypeDsa;
    }
    return 0;
}

// The 3des-cbc key derived the way the commercial tools do: the first 24 bytes of
// MD5(passphrase) || MD5(passphrase || that digest).
bool DeriveDigestKey(const IDvByteString& passphrase, BYTE* key) {
    BYTE digests[2 * kMd5Bytes];
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md5(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = md5 && EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) == 1 &&
              EVP_DigestUpdate(md5.get(), passphrase.Text(), size_t(passphrase.length)) == 1 &&
              EVP_DigestFinal_ex(md5.get(), digests, nullptr) == 1 &&
              EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) == 1 &&
              EVP_DigestUpdate(md5.get(), passphrase.Text(), size_t(passphrase.length)) == 1 &&
              EVP_DigestUpdate(md5.get(), digests, kMd5Bytes) == 1 &&
              EVP_DigestFinal_ex(md5.get(), digests + kMd5Bytes, nullptr) == 1;
    if (ok) std::memcpy(key, digests, size_t(kDesKeyBytes));
    OPENSSL_cleanse(digests, sizeof digests);
    return ok;
}

bool Decrypt(const BYTE* key, const BYTE* in, int32_t length, BYTE* out) {
    const BYTE iv[kDesBlockBytes] = {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    int written = 0;
    return context &&
           EVP_DecryptInit_ex2(context.get(), FetchOpenSslCipher(OpenSslCipher::kDesEde3Cbc), key, iv,
                               nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
           EVP_DecryptUpdate(context.get(), out, &written, in, length) == 1 && written == length;
}

bool DecryptsWith(const BYTE* secret, std::span<const uint8_t> data, IDvSshKey& key, BYTE* plain) {
    const int32_t length = int32_t(data.size());
    return Decrypt(secret, data.data(), length, plain) && key.LoadSshComBlob(plain, length);
}

// A passphrase of 24 bytes or more keys 3des-cbc with its first 24 bytes; files that the
// commercial tools wrote use the MD5 derivation whatever the length, so that is tried when the
// first reading does not check out.
bool OpensWith(const IDvByteString& passphrase, std::span<const uint8_t> data, IDvSshKey& key, BYTE* secret,
               BYTE* plain) {
    if (passphrase.length >= kDesKeyBytes) {
        std::memcpy(secret, passphrase.Text(), size_t(kDesKeyBytes));
        if (DecryptsWith(secret, data, key, plain)) return true;
    }
    return DeriveDigestKey(passphrase, secret) && DecryptsWith(secret, data, key, plain);
}

IDvSshKey* LoadKeyData(int type, std::span<const uint8_t> data, bool encrypted,
                       const KeyPromptCallbacks& prompts, int32_t& status) {
    std::unique_ptr<IDvSshKey> key(NewSshKey(type));
    const int32_t length = int32_t(data.size());
    if (!encrypted) {
        if (key->LoadSshComBlob(data.data(), length)) status = KEYFILE_OK;
        return status == KEYFILE_OK ? key.release() : nullptr;
    }
    if (length % kDesBlockBytes != 0) return nullptr;
    std::unique_ptr<BYTE[]> plain(new BYTE[size_t(length) + 1]);
    IDvByteString passphrase;
    BYTE secret[kDesKeyBytes] = {};
    for (;;) {
        if (!AskKeyPassphrase(prompts, passphrase)) {
            status = KEYFILE_CANCELLED;
            break;
        }
        if (OpensWith(passphrase, data, *key, secret, plain.get())) {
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
    return status == KEYFILE_OK ? key.release() : nullptr;
}

}  // namespace

IDvSshKey* LoadSshComPrivateKey(HANDLE file, const KeyPromptCallbacks& prompts, int32_t& status) {
    status = KEYFILE_INVALID_DATA;
    IDvByteBuffer body;
    const int32_t first = ReadArmourHeaders(file, body, nullptr, nullptr);
    const int32_t length = first > 0 ? ReadArmouredBody(file, body, first) : 0;
    IDvSshKey* key = nullptr;
    SshReader reader(body.data, size_t(length));
    const bool magic = reader.Uint32() == kMagic;
    reader.Uint32();  // not used
    const int type = KeyTypeOf(reader.String());
    const std::span<const uint8_t> cipher = reader.String();
    reader.Uint32();  // not used
    if (magic && reader.Ok() && type != 0) {
        const bool none = EqualsIgnoringCase(cipher, "none");
        if (none || EqualsIgnoringCase(cipher, "3des-cbc"))
            key = LoadKeyData(type, reader.Rest(), !none, prompts, status);
    }
    ClearByteBuffer(body);
    return key;
}
