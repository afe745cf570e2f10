#include "ssh/keys/ssh1_private_key.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>

#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "ssh/crypto/ssh1_triple_des.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/private_key_loaders.h"
#include "ssh/keys/ssh1_rsa.h"
#include "ssh/keys/ssh_key.h"

namespace {

constexpr char kHeader[] = "SSH PRIVATE KEY FILE FORMAT 1.1\n";  // and its NUL: 33 bytes
constexpr size_t kHeaderBytes = sizeof kHeader;
constexpr size_t kCipherOffset = 33;
constexpr size_t kNumbersOffset = 42;
constexpr uint8_t kCipherNone = 0;
constexpr uint8_t kCipherTripleDes = 3;
constexpr size_t kCheckBytes = 4;

constexpr char kCorruptedText[] =
    "Decrypted RSA/SSH1 private key file is corrupted or in unknown format. Please check your passphrase "
    "for the key file:\n\n> ";
constexpr char kCorruptedTitle[] = "Private Key";
constexpr uint32_t kStyleRetryCancelStop = 0x15;  // MB_RETRYCANCEL | MB_ICONHAND
constexpr int kButtonRetry = 4;
constexpr UINT kAnsiCodePage = 0;  // CP_ACP

constexpr const char* kPublicBlobNumbers[] = {OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_N};
constexpr const char* kPrivateBlobNumbers[] = {OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_COEFFICIENT1,
                                               OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2};

bool ChecksRepeat(std::span<const uint8_t> part) {
    return part.size() >= kCheckBytes && part[0] == part[2] && part[1] == part[3];
}

SecretBignum SecretNumber(std::span<const uint8_t> bytes) {
    return SecretBignum(BN_bin2bn(bytes.data(), int(bytes.size()), BN_secure_new()));
}

// The file's whole content, when its size is within the limits.
bool ReadWholeFile(HANDLE file, std::vector<uint8_t>& bytes) {
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    if (size == 0xFFFFFFFF || high != 0 || size < DWORD(IDvSsh1PrivateKey::kMinFileBytes) ||
        size > DWORD(IDvSsh1PrivateKey::kMaxFileBytes))
        return false;
    bytes.resize(size);
    DWORD read = 0;
    return ReadFile(file, bytes.data(), size, &read, nullptr) && read == size;
}

}  // namespace

IDvSsh1PrivateKey::~IDvSsh1PrivateKey() {
    FreeKey();
}

void IDvSsh1PrivateKey::FreeKey() {
    EVP_PKEY_free(key_);
    key_ = nullptr;
}

bool IDvSsh1PrivateKey::Load(LPCWSTR path, KeyPassphraseCallback askPassphrase,
                             KeyMessageCallback showMessage, void* context, bool publicOnly) {
    displayName_.Assign(nullptr, 0);
    status_ = KEYFILE_UNKNOWN_FORMAT;
    FreeKey();
    HANDLE file = OpenKeyFile(path);
    if (file == INVALID_HANDLE_VALUE) {
        status_ = KEYFILE_CANNOT_OPEN;
        return false;
    }
    std::vector<uint8_t> bytes;
    const bool read = ReadWholeFile(file, bytes);
    CloseHandle(file);
    bool loaded = false;
    if (read && EqualsIgnoringCase({bytes.data(), kHeaderBytes}, {kHeader, kHeaderBytes})) {
        status_ = KEYFILE_INVALID_DATA;
        loaded = Parse(bytes, path, askPassphrase, showMessage, context, publicOnly);
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!loaded) FreeKey();
    return loaded;
}

bool IDvSsh1PrivateKey::Parse(std::span<const uint8_t> file, LPCWSTR path,
                              KeyPassphraseCallback askPassphrase, KeyMessageCallback showMessage,
                              void* context, bool publicOnly) {
    const uint8_t cipher = file[kCipherOffset];
    if ((cipher != kCipherNone && cipher != kCipherTripleDes) || file.size() <= kNumbersOffset) return false;
    SshReader reader(file.subspan(kNumbersOffset));
    const std::span<const uint8_t> n = reader.Ssh1Number();
    const std::span<const uint8_t> e = reader.Ssh1Number();
    const std::span<const uint8_t> comment = reader.String();
    if (!reader.Ok()) return false;
    key_ = RsaPublicKeyFromParts(n, e);
    if (!key_) return false;
    comment_.Assign(reinterpret_cast<const char*>(comment.data()), int32_t(comment.size()));
    if (publicOnly) {
        status_ = KEYFILE_OK;
        return true;
    }
    if (reader.Remaining() <= kCheckBytes) return false;

    const WCHAR* name = path;
    for (const WCHAR* c = path; *c; ++c)
        if (*c == u'\\') name = c + 1;
    displayName_.Assign(name, -1);
    IDvWideString prompt(name);
    if (comment_.length > 0) {
        prompt.Append(u" (", 2);
        prompt.AppendMultiByte(comment_.Text(), comment_.length, kAnsiCodePage);
        prompt.Append(u")", 1);
    }

    std::vector<uint8_t> part(reader.Rest().begin(), reader.Rest().end());
    bool ok = true;
    if (cipher == kCipherTripleDes) {
        ok = part.size() % Ssh1TripleDes::kBlockBytes == 0 &&
             Decrypt(part, prompt.Text(), askPassphrase, showMessage, context);
        if (!ok && part.size() % Ssh1TripleDes::kBlockBytes == 0) status_ = KEYFILE_CANCELLED;
    }
    ok = ok && ChecksRepeat(part) &&
         LoadPrivatePart(part.data() + kCheckBytes, int32_t(part.size() - kCheckBytes)) >= 0;
    OPENSSL_cleanse(part.data(), part.size());
    if (ok) status_ = KEYFILE_OK;
    return ok;
}

