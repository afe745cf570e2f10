#include "ssh/keys/private_key_file.h"

#include <cstring>

#include "platform/files.h"
#include "ssh/keys/armour_reader.h"
#include "ssh/keys/private_key_loaders.h"

namespace {

// RFC 7468 §2 and the commercial SSH2 armour.
constexpr char kPemRsaBegin[] = "-----BEGIN RSA PRIVATE KEY-----";
constexpr char kPemDsaBegin[] = "-----BEGIN DSA PRIVATE KEY-----";
constexpr char kSshComBegin[] = "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----";

bool SameIgnoringCase(const BYTE* line, int32_t length, const char* text) {
    if (size_t(length) != std::strlen(text)) return false;
    return EqualsIgnoringCase({line, size_t(length)}, text);
}

}  // namespace

PrivateKeyForm SniffPrivateKeyFile(HANDLE file) {
    IDvByteBuffer line;
    int32_t length = 0;
    bool failed = false;
    if (!ReadFileToken(file, line, 0, &length, true, &failed) || failed) return PRIVATEKEY_OTHER;
    if (SameIgnoringCase(line.data, length, kPemRsaBegin)) return PRIVATEKEY_PEM_RSA;
    if (SameIgnoringCase(line.data, length, kPemDsaBegin)) return PRIVATEKEY_PEM_DSA;
    if (SameIgnoringCase(line.data, length, kSshComBegin)) return PRIVATEKEY_SSHCOM;
    return PRIVATEKEY_OTHER;
}

HANDLE OpenKeyFile(LPCWSTR path) {
    return path ? CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                : INVALID_HANDLE_VALUE;
}

void IDvSshPrivateKeyFile::FreeKey() {
    delete key;
    key = nullptr;
}

bool IDvSshPrivateKeyFile::Load(LPCWSTR newPath, KeyPassphraseCallback askPassphrase,
                                KeyMessageCallback showMessage, void* context) {
    FreeKey();
    if (newPath) path = newPath;
    status = KEYFILE_OK;
    HANDLE file = OpenKeyFile(path);
    if (file == INVALID_HANDLE_VALUE) {
        status = KEYFILE_CANNOT_OPEN;
        return false;
    }
    const KeyPromptCallbacks prompts = {askPassphrase, showMessage, context, path};
    switch (SniffPrivateKeyFile(file)) {
        case PRIVATEKEY_PEM_RSA:
            key = LoadPemPrivateKey(file, IDvSshKey::kTypeRsa, prompts, status);
            break;
        case PRIVATEKEY_PEM_DSA:
            key = LoadPemPrivateKey(file, IDvSshKey::kTypeDsa, prompts, status);
            break;
        case PRIVATEKEY_SSHCOM:
            key = LoadSshComPrivateKey(file, prompts, status);
            break;
        case PRIVATEKEY_OTHER:
            status = KEYFILE_UNKNOWN_FORMAT;
            break;
    }
    CloseHandle(file);
    return key != nullptr;
}

bool IDvSshPrivateKeyFile::LoadFromAgentBlob(const BYTE* blob, int32_t length) {
    FreeKey();
    if (!blob || length < 2) return false;
    IDvSshKey* made = NewSshKey(blob[0]);
    if (!made) return false;
    if (!made->LoadAgentBlob(blob + 1, length - 1)) {
        delete made;
        return false;
    }
    key = made;
    return true;
}
