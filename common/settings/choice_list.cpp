/*
 * Keeps an owned array of pointers to separately allocated entries, so an entry stays at its
 * address while the array grows. The selection is an index that SelectValue sets from a value and
 * Selected turns back into an entry, so reordering the array changes which entry it names.
 */
#include "common/settings/choice_list.h"

#include <cstdlib>
#include <new>

#include "platform/text.h"

void IDvChoiceList::Clear() {
    for (int32_t i = 0; i < count; ++i) delete entries[i];
    std::free(entries);
    entries = nullptr;
    count = capacity = 0;
    // Unlike in a new list, the first entry added after this counts as selected.
    selected = 0;
}

int32_t IDvChoiceList::Add(LPCWSTR text, int32_t value) {
    auto* grown =
        static_cast<IDvChoiceItem**>(std::realloc(entries, sizeof(IDvChoiceItem*) * size_t(count + 1)));
    if (!grown) return count - 1;
    // The enlarged array is kept even if the entry's allocation then fails; the spare slot lies
    // beyond count and is never read.
    entries = grown;
    capacity = count + 1;
    auto* entry = new (std::nothrow) IDvChoiceItem;
    if (!entry) return count - 1;
    entry->text.Reset(text);
    entry->value = value;
    entries[count] = entry;
    return count++;
}

BOOL IDvChoiceList::SelectValue(int32_t value) {
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i]->value == value) {
            selected = i;
            return 1;
        }
    }
    return 0;
}

IDvChoiceItem* IDvChoiceList::Selected() const {
    return selected >= 0 && selected < count ? entries[selected] : nullptr;
}

int CompareChoiceText(const void* a, const void* b) {
    // qsort passes the addresses of array elements, which are pointers themselves, hence the
    // double indirection.
    const auto* first = *static_cast<IDvChoiceItem* const*>(a);
    const auto* second = *static_cast<IDvChoiceItem* const*>(b);
    return lstrcmpW(first->text.Text(), second->text.Text());
}
