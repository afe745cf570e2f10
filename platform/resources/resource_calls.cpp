// The platform's resource calls over the registered tables.
#include <algorithm>

#include "platform/errors.h"
#include "platform/kernel.h"
#include "platform/resources.h"
#include "platform/resources/resource_registry.h"

using platform::FindResourceEntry;
using platform::ResourceEntry;

// Only the null name yields a handle; every other name fails, whatever module it means.
HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (moduleName == nullptr) return platform::ProgramModule();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// The handle is the address of the table entry itself, so repeated lookups of one resource give
// equal handles, which LoadIconW uses as its cache key. On null, FindResourceEntry has set the
// last error.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    const ResourceEntry* entry = FindResourceEntry(module, name, type);
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(entry));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (module != nullptr && module != platform::ProgramModule()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The handle is checked against the registered tables before it is dereferenced, so a stray
    // value gives ERROR_INVALID_HANDLE instead of a wild read.
    if (!platform::IsResourceEntry(resource)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto* entry = reinterpret_cast<const ResourceEntry*>(resource);
    // Nothing is copied: the result points into the table's own data, so there is nothing to free.
    return reinterpret_cast<HGLOBAL>(const_cast<void*>(entry->data));
}

// The data handle is the data's address.
LPVOID LockResource(HGLOBAL data) {
    return data;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    if (module != nullptr && module != platform::ProgramModule()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    if (!platform::IsResourceEntry(resource)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const ResourceEntry*>(resource)->size;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
    if (buffer == nullptr || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const platform::StringEntry* entry = platform::FindStringEntry(instance, id);
    // Nothing is copied in this form; the caller gets a pointer to the table's text and its
    // length.
    if (size == 0) {
        // The pointer form: the caller passed the address of an LPCWSTR.
        *reinterpret_cast<LPCWSTR*>(buffer) = entry != nullptr ? entry->text : nullptr;
        return entry != nullptr ? int(entry->length) : 0;
    }
    // FindStringEntry has set the last error; `size` is at least 1 here, so the terminator fits.
    if (entry == nullptr) {
        buffer[0] = 0;
        return 0;
    }
    // One unit is kept for the terminator: a text of 8 units with size 5 copies 4 and returns 4.
    const size_t copied = std::min<size_t>(entry->length, size_t(size) - 1);
    std::copy_n(entry->text, copied, buffer);
    buffer[copied] = 0;
    return int(copied);
}

namespace platform {

// The cast relies on the kind passed along: FindResourceRecord returns data only from an entry of
// that kind. The two lookups below follow the same rule, so kind and cast type must change
// together.
const MenuTemplate* FindMenuTemplate(HINSTANCE module, LPCWSTR name) {
    return static_cast<const MenuTemplate*>(FindResourceRecord(module, name, RT_MENU, ResourceKind::Menu));
}

const AcceleratorTable* FindAccelerators(HINSTANCE module, LPCWSTR name) {
    return static_cast<const AcceleratorTable*>(
        FindResourceRecord(module, name, RT_ACCELERATOR, ResourceKind::Accelerators));
}

const MenuBarTemplate* FindMenuBar(HINSTANCE module, LPCWSTR name) {
    return static_cast<const MenuBarTemplate*>(
        FindResourceRecord(module, name, RT_MENUBAR, ResourceKind::MenuBar));
}

// A failed lookup keeps its own error (type or name not found); an entry that is found but holds
// no readable picture gives ERROR_INVALID_DATA. `out` is reset first, so it holds no old picture
// on failure.
bool LoadResourceImage(HINSTANCE module, LPCWSTR name, LPCWSTR type, Image& out) {
    out = Image{};
    const ResourceEntry* entry = FindResourceEntry(module, name, type);
    if (entry == nullptr) return false;
    if (entry->kind != ResourceKind::Bytes ||
        !DecodeResourceImage(static_cast<const BYTE*>(entry->data), entry->size, out)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

}  // namespace platform
