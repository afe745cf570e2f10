// Feeds arbitrary bytes as a user's public key file, and through the line, armour and base64
// readers beneath it.
//
// The bytes are written to one file in a temporary device root (made once per process). The
// key reader must either give a blob that starts with the key type string it reports, or
// nothing with a reading status. Over the same file, every line and field token must be
// non-empty, start above 0x20, hold no CR or LF (fields: no byte at or below 0x20) and keep
// within the token limit; an armoured body must keep within its limit. Base64 decoding line
// by line must give the bytes of one decoding of the whole text, and encoding the result and
// decoding it again must give them back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_device_root.h"
#include "platform/files.h"
#include "ssh/crypto/ssh_limits.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/armour_reader.h"
#include "ssh/keys/base64.h"
#include "ssh/keys/public_key_blob.h"

namespace {

constexpr char kFileName[] = "key.pub";
constexpr WCHAR kDevicePath[] = u"\\key.pub";

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckKeyReader() {
    IDvPublicKeyBlob key;
    int32_t length = -1;
    if (key.Load(kDevicePath)) {
        Check(key.status == KEYFILE_OK);
        const BYTE* blob = key.GetBlob(&length);
        Check(blob && length >= 5 && length <= key.blob.capacity);
        SshReader reader(blob, size_t(length));
        const std::span<const uint8_t> type = reader.String();
        Check(reader.Ok() && !type.empty() && key.keyType.length == int32_t(type.size()) &&
              std::memcmp(key.keyType.Text(), type.data(), type.size()) == 0);
    } else {
        Check(key.status == KEYFILE_UNKNOWN_FORMAT || key.status == KEYFILE_INVALID_DATA);
        Check(!key.GetBlob(&length) && length == 0);
    }
}

// A line keeps every byte but CR and LF; a field none at or below 0x20.
void CheckTokens(const BYTE* token, int32_t length, bool wholeLine) {
    Check(length > 0 && length <= kMaxFileTokenBytes && token[0] > 0x20);
    for (int32_t i = 0; i < length; ++i)
        Check(wholeLine ? token[i] != '\r' && token[i] != '\n' : token[i] > 0x20);
}

// Every line, then every field, of the file; then its armour from the first line on.
void CheckFileReaders(size_t size) {
    for (int pass = 0; pass < 3; ++pass) {
        HANDLE file =
            CreateFileW(kDevicePath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        Check(file != INVALID_HANDLE_VALUE);
        IDvByteBuffer buffer;
        int32_t length = 0;
        bool failed = false;
        if (pass < 2) {
            size_t total = 0;
            const bool wholeLine = pass == 0;
            while (const BYTE* token = wholeLine ? ReadFileLine(file, buffer, &length, &failed)
                                                 : ReadFileToken(file, buffer, 0, &length, false, &failed)) {
                Check(!failed && token == buffer.data);
                CheckTokens(token, length, wholeLine);
                total += size_t(length);
                Check(total <= size);
            }
        } else if (ReadFileToken(file, buffer, 0, &length, true, &failed)) {
            const int32_t first = ReadArmourHeaders(file, buffer, nullptr, nullptr);
            Check(first >= -1);
            if (first > 0) {
                const int32_t decoded = ReadArmouredBody(file, buffer, first);
                Check(decoded >= 0 && decoded <= kMaxArmouredBodyBytes && decoded <= buffer.capacity);
            }
        }
        CloseHandle(file);
    }
}

void CheckBase64(const uint8_t* data, size_t size) {
    const int32_t count = int32_t(size);
    std::vector<BYTE> whole(data, data + size);
    Base64DecodeState wholeState;
    const int32_t wholeLength = DecodeBase64InPlace(whole.data(), count, wholeState);
    Check(wholeLength >= 0 && wholeLength <= count);
    whole.resize(size_t(wholeLength));

    // In pieces split at bytes 0x2B..0x7A that are not base64 characters, which decoding
    // skips, so the pieces carry the state across as an armoured body's lines do.
    std::vector<BYTE> pieces(data, data + size);
    std::vector<BYTE> joined;
    joined.reserve(size);
    Base64DecodeState state;
    size_t begin = 0;
    bool stopped = false;
    for (size_t i = 0; i <= size && !stopped; ++i) {
        if (i < size && pieces[i] != '=' && pieces[i] != '@') continue;
        const int32_t piece = int32_t(i - begin);
        const int32_t written = DecodeBase64InPlace(pieces.data() + begin, piece, state);
        Check(written >= 0 && written <= piece);
        joined.insert(joined.end(), pieces.begin() + ptrdiff_t(begin),
                      pieces.begin() + ptrdiff_t(begin) + written);
        // A byte outside the range stops decoding; the whole-text decoding stopped there too.
        for (size_t k = begin; k < i; ++k) stopped = stopped || data[k] < '+' || data[k] > 'z';
        begin = i + 1;
    }
    Check(joined == whole);

    std::vector<BYTE> text(size_t(wholeLength) / 3 * 4 + 5);
    char* encoded = reinterpret_cast<char*>(text.data());
    const int32_t textLength = EncodeBase64(encoded, int32_t(text.size()), whole.data(), wholeLength);
    Check(textLength >= 0 && textLength % 4 == 0 && text[size_t(textLength)] == '\0');
    Check(EncodeBase64(encoded, textLength, whole.data(), wholeLength) == -1);
    Base64DecodeState againState;
    const int32_t again = DecodeBase64InPlace(text.data(), textLength, againState);
    Check(again == wholeLength && std::equal(whole.begin(), whole.end(), text.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzDeviceFile(kFileName, data, size);
    CheckKeyReader();
    CheckFileReaders(size);
    CheckBase64(data, size);
    return 0;
}
