/*
 * Encrypts passwords for storage in XML attributes and turns them back into clear text. Writing
 * pads the text with NULs, runs it through Blowfish in CBC mode and stores hex digits; reading
 * takes the same steps backwards. The cipher key is the MD5 digest of a passphrase taken from the
 * registry or, failing that, a built-in default, so a value is readable only under the passphrase
 * it was written with.
 */
#include "tools/passwords/stored_password.h"

// The stored format is Blowfish from OpenSSL's low-level interface, which version 3 keeps
// behind its deprecation marks.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/md5.h>

#include <cstring>
#include <utility>

#include "common/application_key.h"
#include "common/file_utils.h"
#include "common/xml_document.h"
#include "platform/registry.h"

namespace {

constexpr int32_t kBlockBytes = 8;
constexpr int32_t kBlockUnits = kBlockBytes / int32_t(sizeof(WCHAR));

bool IsUsableKey(const char* text, int32_t length) {
    if (length <= 0 || length > kMaxStoredPasswordKeyLength) return false;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) return false;
    }
    return true;
}

// The setting as stored, when it is a REG_SZ text of usable characters.
bool ReadKeySetting(IDvByteString& key) {
    HKEY registryKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, KEY_READ, &registryKey) != ERROR_SUCCESS)
        return false;
    WCHAR buffer[kMaxStoredPasswordKeyLength + 1];
    DWORD type = 0;
    DWORD size = sizeof buffer;
    const LONG result = RegQueryValueExW(registryKey, kStoredPasswordKeyValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(registryKey);
    if (result != ERROR_SUCCESS || type != REG_SZ) return false;
    int32_t units = int32_t(size / sizeof(WCHAR));
    if (units > kMaxStoredPasswordKeyLength + 1) units = kMaxStoredPasswordKeyLength + 1;
    // Registry text may come with or without its NUL, so one is dropped if present: "abc" stored
    // in 8 bytes is 4 units and leaves 3.
    if (units > 0 && buffer[units - 1] == 0) --units;
    char text[kMaxStoredPasswordKeyLength + 1];
    for (int32_t i = 0; i < units; ++i) {
        // Checked before narrowing, since 0x0141 cut to a char would become 0x41 and pass as "A".
        if (buffer[i] < 0x20 || buffer[i] > 0x7E) return false;
        text[i] = char(buffer[i]);
    }
    if (!IsUsableKey(text, units)) return false;
    key.Assign(text, units);
    return true;
}

}  // namespace

void GetStoredPasswordKey(IDvByteString& key) {
    if (!ReadKeySetting(key)) key.Assign(kDefaultStoredPasswordKey, -1);
}

bool CryptWithPassphrase(const char* passphrase, BYTE* buffer, int32_t length, bool encrypt) {
    if (length <= 0 || length % kBlockBytes != 0) return false;
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5(reinterpret_cast<const unsigned char*>(passphrase), std::strlen(passphrase), digest);
    BF_KEY schedule;
    BF_set_key(&schedule, MD5_DIGEST_LENGTH, digest);
    // BF_cbc_encrypt changes the vector as it runs, so each call needs a fresh one, and both
    // directions must start from the same value.
    unsigned char iv[kBlockBytes] = {};
    BF_cbc_encrypt(buffer, buffer, length, &schedule, iv, encrypt ? BF_ENCRYPT : BF_DECRYPT);
    OPENSSL_cleanse(&schedule, sizeof schedule);
    OPENSSL_cleanse(digest, sizeof digest);
    return true;
}

// Works in place on whole blocks of 4 units. The added unit guarantees a NUL: 8 characters become
// 9, rounded up to 12. When decrypting, the same rounding appends a block that turns into noise,
// but it lies behind the terminator.
bool ProtectStoredPassword(IDvWideString& text, bool encrypt) {
    const int32_t length = text.length;
    // Leaves room for the terminator and the rounding, so units cannot overflow.
    if (length > INT32_MAX - 2 * kBlockUnits) return false;
    int32_t units = length + 1;
    if (units % kBlockUnits != 0) units += kBlockUnits - units % kBlockUnits;
    // Grow copies into a new buffer; the old one held the password and is wiped first.
    if (units > text.capacity) {
        IDvWideString padded;
        if (!padded.GetBuffer(units)) return false;
        std::memcpy(padded.data, text.Text(), sizeof(WCHAR) * size_t(length));
        WipeWideString(text);
        text = std::move(padded);
    }
    std::memset(text.data + length, 0, sizeof(WCHAR) * size_t(units - length));
    text.SetLength(units);
    IDvByteString key;
    GetStoredPasswordKey(key);
    return CryptWithPassphrase(key.Text(), reinterpret_cast<BYTE*>(text.data), int32_t(units * sizeof(WCHAR)),
                               encrypt);
}

bool EncodeStoredPassword(IDvWideString& text) {
    if (text.length == 0) return true;
    if (!ProtectStoredPassword(text, true)) return false;
    const int32_t units = text.length;
    HexEncodeText(text);
    // Each 2-byte unit gives four hex digits, so 12 units must yield 48; any other length counts
    // as failure.
    return text.length == units * 4;
}

bool DecodeStoredPassword(IDvWideString& text) {
    if (text.length == 0) return true;
    HexDecodeText(text);
    if (text.length == 0) return true;
    if (!ProtectStoredPassword(text, false)) {
        WipeWideString(text);
        return false;
    }
    // The clear text ends at its first NUL unit; what follows is padding.
    text.SetLength(-1);
    return true;
}

// The old content is wiped first, so a missing or empty attribute gives an empty password. So does
// a failed decryption, because DecodeStoredPassword wipes the text itself.
void ReadStoredPasswordAttribute(IDvXmlNode* element, LPCWSTR name, IDvWideString& password) {
    WipeWideString(password);
    IDvXmlAttribute* attribute = element ? element->FindAttribute(name, FALSE) : nullptr;
    if (!attribute || !attribute->value || !attribute->value[0]) return;
    password.Assign(attribute->value, -1);
    DecodeStoredPassword(password);
}

// The element must not be null here. If encoding fails, the attribute keeps its previous value.
bool WriteStoredPasswordAttribute(IDvXmlNode* element, LPCWSTR name, LPCWSTR password) {
    IDvWideString stored;
    stored.Assign(password, -1);
    const bool encoded = EncodeStoredPassword(stored);
    if (encoded) element->SetAttribute(name, stored.Text());
    WipeWideString(stored);
    return encoded;
}

void WipeWideString(IDvWideString& text) {
    // Covers the whole capacity plus the terminator, not just the length, because a shortened text
    // leaves old characters behind its end.
    if (text.data) OPENSSL_cleanse(text.data, sizeof(WCHAR) * (size_t(text.capacity) + 1));
    text.Reset(nullptr);
}

void WipeByteString(IDvByteString& text) {
    if (text.data) OPENSSL_cleanse(text.data, size_t(text.capacity) + 1);
    text.Reset(nullptr);
}
