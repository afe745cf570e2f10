// The two private-key file forms' loaders behind IDvSshPrivateKeyFile::Load. Each reads on
// from the line after the begin line and returns the new key, or null with the status set.
#pragma once

#include <cstdint>

#include "ssh/keys/private_key_file.h"

struct KeyPromptCallbacks {
    KeyPassphraseCallback askPassphrase;
    KeyMessageCallback showMessage;
    void* context;
    LPCWSTR path;
};

// The key file opened for reading only, not shared; INVALID_HANDLE_VALUE when it cannot be
// opened (or path is null).
HANDLE OpenKeyFile(LPCWSTR path);
// Asks for the passphrase; false (status 200) when the user cancels or no callback is set.
bool AskKeyPassphrase(const KeyPromptCallbacks& prompts, IDvByteString& passphrase);
// After key data that did not parse: true when the user chose Retry.
bool AskRetryAfterBadKey(const KeyPromptCallbacks& prompts);
// Wipes and frees the passphrase.
void ClearPassphrase(IDvByteString& passphrase);
// A new key object of the type (IDvSshKey::kTypeRsa or kTypeDsa).
IDvSshKey* NewSshKey(int type);

IDvSshKey* LoadPemPrivateKey(HANDLE file, int type, const KeyPromptCallbacks& prompts, int32_t& status);
IDvSshKey* LoadSshComPrivateKey(HANDLE file, const KeyPromptCallbacks& prompts, int32_t& status);
