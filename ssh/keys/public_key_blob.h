// A user's SSH2 public key read from its file: the one-line form (key type, base64 blob,
// comment) or the RFC 4716 block. Files are only read.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"

// Outcomes of reading a key file (public or private).
enum KeyFileStatus : int32_t {
    KEYFILE_OK = 0,
    KEYFILE_CANNOT_OPEN = 100,
    KEYFILE_UNKNOWN_FORMAT = 110,
    KEYFILE_INVALID_DATA = 115,
    KEYFILE_CANCELLED = 200,
};

struct IDvPublicKeyBlob {
    IDvByteBuffer blob;  // the decoded blob; also the read buffer while a file is parsed
    int32_t blobLength = 0;
    IDvByteString keyType;  // the string at the blob's start ("ssh-rsa", "ssh-dss")
    int32_t status = KEYFILE_OK;

    IDvPublicKeyBlob() = default;
    IDvPublicKeyBlob(const IDvPublicKeyBlob&) = delete;
    IDvPublicKeyBlob& operator=(const IDvPublicKeyBlob&) = delete;
    ~IDvPublicKeyBlob() = default;

    // True when a blob that starts with a key type string was read; status says why not.
    bool Load(LPCWSTR path);
    // The blob and its length, or null when nothing was read.
    const BYTE* GetBlob(int32_t* length) const;
};
