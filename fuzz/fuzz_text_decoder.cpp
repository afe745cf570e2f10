// Feeds the streaming decoder random chunks in the code pages whose rules differ.
//
// Input: one byte choosing the code page (low two bits) and the mode (bit 7), then chunks, each a
// length byte followed by that many bytes. In stream mode the text handed out over all chunks
// must equal the whole stream converted at once (for code pages where a split cannot change the
// result); in mixed mode a length byte of 0xFF drops the pending character and 0xFE reselects the
// rules, and only the decoder's own invariants are checked.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "terminal/screen/text_decoder.h"

namespace {

constexpr int32_t kCodePages[] = {65001, 65000, 932, 1252};

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckInvariants(const IDvTextDecoder& d) {
    Check(d.wideLength == 0);  // everything was handed out
    Check(d.wideCapacity >= IDvTextDecoder::kInitialCapacity && d.wideCapacity % 8 == 0);
    Check(d.missing >= 0 && d.tailLength >= 0 && d.tailLength <= d.tailCapacity && d.tailCapacity % 4 == 0);
    Check(d.missing == 0 || d.tailLength > 0);
}

std::u16string Convert(UINT codePage, DWORD flags, const std::string& bytes, bool* ok) {
    *ok = true;
    if (bytes.empty()) return {};
    int n = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0) {
        *ok = false;
        return {};
    }
    std::u16string text(size_t(n), u'\0');
    Check(MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), text.data(), n) == n);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t codePage = kCodePages[data[0] & 3];
    const bool mixed = (data[0] & 0x80) != 0;
    IDvTextDecoder decoder;
    decoder.SelectRules(codePage);
    std::string stream;
    std::u16string decoded;
    for (size_t pos = 1; pos < size;) {
        size_t length = data[pos++];
        if (mixed && length == 0xFF) {
            decoder.DropPending();
            continue;
        }
        if (mixed && length == 0xFE) {
            decoder.SelectRules(codePage);
            continue;
        }
        if (length > size - pos) length = size - pos;
        const WCHAR* out = nullptr;
        int32_t n = decoder.Decode(&out, reinterpret_cast<const char*>(data + pos), int32_t(length));
        Check(n >= 0 && n <= decoder.wideCapacity && (n == 0 || out != nullptr));
        CheckInvariants(decoder);
        decoded.append(out ? out : u"", size_t(n));
        stream.append(reinterpret_cast<const char*>(data + pos), length);
        pos += length;
    }
    if (mixed || codePage == 65000) return 0;
    // Bytes still held at the end are not part of the text yet.
    stream.resize(stream.size() - size_t(decoder.tailLength));
    bool ok;
    std::u16string whole = Convert(UINT(codePage), 0, stream, &ok);
    Check(ok || stream.empty());
    // A double-byte pair with an invalid trail byte decodes differently once split, so only valid
    // streams must match there; UTF-8 and 1252 match whatever the bytes.
    if (codePage == 932) {
        Convert(UINT(codePage), MB_ERR_INVALID_CHARS, stream, &ok);
        if (!ok) return 0;
    }
    Check(decoded == whole);
    return 0;
}
