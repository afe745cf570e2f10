// The choices of a choice item and of an editable combo item of the property grid: heap
// entries of a text and a value, in the order they were added.
#pragma once

#include <cstdint>

#include "common/strings.h"

struct IDvChoiceItem {
    IDvWideString text;
    int32_t value = 0;
};

struct IDvChoiceList {
    IDvChoiceItem** entries = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t selected = -1;  // -1 or out of range: nothing selected

    IDvChoiceList() = default;
    IDvChoiceList(const IDvChoiceList&) = delete;
    IDvChoiceList& operator=(const IDvChoiceList&) = delete;
    ~IDvChoiceList() { Clear(); }

    // Frees every entry and the array; count, capacity and selection 0.
    void Clear();
    // Appends a copy (the array grows by one entry). The index of the new entry; when memory
    // runs out nothing is added and the result is count - 1.
    int32_t Add(LPCWSTR text, int32_t value);
    // Selects the first entry with the value; 0 (selection unchanged) when none has it.
    BOOL SelectValue(int32_t value);
    // The selected entry, or null.
    IDvChoiceItem* Selected() const;
};

struct IDvEditableChoice {
    IDvWideString text;
    IDvChoiceList choices;
};

// qsort comparator of IDvChoiceItem pointers by text, in lstrcmpW order.
int CompareChoiceText(const void* a, const void* b);
