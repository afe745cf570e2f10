// Passwords kept in settings files (the auto-login password of a token, the proxy password of
// the session defaults) are stored as the hexadecimal text of the password encrypted with
// Blowfish-CBC under the `StoredPasswordKey` setting. The format is fixed: other builds and the
// port-forwarding program read the same values, so the zero IV and the padding stay as they are.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"

struct IDvXmlNode;

// The key the stored values were always written with; the setting's default.
inline constexpr char kDefaultStoredPasswordKey[] = "Rk4=Wm:Zo8;Ex2?Jd6!V";
// REG_SZ under the application key, shared by both programs.
constexpr LPCWSTR kStoredPasswordKeyValue = u"StoredPasswordKey";
// A key text longer than this, empty, or with characters outside printable ASCII is not used.
constexpr int32_t kMaxStoredPasswordKeyLength = 256;

// The `StoredPasswordKey` setting, or the default when it is unset or unusable.
void GetStoredPasswordKey(IDvByteString& key);

// MD5 of the passphrase's bytes as the Blowfish key, zero IV, CBC over the buffer in place.
// False when length is not a positive multiple of 8 (the buffer is then unchanged).
bool CryptWithPassphrase(const char* passphrase, BYTE* buffer, int32_t length, bool encrypt);

// Takes the terminating NUL into the text, pads it with zero units to a multiple of 4 units and
// encrypts or decrypts the units in place under the setting's key; the padded length stays.
// False when memory ran short (the text is then as it was).
bool ProtectStoredPassword(IDvWideString& text, bool encrypt);

// The stored form of a clear password (an empty password stays empty) ...
bool EncodeStoredPassword(IDvWideString& text);
// ... and the clear password of a stored form: every 4 hex digits are one unit (digits past the
// last whole group are ignored), decrypted, up to the first NUL unit.
bool DecodeStoredPassword(IDvWideString& text);

// The attribute of the element as a clear password (empty when the element or value is missing).
void ReadStoredPasswordAttribute(IDvXmlNode* element, LPCWSTR name, IDvWideString& password);
// Writes the password's stored form (an empty value for an empty password).
bool WriteStoredPasswordAttribute(IDvXmlNode* element, LPCWSTR name, LPCWSTR password);

// Overwrite the string's buffer with zeros and free it.
void WipeWideString(IDvWideString& text);
void WipeByteString(IDvByteString& text);
