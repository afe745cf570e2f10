// The file list's rows and their order.
#include <cstdlib>
#include <new>

#include "common/file_views/file_list.h"
#include "platform/text.h"

// Frees both texts with std::free, so they must come from the malloc family; a null displayText is
// fine here.
IDvFileListItem::~IDvFileListItem() {
    std::free(name);
    std::free(displayText);
}

IDvFileListItem* NewFileListItem(LPCWSTR name, LPCWSTR displayText, uint64_t size, BYTE kind, int icon,
                                 uint64_t lastWrite) {
    auto* item = new (std::nothrow) IDvFileListItem;
    if (!item) return nullptr;
    item->name = DuplicateWideText(name, -1);
    item->displayText = displayText ? DuplicateWideText(displayText, -1) : nullptr;
    // A null displayText is a valid choice, so only a copy that was asked for and failed counts as
    // an error. The delete releases whichever text was copied.
    if (!item->name || (displayText && !item->displayText)) {
        delete item;
        return nullptr;
    }
    item->sizeLow = DWORD(size);
    // A size of 5 GB, 0x140000000, gives sizeHigh 1 and sizeLow 0x40000000.
    item->sizeHigh = DWORD(size >> 32);
    item->kind = kind;
    item->icon = icon;
    item->lastWrite = lastWrite;
    return item;
}

// Returns the new count, not the index: the first row added gives 1. On -1 the list is unchanged
// and the item still belongs to the caller; otherwise Clear deletes it.
int32_t IDvFileListItems::Add(IDvFileListItem* item) {
    if (!item) return -1;
    if (count == capacity) {
        if (capacity > INT32_MAX - kGrowthStep) return -1;
        auto* grown = static_cast<IDvFileListItem**>(
            std::realloc(items, size_t(capacity + kGrowthStep) * sizeof(IDvFileListItem*)));
        // A failed realloc leaves the old array alive, so items is replaced only after success.
        if (!grown) return -1;
        items = grown;
        capacity += kGrowthStep;
    }
    items[count++] = item;
    return count;
}

void IDvFileListItems::Clear() {
    for (int32_t i = 0; i < count; ++i) delete items[i];
    std::free(items);
    items = nullptr;
    count = capacity = 0;
}

int CompareFolderFirst(const IDvFileListItem* first, const IDvFileListItem* second) {
    if (first->IsFolder() != second->IsFolder()) return first->IsFolder() ? -1 : 1;
    return 0;
}

int CompareFileListItems(const IDvFileListItem* first, const IDvFileListItem* second) {
    const int folders = CompareFolderFirst(first, second);
    return folders != 0 ? folders : lstrcmpW(first->name, second->name);
}
