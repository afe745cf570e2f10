// IDvStringArray: a list of owned UTF-16 texts, and the text comparator for sorting.
#include <cstdlib>
#include <cstring>

#include "common/strings.h"
#include "platform/text.h"

IDvStringArray::~IDvStringArray() {
    RemoveAll();
}

void IDvStringArray::SetCapacity(int32_t n) {
    if (n < 0 || n == capacity) return;
    if (n == 0) {
        RemoveAll();
        return;
    }
    // The new table is made before the old one is touched, so a failed allocation loses nothing.
    // Zeroed slots matter: AddUnits and RemoveAll free whatever a slot holds.
    auto** slots = static_cast<WCHAR**>(std::calloc(size_t(n), sizeof(WCHAR*)));
    if (!slots) return;
    for (int32_t i = capacity - 1; i >= n; --i) std::free(items[i]);
    if (count > n) count = n;
    const int32_t kept = capacity < n ? capacity : n;
    // The pointers move to the new table and the texts stay where they are.
    if (kept > 0) std::memcpy(slots, items, size_t(kept) * sizeof(WCHAR*));
    std::free(items);
    items = slots;
    capacity = n;
}

int32_t IDvStringArray::Add(LPCWSTR text) {
    return AddUnits(text, text ? lstrlenW(text) : 0);
}

int32_t IDvStringArray::AddUnits(LPCWSTR text, int32_t n) {
    if (count >= capacity && count < INT32_MAX - kGrowthStep) {
        // Rounds count + 1 up to a multiple of 16: 0 gives 16, and 16 gives 32.
        SetCapacity((count + 1 + kGrowthStep - 1) / kGrowthStep * kGrowthStep);
    }
    // Still full here means that the growth failed.
    if (!text || count >= capacity) return count;
    std::free(items[count]);
    items[count] = DuplicateWideText(text, n);
    // Counted only once the copy exists, so a failed copy leaves no null entry below count.
    if (items[count]) ++count;
    return count;
}

void IDvStringArray::RemoveAll() {
    for (int32_t i = capacity - 1; i >= 0; --i) std::free(items[i]);
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

// The old entries are freed first, so the text must not be one of them. ",a,,b" gives "a" and "b".
int32_t IDvStringArray::SplitCommaList(LPCWSTR text, WCHAR separator) {
    RemoveAll();
    if (!text) return 0;
    for (LPCWSTR p = text; *p;) {
        LPCWSTR end = p;
        while (*end && *end != separator) ++end;
        if (end > p) AddUnits(p, int32_t(end - p));
        p = *end ? end + 1 : end;
    }
    return count;
}

int CompareTextEntries(const void* a, const void* b) {
    return lstrcmpW(*static_cast<const LPCWSTR*>(a), *static_cast<const LPCWSTR*>(b));
}
