/*
 * Keeps the list of registered resource tables and answers lookups of resources and strings over
 * them. ResourceTableRegistration objects add and remove table pointers, and the lookups walk that
 * list in registration order, so the first match wins. One mutex guards the list. It is not
 * recursive, so no function here may call another that takes it while holding it. The lock covers
 * only the search: returned pointers lead into the tables and last only as long as those do.
 */
#include "platform/resources/resource_registry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/errors.h"
#include "platform/kernel.h"

namespace platform {
namespace {

// The running program's module, as GetModuleHandleW(nullptr) gives it. Its value only has to
// be distinct from null and from every other handle.
HMODULE const kProgramModule = reinterpret_cast<HMODULE>(uintptr_t(0x00010000));

// The generated tables register during static initialisation; the lock covers tables that
// are added and removed while other threads look things up.
struct Registry {
    std::mutex lock;
    // Not owned: each table has to outlive its registration.
    std::vector<const ResourceTable*> tables;
};

// A function-local static is built on first use, so a registration can run during static
// initialisation in whatever order the source files come, and the registry outlives the static
// objects that registered with it.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Null counts as the program's module. A false result has already set the last error, so callers
// just return.
bool IsProgramModule(HMODULE module) {
    if (module == nullptr || module == kProgramModule) return true;
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
}

WCHAR UpperAscii(WCHAR c) {
    return c >= u'a' && c <= u'z' ? WCHAR(c - u'a' + u'A') : c;
}

// A name or type as it is looked up: an integer, or a text (compared without regard to case
// with the upper-case names of the tables). "#123" is the integer 123.
struct ResourceKey {
    // Meaningful only while `text` is null.
    UINT id = 0;
    LPCWSTR text = nullptr;
};

// The integer test comes first because an integer name is no address to read. The loop stops once
// the value passes 0xFFFF, which also keeps the multiplication from overflowing: "#65535" is an
// integer, while "#65536" and "#12a" stay texts.
ResourceKey KeyOf(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) return {UINT(reinterpret_cast<uintptr_t>(name)), nullptr};
    if (name[0] == u'#' && name[1] != 0) {
        UINT value = 0;
        const WCHAR* p = name + 1;
        for (; *p >= u'0' && *p <= u'9' && value <= 0xFFFF; ++p) value = value * 10 + UINT(*p - u'0');
        if (*p == 0 && value <= 0xFFFF) return {value, nullptr};
    }
    return {0, name};
}

// Only `wanted` is folded, so a stored name with lower-case letters would never match. Both texts
// must end together: "gif" matches "GIF", "gift" does not.
bool TextMatches(LPCWSTR stored, LPCWSTR wanted) {
    for (; *stored != 0 && UpperAscii(*wanted) == *stored; ++stored, ++wanted) {
    }
    return *stored == 0 && *wanted == 0;
}

bool TypeMatches(const ResourceEntry& entry, const ResourceKey& type) {
    if (type.text == nullptr) return entry.typeName == nullptr && entry.typeId == type.id;
    return entry.typeName != nullptr && TextMatches(entry.typeName, type.text);
}

}  // namespace

HMODULE ProgramModule() {
    return kProgramModule;
}

ResourceTableRegistration::ResourceTableRegistration(const ResourceTable& table) : table_(table) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.tables.push_back(&table_);
}

// Removal goes by the table's address. Afterwards IsResourceEntry no longer accepts handles into
// this table.
ResourceTableRegistration::~ResourceTableRegistration() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    std::erase(registry.tables, &table_);
}

const ResourceEntry* FindResourceEntry(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (!IsProgramModule(module)) return nullptr;
    if (name == nullptr || type == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const ResourceKey nameKey = KeyOf(name);
    const ResourceKey typeKey = KeyOf(type);
    // Tells a missing name from a missing type; LoadIconW reads that difference from the last
    // error.
    bool typeSeen = false;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    for (const ResourceTable* table : registry.tables) {
        for (size_t i = 0; i < table->entryCount; ++i) {
            const ResourceEntry& entry = table->entries[i];
            if (!TypeMatches(entry, typeKey)) continue;
            typeSeen = true;
            // Every compiled resource has an integer id, so a text name never matches.
            if (nameKey.text == nullptr && entry.id == nameKey.id) return &entry;
        }
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

const void* FindResourceRecord(HMODULE module, LPCWSTR name, LPCWSTR type, ResourceKind kind) {
    const ResourceEntry* entry = FindResourceEntry(module, name, type);
    if (entry == nullptr) return nullptr;
    if (entry->kind != kind) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    return entry->data;
}

const StringEntry* FindStringEntry(HMODULE module, UINT id) {
    if (!IsProgramModule(module)) return nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    for (const ResourceTable* table : registry.tables) {
        const StringEntry* end = table->strings + table->stringCount;
        // The binary search needs ascending ids. With ids 10, 20 and 30, a search for 25 stops at
        // 30 and the id test rejects it; a search for 40 gives `end`, which must not be read.
        const StringEntry* found =
            std::lower_bound(table->strings, end, id, [](const StringEntry& e, UINT v) { return e.id < v; });
        if (found != end && found->id == id) return found;
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

// Works on plain integers, so any value can be tested without being dereferenced. In a table of 3
// entries, an offset of 2 entries passes, 3 is out of range, and an address inside an entry fails
// the remainder test.
bool IsResourceEntry(const void* entry) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    const uintptr_t wanted = reinterpret_cast<uintptr_t>(entry);
    for (const ResourceTable* table : registry.tables) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(table->entries);
        // Without this skip the unsigned subtraction would wrap around for addresses below the
        // table.
        if (wanted < first) continue;
        const uintptr_t offset = wanted - first;
        if (offset % sizeof(ResourceEntry) == 0 && offset / sizeof(ResourceEntry) < table->entryCount)
            return true;
    }
    return false;
}

}  // namespace platform
