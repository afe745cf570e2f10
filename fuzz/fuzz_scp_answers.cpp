// Feeds a remote copy program's answers to an upload's answer reader: zero bytes, warning and
// error lines and whatever else, in pieces of varying size, each complete answer read as the
// upload reads it.
//
// Input: one byte giving the piece size (byte % 16 + 1), then the channel's bytes. The answers
// taken, with what is pending, are the input up to where the reader stopped; each is a lone zero
// byte or one line within the bound, and it stops only for a line past the bound.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "transfer/protocols/scp_answer.h"
#include "transfer/protocols/transfer_limits.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckAnswer(const IDvByteString& answer) {
    Check(answer.length >= 1 && answer.length <= kScpMaxRecordBytes + 1);
    const char* bytes = answer.Text();
    const bool lone = answer.length == 1 && bytes[0] == 0;
    if (!lone) {
        Check(bytes[answer.length - 1] == '\n');
        Check(std::memchr(bytes, '\n', size_t(answer.length - 1)) == nullptr);
    }
    IDvWideString text;
    const ScpAnswer kind = ReadScpAnswer(bytes, answer.length, CP_UTF8, text);
    if (bytes[0] == 0) {
        Check(kind == ScpAnswer::kAcknowledged && text.length == 0);
    } else if (bytes[0] == 1 || bytes[0] == 2) {
        Check(kind == ScpAnswer::kRefused && text.length <= answer.length);
    } else {
        Check(kind == ScpAnswer::kMalformed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    const int32_t piece = data[0] % 16 + 1;
    const uint8_t* bytes = data + 1;
    const int32_t length = int32_t(size - 1);
    std::string taken;
    IDvByteString pending;
    int32_t at = 0;
    bool stopped = false;
    while (at < length && !stopped) {
        const int32_t end = std::min(length, at + piece);
        while (at < end) {
            bool complete = false;
            const int32_t n = TakeScpAnswer(pending, bytes + at, end - at, complete);
            if (n < 0) {
                // Only a line with no end within the bound stops the reader.
                const void* lineEnd = std::memchr(bytes + at, '\n', size_t(end - at));
                const int32_t upTo =
                    lineEnd ? int32_t(static_cast<const uint8_t*>(lineEnd) - bytes - at) : end - at;
                Check(pending.length + upTo > kScpMaxRecordBytes);
                stopped = true;
                break;
            }
            Check(n >= 1 && n <= end - at);
            at += n;
            if (complete) {
                IDvByteString answer = std::move(pending);
                CheckAnswer(answer);
                taken.append(answer.Text(), size_t(answer.length));
            }
        }
    }
    taken.append(pending.Text() ? pending.Text() : "", size_t(pending.length));
    Check(int32_t(taken.size()) == at);
    Check(std::memcmp(taken.data(), bytes, taken.size()) == 0);
    return 0;
}
