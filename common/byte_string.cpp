// IDvByteString: 8-bit text and raw bytes, and their conversion from UTF-16.
#include <cstring>

#include "common/strings.h"
#include "platform/codepage.h"
#include "platform/text.h"

// The capacity counts characters without the terminator, so growing to length + n still leaves
// room for the closing zero.
void IDvByteString::AppendRepeated(char value, int32_t n) {
    // Subtracting from the limit keeps length + n from overflowing; a count that is too large
    // leaves the text unchanged.
    if (n < 1 || n > INT32_MAX - 1 - length) return;
    if (capacity < length + n && !Grow(length + n)) return;
    std::memset(data + length, value, size_t(n));
    length += n;
    data[length] = 0;
}

int32_t IDvByteString::AssignWide(LPCWSTR text, int32_t n, UINT codePage) {
    Assign(nullptr, 0);
    if (!text) return 0;
    if (n < 0) n = lstrlenW(text);
    if (n == 0) return 0;
    int converted = 0;
    // Converting straight into the storage already held saves a measuring pass. Any failure here,
    // such as too little room, leads to the measured second attempt.
    if (capacity >= 1)
        converted = WideCharToMultiByte(codePage, 0, text, n, data, capacity, nullptr, nullptr);
    if (converted <= 0) {
        const int size = WideCharToMultiByte(codePage, 0, text, n, nullptr, 0, nullptr, nullptr);
        if (size <= 0 || size == INT32_MAX || !Grow(size)) {
            if (data) data[0] = 0;
            return 0;
        }
        converted = WideCharToMultiByte(codePage, 0, text, n, data, capacity, nullptr, nullptr);
        if (converted <= 0) {
            data[0] = 0;
            return 0;
        }
    }
    length = converted;
    data[length] = 0;
    return length;
}

// Returns the bytes added. Empty input and a failed allocation both give 0, which is why
// SaveEditToFile skips empty lines before it treats 0 as a failure.
int IDvByteString::AppendWide(LPCWSTR text, int32_t n, UINT codePage) {
    if (!text || n < 1) return 0;
    const int size = WideCharToMultiByte(codePage, 0, text, n, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return size;
    if (size > INT32_MAX - 1 - length) return 0;
    if (capacity < length + size && !Grow(length + size)) return 0;
    const int converted = WideCharToMultiByte(codePage, 0, text, n, data + length, size, nullptr, nullptr);
    if (converted <= 0) {
        // A failed conversion may have written bytes past the old end; restoring the terminator
        // there keeps the earlier text intact.
        data[length] = 0;
        return converted;
    }
    length += converted;
    data[length] = 0;
    return converted;
}
