/*
 * Cuts the channel's byte stream into answers and then classifies them: the caller repeats
 * TakeScpAnswer until complete is set, then passes the collected bytes to ReadScpAnswer.
 */
#include "transfer/protocols/scp_answer.h"

#include <cstring>

#include "transfer/protocols/transfer_limits.h"

int32_t TakeScpAnswer(IDvByteString& pending, const uint8_t* bytes, int32_t length, bool& complete) {
    complete = false;
    if (length <= 0) return 0;
    if (pending.length == 0 && bytes[0] == 0) {
        // The zero byte is stored too, so the finished answer has length 1 and ReadScpAnswer finds
        // it at answer[0].
        pending.Append("", 1);
        complete = true;
        return 1;
    }
    const void* end = std::memchr(bytes, '\n', size_t(length));
    const int32_t taken = end ? int32_t(static_cast<const uint8_t*>(end) - bytes) + 1 : length;
    // The line end itself may be the one byte past the bound.
    if (pending.length + taken - (end ? 1 : 0) > kScpMaxRecordBytes) return -1;
    pending.Append(reinterpret_cast<const char*>(bytes), taken);
    complete = end != nullptr;
    return taken;
}

ScpAnswer ReadScpAnswer(const char* answer, int32_t length, UINT codePage, IDvWideString& text) {
    text.Assign(u"", 0);
    if (answer[0] == 0) return ScpAnswer::kAcknowledged;
    if (answer[0] != 1 && answer[0] != 2) return ScpAnswer::kMalformed;
    int32_t end = length;
    while (end > 1 && (answer[end - 1] == '\n' || answer[end - 1] == '\r')) --end;
    // The kind byte and line end are left out: "\1bad\r\n" has length 6, end stops at 4, and 3
    // bytes are copied.
    IDvByteString bytes;
    bytes.Assign(answer + 1, end - 1);
    text.AssignMultiByte(bytes.Text(), codePage);
    return ScpAnswer::kRefused;
}
