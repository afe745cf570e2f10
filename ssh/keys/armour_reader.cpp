/*
 * Cuts tokens and lines out of a file handle and, on top of that, walks an armoured file: the
 * header lines first, then the base64 body, decoded in the buffer it was read into.
 * ReadArmourHeaders leaves the first body line at the buffer's start and returns its length, which
 * ReadArmouredBody takes as firstLength, so the two run in that order on one handle and one
 * buffer. Each call starts at the file position that the call before it left.
 */
#include "ssh/keys/armour_reader.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "platform/files.h"
#include "ssh/crypto/ssh_limits.h"
#include "ssh/keys/base64.h"

void ClearByteBuffer(IDvByteBuffer& buffer) {
    // The whole capacity, not the last token's length: an earlier, longer token may still stand
    // behind it.
    if (buffer.data) OPENSSL_cleanse(buffer.data, size_t(buffer.capacity));
}

namespace {

// Bytes read from the file at a time; what a call does not consume is given back by moving
// the file position back, so each call leaves the position right behind its token.
constexpr DWORD kReadChunkBytes = 512;
constexpr int32_t kFirstTokenRoom = 128;

// Room for `needed` bytes from the buffer's start, keeping the first `keep`.
bool EnsureRoom(IDvByteBuffer& buffer, int32_t needed, int32_t keep) {
    if (needed <= buffer.capacity) return true;
    // Doubling saves copies while a long token grows: at capacity 128, a need of 129 gives 256.
    const int32_t size = std::max(needed, std::max(kFirstTokenRoom, buffer.capacity * 2));
    if (buffer.data) {
        // A fresh block, the kept bytes copied over, the old block scrubbed: it may have held
        // key material.
        IDvByteBuffer old;
        old.data = buffer.data;
        old.capacity = buffer.capacity;
        // The block belongs to old alone from here, so Reserve starts from an empty buffer and
        // cannot drop the old bytes unscrubbed.
        buffer.data = nullptr;
        buffer.capacity = 0;
        if (!buffer.Reserve(size, 0)) {
            buffer.data = old.data;
            buffer.capacity = old.capacity;
            old.data = nullptr;
            return false;
        }
        std::copy(old.data, old.data + keep, buffer.data);
        ClearByteBuffer(old);
        return true;
    }
    return buffer.Reserve(size, 0) != nullptr;
}

enum class TokenEnd { kField, kLine, kTextLine };

bool EndsToken(BYTE c, TokenEnd end) {
    switch (end) {
        case TokenEnd::kField:
            return c <= 0x20;
        case TokenEnd::kLine:
            return c < 0x20;
        case TokenEnd::kTextLine:
            break;
    }
    return c == '\r' || c == '\n';
}

const BYTE* ReadToken(HANDLE file, IDvByteBuffer& buffer, int32_t start, int32_t* length, TokenEnd tokenEnd,
                      bool* failed) {
    *length = 0;
    bool readError = false;
    if (start < 0 || !EnsureRoom(buffer, start + 1, start)) readError = true;
    bool started = false;
    int32_t collected = 0;
    BYTE chunk[kReadChunkBytes];
    while (!readError) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, kReadChunkBytes, &got, nullptr)) {
            readError = true;
            break;
        }
        if (got == 0) break;
        DWORD i = 0;
        if (!started) {
            while (i < got && chunk[i] <= 0x20) ++i;
            if (i < got) started = true;
        }
        DWORD end = i;
        while (end < got && !EndsToken(chunk[end], tokenEnd)) ++end;
        // Once collected reaches the limit, take is 0 and the loop only looks for the token's end.
        const int32_t take = int32_t(std::min<DWORD>(end - i, DWORD(kMaxFileTokenBytes - collected)));
        if (take > 0) {
            if (!EnsureRoom(buffer, start + collected + take, start + collected)) {
                readError = true;
                break;
            }
            std::copy(chunk + i, chunk + i + take, buffer.data + start + collected);
            collected += take;
        }
        // With 512 bytes got, two leading blanks and a ten-byte token, end is 12 and 499 bytes go
        // back, so the next call starts at byte 13.
        if (end < got) {
            // The ending byte is consumed; the rest of the chunk goes back to the file.
            const DWORD unread = got - end - 1;
            if (unread > 0 &&
                SetFilePointer(file, -LONG(unread), nullptr, FILE_CURRENT) == INVALID_SET_FILE_POINTER) {
                readError = true;
            }
            break;
        }
    }
    // The stack copy may hold key text; OPENSSL_cleanse, unlike a plain memset, is not optimised
    // away.
    OPENSSL_cleanse(chunk, sizeof chunk);
    *length = collected;
    if (failed) *failed = readError;
    if (!started && !readError) return nullptr;
    return buffer.data;
}

}  // namespace

const BYTE* ReadFileToken(HANDLE file, IDvByteBuffer& buffer, int32_t start, int32_t* length, bool wholeLine,
                          bool* failed) {
    return ReadToken(file, buffer, start, length, wholeLine ? TokenEnd::kLine : TokenEnd::kField, failed);
}

const BYTE* ReadFileLine(HANDLE file, IDvByteBuffer& buffer, int32_t* length, bool* failed) {
    return ReadToken(file, buffer, 0, length, TokenEnd::kTextLine, failed);
}

int32_t ReadArmourHeaders(HANDLE file, IDvByteBuffer& buffer, ArmourHeaderCallback callback, void* context) {
    bool continued = false;
    for (;;) {
        int32_t length = 0;
        bool failed = false;
        if (!ReadFileToken(file, buffer, 0, &length, true, &failed) || failed || length == 0) return -1;
        const BYTE* line = buffer.data;
        const bool continues = line[length - 1] == '\\';
        // A continuation line skips the ':' test, or its text would pass for the first body line.
        // After "Comment: a\" and "b", a line "AAAA" is the one returned, with length 4.
        if (!continued) {
            if (std::find(line, line + length, ':') == line + length) return length;
            if (callback && !callback(line, length, context)) return -1;
        }
        continued = continues;
    }
}

int32_t ReadArmouredBody(HANDLE file, IDvByteBuffer& buffer, int32_t firstLength) {
    // Carried across lines, so a line need not hold a multiple of four characters.
    Base64DecodeState state;
    int32_t decoded = firstLength > 0 ? DecodeBase64InPlace(buffer.data, firstLength, state) : 0;
    for (;;) {
        if (decoded > kMaxArmouredBodyBytes) return 0;
        int32_t length = 0;
        bool failed = false;
        // Each line is read right behind the bytes decoded so far and decoded where it stands:
        // after a 64-character first line the next one goes to offset 48.
        if (!ReadFileToken(file, buffer, decoded, &length, true, &failed) || failed || length == 0) break;
        BYTE* line = buffer.data + decoded;
        // Without this test the letters of the end line would be decoded as data, since the
        // decoder merely skips '-'.
        if (line[0] == '-') break;
        decoded += DecodeBase64InPlace(line, length, state);
    }
    return decoded;
}
