// The option record of one SSH connection: what the engine needs to know (host, user, method
// preferences, protocol choice), the few results it writes back (address, version lines,
// protocol outcome), and the owner callback that is the engine's only way back to its owner.
// The UI thread fills it before the connect thread starts; afterwards only the connect thread
// writes it.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"
#include "ssh/options/method_names.h"

struct IDvProxySettings;
struct IDvXmlNode;

// int32 callback(int32 code, intptr argument, intptr user data); codes are the LINKEVT_ values.
using IDvSshOwnerCallback = int32_t (*)(int32_t code, intptr_t argument, intptr_t userData);

// Protocol preference (before the connection) and outcome (after the version exchange).
constexpr int32_t kSshPreferSsh2Only = 0;
constexpr int32_t kSshPreferSsh2ThenSsh1 = 1;
constexpr int32_t kSshPreferSsh1Only = 2;
constexpr int32_t kSshChoseSsh2 = 0;
constexpr int32_t kSshChoseSsh1 = 2;
constexpr int32_t kSshNoSsh1 = -1;  // SSH1 wanted, the server offers none
constexpr int32_t kSshNoSsh2 = -2;  // SSH2 wanted, the server offers only SSH1

constexpr uint8_t kSshFeatureX11 = 1;
constexpr uint8_t kSshFeatureAgent = 2;

// An unused slot of a method array; the first one ends the list.
constexpr uint8_t kNoMethod = 255;

// The six SSH2 method arrays in one block: offset and slot count of each kind.
constexpr int kSsh2UserAuthOffset = 0, kSsh2UserAuthSlots = 5;
constexpr int kSsh2KexOffset = 5, kSsh2KexSlots = 5;
constexpr int kSsh2HostKeyOffset = 10, kSsh2HostKeySlots = 4;
constexpr int kSsh2CipherOffset = 14, kSsh2CipherSlots = 11;
constexpr int kSsh2MacOffset = 25, kSsh2MacSlots = 7;
constexpr int kSsh2CompressionOffset = 32, kSsh2CompressionSlots = 2;
constexpr int kSsh2MethodBytes = 34;

// The token element of each SSH2 method list, with its kind and its place in the block, in the
// order the lists are read and written.
struct IDvSsh2MethodList {
    LPCWSTR element;
    int kind;
    int offset;
    int slots;
};
inline constexpr IDvSsh2MethodList kSsh2MethodLists[] = {
    {u"UserAuth", kSsh2UserAuthKind, kSsh2UserAuthOffset, kSsh2UserAuthSlots},
    {u"KeyExchange", kSsh2KexKind, kSsh2KexOffset, kSsh2KexSlots},
    {u"HostKeyType", kSsh2HostKeyKind, kSsh2HostKeyOffset, kSsh2HostKeySlots},
    {u"Cipher", kSsh2CipherKind, kSsh2CipherOffset, kSsh2CipherSlots},
    {u"MAC", kSsh2MacKind, kSsh2MacOffset, kSsh2MacSlots},
    {u"Compression", kSsh2CompressionKind, kSsh2CompressionOffset, kSsh2CompressionSlots},
};

// Keys of the keyed option strings.
constexpr int32_t kSshKeyTerminalType = 0;
constexpr int32_t kSshKeyRemoteCopyCommand = 1;
constexpr int32_t kSshKeyX11Display = 2;

// SSH1 method numbers.
constexpr uint8_t kSsh1AuthPassword = 3;
constexpr uint8_t kSsh1AuthPublicKey = 2;
constexpr uint8_t kSsh1CipherBlowfish = 6;
constexpr uint8_t kSsh1Cipher3Des = 3;
constexpr uint8_t kSsh1CipherDes = 2;

