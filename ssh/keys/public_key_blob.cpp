#include "ssh/keys/public_key_blob.h"

#include <cstring>

#include "platform/files.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/armour_reader.h"
#include "ssh/keys/base64.h"

namespace {

// RFC 4716 §3.2.
constexpr char kBeginLine[] = "---- BEGIN SSH2 PUBLIC KEY ----";
// The begin line's first field: its four dashes.
constexpr int32_t kBeginLineDashes = 4;
constexpr int32_t kMinBlobBytes = 5;

bool IsOneLineKeyType(const BYTE* field, int32_t length) {
    return length == 7 && (std::memcmp(field, "ssh-rsa", 7) == 0 || std::memcmp(field, "ssh-dss", 7) == 0);
}

// The first field has been read as the four dashes; the rest of the begin line follows.
bool RestOfBeginLineMatches(HANDLE file, IDvByteBuffer& buffer) {
    const char* rest = kBeginLine + kBeginLineDashes;
    while (*rest == ' ') ++rest;
    const int32_t restLength = int32_t(std::strlen(rest));
    int32_t length = 0;
    bool failed = false;
    if (!ReadFileToken(file, buffer, 0, &length, true, &failed) || failed) return false;
    return length == restLength && std::memcmp(buffer.data, rest, size_t(restLength)) == 0;
}

}  // namespace

bool IDvPublicKeyBlob::Load(LPCWSTR path) {
    blobLength = 0;
    status = KEYFILE_OK;
    keyType.Reset(nullptr);
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        status = KEYFILE_CANNOT_OPEN;
        return false;
    }
    int32_t length = 0;
    bool failed = false;
    status = KEYFILE_UNKNOWN_FORMAT;
    if (ReadFileToken(file, blob, 0, &length, false, &failed) && !failed) {
        if (IsOneLineKeyType(blob.data, length)) {
            status = KEYFILE_INVALID_DATA;
            if (ReadFileToken(file, blob, 0, &length, false, &failed) && !failed) {
                Base64DecodeState state;
                blobLength = DecodeBase64InPlace(blob.data, length, state);
            }
        } else if (length == kBeginLineDashes && std::memcmp(blob.data, kBeginLine, kBeginLineDashes) == 0 &&
                   RestOfBeginLineMatches(file, blob)) {
            status = KEYFILE_INVALID_DATA;
            const int32_t first = ReadArmourHeaders(file, blob, nullptr, nullptr);
            if (first > 0) blobLength = ReadArmouredBody(file, blob, first);
        }
    }
    CloseHandle(file);
    if (blobLength >= kMinBlobBytes) {
        SshReader reader(blob.data, size_t(blobLength));
        const std::span<const uint8_t> type = reader.String();
        if (reader.Ok() && !type.empty()) {
            keyType.Assign(reinterpret_cast<const char*>(type.data()), int32_t(type.size()));
            status = KEYFILE_OK;
            return true;
        }
    }
    blobLength = 0;
    return false;
}

const BYTE* IDvPublicKeyBlob::GetBlob(int32_t* length) const {
    if (length) *length = blobLength;
    return blobLength < 1 ? nullptr : blob.data;
}
