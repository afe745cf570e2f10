// Opening a user's SSH2 private key file: PEM RSA and DSA keys (RFC 1421 armour; plain,
// DES-EDE3-CBC or AES-128-CBC) and the commercial SSH2 private-key armour (plain or
// 3des-cbc). The form is recognised from the first line; an encrypted key asks for its
// passphrase through the caller's callback and offers Retry after a wrong one. Files are only
// read.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"
#include "ssh/keys/public_key_blob.h"
#include "ssh/keys/ssh_key.h"

// Fills passphrase; false when the user cancelled.
using KeyPassphraseCallback = bool (*)(IDvByteString& passphrase, LPCWSTR path, void* context);
// Shows the message; returns the button pressed (4 = Retry).
using KeyMessageCallback = int (*)(const char* message, const char* title, uint32_t style, void* context);

enum PrivateKeyForm {
    PRIVATEKEY_OTHER = 0,
    PRIVATEKEY_PEM_RSA = 1,
    PRIVATEKEY_PEM_DSA = 2,
    PRIVATEKEY_SSHCOM = 3,
};

struct IDvSshPrivateKeyFile {
    IDvSshKey* key = nullptr;  // owned; null until a load succeeds
    LPCWSTR path = nullptr;    // not owned
    int32_t status = KEYFILE_OK;

    IDvSshPrivateKeyFile() = default;
    IDvSshPrivateKeyFile(const IDvSshPrivateKeyFile&) = delete;
    IDvSshPrivateKeyFile& operator=(const IDvSshPrivateKeyFile&) = delete;
    ~IDvSshPrivateKeyFile() { FreeKey(); }

    // Loads the key from the file at path (null keeps the record's path). True when a key
    // came out; status says why not. No message is shown for 100, 110 or 115.
    bool Load(LPCWSTR newPath, KeyPassphraseCallback askPassphrase, KeyMessageCallback showMessage,
              void* context);
    // Builds the key from the login agent's blob (kind byte 1 RSA, 2 DSA, then the numbers).
    bool LoadFromAgentBlob(const BYTE* blob, int32_t length);
    void FreeKey();
};

// The form the first line names (leading blanks and line ends skipped, the case ignored).
PrivateKeyForm SniffPrivateKeyFile(HANDLE file);