bool IDvSsh1PrivateKey::Decrypt(std::span<uint8_t> part, LPCWSTR promptText,
                                KeyPassphraseCallback askPassphrase, KeyMessageCallback showMessage,
                                void* context) {
    IDvByteString failure;
    failure.Assign(kCorruptedText, -1);
    IDvByteString shown;
    shown.AssignWide(promptText, -1, kAnsiCodePage);
    failure.Append(shown.Text(), shown.length);
    failure.Append("\n", 1);

    std::vector<uint8_t> plain(part.size());
    IDvByteString passphrase;
    bool done = false;
    for (bool ask = true; ask && askPassphrase;) {
        passphrase.Reset(nullptr);
        if (!askPassphrase(passphrase, promptText, context)) break;
        uint8_t key[16];
        EVP_Digest(passphrase.Text(), size_t(passphrase.length), key, nullptr, EVP_md5(), nullptr);
        Ssh1TripleDes transform;
        std::copy(part.begin(), part.end(), plain.begin());
        done = transform.Init(key, sizeof key, false) && transform.Process(plain.data(), plain.size()) &&
               ChecksRepeat(plain);
        OPENSSL_cleanse(key, sizeof key);
        if (passphrase.data) OPENSSL_cleanse(passphrase.data, size_t(passphrase.capacity));
        if (done) break;
        ask = showMessage &&
              showMessage(failure.Text(), kCorruptedTitle, kStyleRetryCancelStop, context) == kButtonRetry;
    }
    passphrase.Reset(nullptr);
    if (done) std::copy(plain.begin(), plain.end(), part.begin());
    OPENSSL_cleanse(plain.data(), plain.size());
    return done;
}

int32_t IDvSsh1PrivateKey::ReadPublicPart(const BYTE* bytes, int32_t length) {
    if (!bytes || length < 0) return -1;
    SshReader reader(bytes, size_t(length));
    reader.Uint32();  // the bit count, which the modulus itself gives
    const std::span<const uint8_t> e = reader.Ssh1Number();
    const std::span<const uint8_t> n = reader.Ssh1Number();
    if (!reader.Ok()) return -1;
    EVP_PKEY* key = RsaPublicKeyFromParts(n, e);
    if (!key) return -1;
    FreeKey();
    key_ = key;
    return length - int32_t(reader.Remaining());
}

int32_t IDvSsh1PrivateKey::LoadPrivatePart(const BYTE* bytes, int32_t length) {
    if (!key_ || !bytes || length < 0) return -1;
    SshReader reader(bytes, size_t(length));
    SecretBignum numbers[kRsaNumberCount];
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &raw) != 1) return -1;
    numbers[kRsaN].reset(raw);
    raw = nullptr;
    if (EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_E, &raw) != 1) return -1;
    numbers[kRsaE].reset(raw);
    for (int slot : {kRsaD, kRsaIqmp, kRsaP, kRsaQ}) numbers[slot] = SecretNumber(reader.Ssh1Number());
    if (!reader.Ok()) return -1;
    for (int slot : {kRsaD, kRsaIqmp, kRsaP, kRsaQ})
        if (!numbers[slot]) return -1;
    // OpenSSL's coefficient is the inverse of the second prime modulo the first: when the
    // file's order gives the opposite, the primes change places.
    SecretBignum product(BN_secure_new());
    BN_CTX* context = BN_CTX_secure_new();
    const bool checked = product && context &&
                         BN_mod_mul(product.get(), numbers[kRsaIqmp].get(), numbers[kRsaQ].get(),
                                    numbers[kRsaP].get(), context) == 1;
    if (checked && !BN_is_one(product.get())) std::swap(numbers[kRsaP], numbers[kRsaQ]);
    BN_CTX_free(context);
    if (!checked) return -1;
    EVP_PKEY* full = RsaPrivateKeyFromNumbers(numbers);
    if (!full) return -1;
    FreeKey();
    key_ = full;
    return length - int32_t(reader.Remaining());
}

int32_t IDvSsh1PrivateKey::GetPublicBlob(IDvByteBuffer& out) const {
    if (!key_ || !out.Reserve(4, 0)) return 0;
    const uint32_t bits = uint32_t(EVP_PKEY_get_bits(key_));
    for (int i = 0; i < 4; ++i) out.data[i] = BYTE(bits >> (24 - 8 * i));
    const int32_t numbers = PutSsh1MpInts(key_, out, kPublicBlobNumbers, 2, 4);
    return numbers < 0 ? 0 : 4 + numbers;
}

int32_t IDvSsh1PrivateKey::GetPrivateBlob(IDvByteBuffer& out) const {
    const int32_t length = PutSsh1MpInts(key_, out, kPrivateBlobNumbers, 4, 0);
    return length < 0 ? 0 : length;
}

void IDvSsh1PrivateKey::ComputeChallengeResponse(BYTE* response, const BYTE* challenge,
                                                 int32_t challengeLength, const BYTE* sessionId) const {
    std::vector<uint8_t> plain;
    if (challenge && challengeLength > 0)
        RsaPrivateDecrypt({challenge, size_t(challengeLength)}, key_, plain);
    plain.insert(plain.end(), sessionId, sessionId + kSessionIdBytes);
    EVP_Digest(plain.data(), plain.size(), response, nullptr, EVP_md5(), nullptr);
    OPENSSL_cleanse(plain.data(), plain.size());
}
