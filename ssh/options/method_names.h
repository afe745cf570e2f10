// The built-in SSH2 method-name tables. An index of the option records' method arrays is a
// position in one of these lists; the order is also the default order of preference.
#pragma once

#include <cstddef>
#include <cstdint>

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
inline constexpr const char* kSsh2KexNames[] = {"diffie-hellman-group1-sha1", "diffie-hellman-group14-sha1",
                                                "diffie-hellman-group-exchange-sha1", nullptr};
inline constexpr const char* kSsh2HostKeyNames[] = {"ssh-rsa", "ssh-dss", nullptr};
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