namespace IDvSSH {

struct OPT_BASE {
    int32_t protocol = kSshPreferSsh2Only;
    uint8_t features = 0;
    uint8_t ssh1AuthMethods[2] = {kSsh1AuthPassword, kSsh1AuthPublicKey};
    uint8_t ssh1Ciphers[3] = {kSsh1CipherBlowfish, kSsh1Cipher3Des, kSsh1CipherDes};
    uint8_t ssh1CompressionLevel = 0;
    IDvWideString ssh1KeyFile;
    uint8_t ssh2Methods[kSsh2MethodBytes];
    IDvWideString ssh2PublickeyKeyFile;
    IDvWideString ssh2HostbasedKeyFile;

    // Every method array in table order (0, 1, 2, ...), the rest of each array unused.
    OPT_BASE();

    // Reads the SSH element of a token or of the session defaults (ssh_options_reader.cpp):
    // ProtocolPref, the six SSH2 method lists and key files under SSH2, the SSH1 lists, key
    // file and compression level under SSH1. Returns Port (22 when missing).
    int32_t Load(IDvXmlNode* sshElement);
};

}  // namespace IDvSSH

class IDvSSH_CommonOptions {
  public:
    IDvSSH_CommonOptions() = default;
    IDvSSH_CommonOptions(const IDvSSH_CommonOptions&) = delete;
    IDvSSH_CommonOptions& operator=(const IDvSSH_CommonOptions&) = delete;
    // Frees the keyed strings; the password's bytes are cleared first.
    ~IDvSSH_CommonOptions();

    // Replaces the text of the key's node, or appends a node at the end of the list; a null
    // text removes the key, so that it then has no value.
    void SetString(int32_t key, const char* text);
    // The key's text. A key without a value gives null when length is null, else an empty text
    // with *length 0; a key set to an empty text gives "" in both cases.
    const char* GetString(int32_t key, int32_t* length) const;
    // Appends the host, then "(" address ")" when the address is not empty and differs.
    void AppendHostName(IDvByteString& out) const;
    // Clears and frees the user name and the password (after authentication).
    void ForgetCredentials();
    // Calls the owner callback; 0 without one.
    int32_t Notify(int32_t code, intptr_t argument) const {
        return callback ? callback(code, argument, userData) : 0;
    }

    IDvByteString host;
    IDvByteString address;
    int32_t port = 22;
    IDvByteString userName;
    IDvByteString password;
    IDvByteString clientVersion;
    IDvByteString serverVersion;
    IDvSshOwnerCallback callback = nullptr;
    intptr_t userData = 0;

  private:
    struct KeyedString {
        int32_t key;
        IDvByteString value;
        KeyedString* next;
    };
    KeyedString* keyedStrings_ = nullptr;
};

namespace IDvSSH {

struct OPT_LINK : OPT_BASE, IDvSSH_CommonOptions {
    IDvProxySettings* proxy = nullptr;  // not owned; null: a direct connection
};

}  // namespace IDvSSH

// Argument records of the owner callback. The engine keeps them on its stack for the call; the
// owner answers by writing into them before it returns.
struct IDvSshTextPrompt {  // LINKEVT_PROMPT
    const char* message = nullptr;
    const char* title = nullptr;
    IDvByteString answer;  // filled by the owner, cleared and freed by the engine
    int32_t hideInput = 0;
    int32_t cancelled = 0;
    ~IDvSshTextPrompt();
};

struct IDvSshConfirmPrompt {  // LINKEVT_MESSAGE_BOX
    const char* message = nullptr;
    const char* title = nullptr;
    uint32_t style = 0;  // MB_* bits
    int32_t result = 0;  // preset by the engine, the button id from the owner
};

struct IDvSshTerminalSize {  // LINKEVT_GET_TERMINAL_SIZE, zeroed before the call
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// LINKEVT_AGENT_GET, _STORE, _FORGET. For a get the owner sets value to a std::malloc'ed copy
// (freed by the engine) or leaves it null; for a store the engine fills every field and the
// owner copies them; for a forget only kind and key count.
struct IDvSshAgentRecord {
    const char* kind = nullptr;
    const uint8_t* key = nullptr;
    int32_t keyLength = 0;
    uint8_t* value = nullptr;
    int32_t valueLength = 0;
    const WCHAR* label = nullptr;
};
