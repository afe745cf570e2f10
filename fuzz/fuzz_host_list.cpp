// Reads arbitrary text as a quoted host list, then writes the entries again and reads them
// back: the same entries must come out, never more than the list holds, none of them empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/settings/history_lists.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<WCHAR> text(size / sizeof(WCHAR) + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2) text[i / 2] = WCHAR(data[i] | data[i + 1] << 8);
    IDvStringArray entries;
    const int32_t count = ReadQuotedList(text.data(), entries, kMaxQuotedListEntries);
    if (count != entries.count || count > kMaxQuotedListEntries) std::abort();
    IDvWideString list, quoted;
    for (int32_t i = 0; i < entries.count; ++i) {
        if (!*entries.items[i]) std::abort();
        if (i) list.Append(u",", 1);
        QuoteForList(quoted, entries.items[i]);
        list.Append(quoted.Text(), quoted.length);
    }
    IDvStringArray again;
    if (ReadQuotedList(list.Text(), again, kMaxQuotedListEntries) != count) std::abort();
    for (int32_t i = 0; i < count; ++i)
        if (lstrcmpW(entries.items[i], again.items[i]) != 0) std::abort();
    return 0;
}
