// IDvWideString: UTF-16 text, and heap copies of UTF-16 text.
#include <cstdlib>
#include <cstring>

#include "common/strings.h"
#include "platform/codepage.h"
#include "platform/text.h"

IDvWideString::IDvWideString(LPCWSTR text) {
    Assign(text, -1);
}

void IDvWideString::Prepend(int32_t /*position*/, LPCWSTR text, int32_t n) {
    if (!text || text[0] == 0 || n == 0) return;
    if (n < 0) n = lstrlenW(text);
    // Keeps the new length plus its NUL within the 32-bit range.
    if (n > INT32_MAX - 1 - length) return;
    if (length == 0) {
        // An empty string reuses its buffer when the text fits.
        if (capacity < n && !Grow(n)) return;
        std::memcpy(data, text, size_t(n) * sizeof(WCHAR));
        length = n;
        data[length] = 0;
        return;
    }
    // Both parts are copied before the old buffer is freed, so the text may point into this
    // string. "xyz" before "ab" gives length and capacity 5 in a block of 6 units.
    const int32_t total = length + n;
    auto* joined = static_cast<WCHAR*>(std::malloc((size_t(total) + 1) * sizeof(WCHAR)));
    if (!joined) return;
    std::memcpy(joined, text, size_t(n) * sizeof(WCHAR));
    std::memcpy(joined + n, data, size_t(length) * sizeof(WCHAR));
    joined[total] = 0;
    std::free(data);
    data = joined;
    length = capacity = total;
}

int32_t IDvWideString::EnsureTrailingChar(WCHAR unit) {
    if (length == 0 || data[length - 1] != unit) Append(&unit, 1);
    return length;
}

void IDvWideString::Trim() {
    if (length == 0) return;
    int32_t first = 0;
    while (first < length && data[first] <= 0x20) ++first;
    // In "  ab " first is 2 and end is 4, so two units move to the front. In an all-blank text
    // both indexes meet at the old length and the result is empty. The capacity does not change.
    int32_t end = length;
    while (end > first && data[end - 1] <= 0x20) --end;
    length = end - first;
    if (first > 0) std::memmove(data, data + first, size_t(length) * sizeof(WCHAR));
    data[length] = 0;
}

int IDvWideString::AppendMultiByte(const char* bytes, int32_t n, UINT codePage) {
    if (!bytes || n < 1) return 0;
    // The first call only measures. As n is explicit, the converter adds no NUL, so it is written
    // below.
    const int size = MultiByteToWideChar(codePage, 0, bytes, n, nullptr, 0);
    if (size <= 0) return size;
    if (size > INT32_MAX - 1 - length) return 0;
    if (capacity < length + size && !Grow(length + size)) return 0;
    const int converted = MultiByteToWideChar(codePage, 0, bytes, n, data + length, size);
    if (converted <= 0) {
        // The failed conversion may have overwritten the old NUL, so it is put back to keep the
        // previous text intact.
        data[length] = 0;
        return converted;
    }
    length += converted;
    data[length] = 0;
    return converted;
}

int IDvWideString::AssignMultiByte(const char* bytes, UINT codePage) {
    Assign(nullptr, 0);
    if (!bytes) return 0;
    const size_t n = std::strlen(bytes);
    // Bytes too long for a 32-bit count are not converted, which leaves the string empty.
    return n <= size_t(INT32_MAX) ? AppendMultiByte(bytes, int32_t(n), codePage) : 0;
}

// With n given, the text needs no NUL and exactly n units are read. A count of 0 yields an
// allocated empty text, not null.
LPWSTR DuplicateWideText(LPCWSTR text, int32_t n) {
    if (!text) return nullptr;
    if (n < 0) n = lstrlenW(text);
    auto* copy = static_cast<WCHAR*>(std::malloc((size_t(n) + 1) * sizeof(WCHAR)));
    if (!copy) return nullptr;
    std::memcpy(copy, text, size_t(n) * sizeof(WCHAR));
    copy[n] = 0;
    return copy;
}
