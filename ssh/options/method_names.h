// The built-in SSH2 method-name tables. An index of the option records' method arrays is a
// position in one of these lists; the order is also the default order of preference. The SHA-2
// key exchanges (RFC 8268, RFC 4419) and RSA signatures (RFC 8332) stand first: servers of
// today refuse the SHA-1 forms by default.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/strings.h"

// Kinds, as the option records number them.
constexpr int kSsh2UserAuthKind = 1;
constexpr int kSsh2KexKind = 2;
constexpr int kSsh2HostKeyKind = 3;
constexpr int kSsh2CipherKind = 4;
constexpr int kSsh2MacKind = 5;
constexpr int kSsh2CompressionKind = 6;

// Extension names (RFC 4251 §6): written exactly as their owners publish them.
inline constexpr char kRijndaelCbcExtensionName[] = "rijndael-cbc@lysator.liu.se";
inline constexpr char kHmacRipemd160ExtensionName[] = "hmac-ripemd160@openssh.com";

inline constexpr const char* kSsh2UserAuthNames[] = {"password", "keyboard-interactive", "publickey",
                                                     "hostbased", nullptr};
inline constexpr const char* kSsh2KexNames[] = {"diffie-hellman-group-exchange-sha256",
                                                "diffie-hellman-group14-sha256",
                                                "diffie-hellman-group1-sha1",
                                                "diffie-hellman-group14-sha1",
                                                "diffie-hellman-group-exchange-sha1",
                                                nullptr};
inline constexpr const char* kSsh2HostKeyNames[] = {"rsa-sha2-512", "rsa-sha2-256", "ssh-rsa", "ssh-dss", nullptr};

// Methods added to the tables after lists naming only the others were stored: a stored list of
// the kind that names none of them gets them appended (see FillAddedMethods).
inline constexpr const char* kSsh2AddedKexNames[] = {"diffie-hellman-group-exchange-sha256",
                                                     "diffie-hellman-group14-sha256", nullptr};
inline constexpr const char* kSsh2AddedHostKeyNames[] = {"rsa-sha2-256", "rsa-sha2-512", nullptr};
inline constexpr const char* kSsh2CipherNames[] = {"aes128-cbc",
                                                   "aes128-ctr",
                                                   "3des-cbc",
                                                   "blowfish-cbc",
                                                   "cast128-cbc",
                                                   "arcfour",
                                                   "aes192-ctr",
                                                   "aes256-ctr",
                                                   "aes192-cbc",
                                                   "aes256-cbc",
                                                   kRijndaelCbcExtensionName,
                                                   nullptr};
inline constexpr const char* kSsh2MacNames[] = {"hmac-sha1",   "hmac-sha1-96",   "hmac-md5",
                                                "hmac-md5-96", "hmac-ripemd160", kHmacRipemd160ExtensionName,
                                                nullptr};
inline constexpr const char* kSsh2CompressionNames[] = {"none", "zlib", nullptr};

// The null-terminated list of the kind; null for any other kind.
const char* const* GetSsh2DefaultMethodNames(int kind);
// The kind's added methods (null-terminated, in ascending order), null when it has none.
const char* const* GetSsh2AddedMethodNames(int kind);
// A stored comma list of the kind that names none of its added methods (a list written before
// they existed) gets them appended, as the order editor places methods a list does not name:
// after the named ones, in ascending order. An empty list stays empty.
void FillAddedMethods(int kind, IDvByteString& list);

// index -> the name at that position of the kind's table; null past the table (255 included).
const char* GetKexMethodName(int index);
const char* GetHostKeyMethodName(int index);
const char* GetCipherName(int index);
const char* GetMacName(int index);
const char* GetCompressionName(int index);

// SSH1 method names and their numbers (names matched exactly).
struct IDvSsh1MethodName {
    const char* name;
    uint8_t number;
};
inline constexpr IDvSsh1MethodName kSsh1AuthNames[] = {{"password", 3}, {"publickey", 2}};
inline constexpr IDvSsh1MethodName kSsh1CipherNames[] = {{"blowfish", 6}, {"3des", 3}, {"des", 2}};
