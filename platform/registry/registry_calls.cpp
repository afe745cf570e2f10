// The registry calls over the shared hive file.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/kernel.h"
#include "platform/kernel/kernel_object.h"
#include "platform/registry.h"
#include "platform/registry/hive_store.h"

namespace platform::registry {
namespace {

// An open key: its hive and the names of the keys on its path.
class KeyHandle : public KernelObject {
  public:
    // Holds names instead of a Key pointer because a refresh can replace the whole tree. Each call
    // walks the names again, so a handle works once more if its deleted key is created anew.
    KeyHandle(int hive, std::vector<std::u16string> path) : hive(hive), path(std::move(path)) {}
    const int hive;
    const std::vector<std::u16string> path;
};

// No names means the hive's root.
struct KeyPath {
    int hive = 0;
    std::vector<std::u16string> names;
};

// `out` must come in fresh: for the two predefined keys its names are left as they are.
LONG PathOf(HKEY key, KeyPath* out) {
    if (key == HKEY_LOCAL_MACHINE) {
        out->hive = kLocalMachine;
        return ERROR_SUCCESS;
    }
    if (key == HKEY_CURRENT_USER) {
        out->hive = kCurrentUser;
        return ERROR_SUCCESS;
    }
    // The shared pointer keeps the object alive while its names are copied, even if another thread
    // closes the handle.
    std::shared_ptr<KeyHandle> handle = LookupHandleAs<KeyHandle>(reinterpret_cast<HANDLE>(key));
    if (!handle) return ERROR_INVALID_HANDLE;
    out->hive = handle->hive;
    out->names = handle->path;
    return ERROR_SUCCESS;
}

// Appends the components of a subkey text ('\' separated; empty components are skipped).
LONG AppendSubkey(LPCWSTR subKey, KeyPath* path) {
    // No text adds nothing, so the path stays that of the key itself.
    if (!subKey) return ERROR_SUCCESS;
    std::u16string_view text(subKey);
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further separator, find gives npos and min turns it into the end of the text.
        // "Shell\Keys" (10 units) gives 0 to 5, then 6 to 10, and start = 11 ends the loop.
        size_t end = std::min(text.find(u'\\', start), text.size());
        if (end > start) {
            // Both limits match the parser's. A longer name or deeper key could be saved, but the
            // file would then be refused when read back.
            if (end - start > kMaxKeyNameUnits) return ERROR_INVALID_PARAMETER;
            path->names.emplace_back(text.substr(start, end - start));
            // The count includes the names of the open key the text is relative to.
            if (path->names.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
        }
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// Follows the names from the hive's root. Returns the deepest key reached and how many names
// it covers.
Key* Walk(Hives& hives, const KeyPath& path, size_t* reached) {
    // An empty path gives the root with 0 reached. For Software\A\B where only Software exists,
    // the result is Software with 1 reached, which tells RegCreateKeyExW to add the last two.
    Key* key = &hives.roots[path.hive];
    size_t depth = 0;
    for (; depth < path.names.size(); ++depth) {
        Key* next = key->FindSubkey(path.names[depth]);
        if (!next) break;
        key = next;
    }
    *reached = depth;
    return key;
}

// The key an open handle names, or null with the error: a handle whose key was deleted gets
// ERROR_KEY_DELETED.
Key* FindKey(Hives& hives, const KeyPath& path, LONG* error) {
    size_t reached;
    Key* key = Walk(hives, path, &reached);
    // `error` is written only on failure. A partial match counts as deleted because handles are
    // made only for keys that existed.
    if (reached == path.names.size()) return key;
    *error = ERROR_KEY_DELETED;
    return nullptr;
}

// The caller of the registry function owns the handle and gives it back with RegCloseKey.
HKEY NewHandle(int hive, std::vector<std::u16string> names) {
    return reinterpret_cast<HKEY>(InsertHandle(std::make_shared<KeyHandle>(hive, std::move(names))));
}

LONG OpenExisting(const KeyPath& base, const KeyPath& full, HKEY* result) {
    return HiveStore::Instance().Read([&](Hives& hives) -> LONG {
        LONG error = ERROR_SUCCESS;
        // Testing the base first tells a deleted open key (ERROR_KEY_DELETED) from a missing
        // subkey (ERROR_FILE_NOT_FOUND).
        if (!FindKey(hives, base, &error)) return error;
        std::vector<std::u16string> names;
        // Starts at the root again, not at the base, so that the whole path is collected. `result`
        // is written only when every name is found.
        Key* key = &hives.roots[full.hive];
        for (const std::u16string& name : full.names) {
            key = key->FindSubkey(name);
            if (!key) return ERROR_FILE_NOT_FOUND;
            names.push_back(key->name);  // the stored spelling
        }
        *result = NewHandle(full.hive, std::move(names));
        return ERROR_SUCCESS;
    });
}

LONG CopyData(const Value& value, DWORD* type, BYTE* data, DWORD* dataSize) {
    if (type) *type = value.type;
    // Without a buffer this is a size query, and it succeeds even when `dataSize` is null too.
    if (!data) {
        if (dataSize) *dataSize = DWORD(value.data.size());
        return ERROR_SUCCESS;
    }
    if (!dataSize) return ERROR_INVALID_PARAMETER;
    // Must be worked out before *dataSize is overwritten. A 38-byte value and a 10-byte buffer
    // give ERROR_MORE_DATA with *dataSize = 38 and nothing copied.
    bool fits = *dataSize >= value.data.size();
    *dataSize = DWORD(value.data.size());
    if (!fits) return ERROR_MORE_DATA;
    if (!value.data.empty()) std::memcpy(data, value.data.data(), value.data.size());
    return ERROR_SUCCESS;
}

// Copies a name with its terminator; *length is the buffer size in, the name's length out.
LONG CopyName(const std::u16string& text, LPWSTR name, DWORD* length) {
    if (!name || !length) return ERROR_INVALID_PARAMETER;
    // Equal is too small, as the terminator needs a place: "40C1" takes a length of at least 5 and
    // reports 4. On ERROR_MORE_DATA *length keeps the caller's number.
    if (*length <= text.size()) return ERROR_MORE_DATA;
    std::copy(text.begin(), text.end(), name);
    name[text.size()] = 0;
    *length = DWORD(text.size());
    return ERROR_SUCCESS;
}

}  // namespace
}  // namespace platform::registry

using namespace platform::registry;

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    KeyPath base;
    if (LONG error = PathOf(key, &base)) return error;
    // The base is kept apart so that OpenExisting can check the open key by itself.
    KeyPath full = base;
    if (LONG error = AppendSubkey(subKey, &full)) return error;
    return OpenExisting(base, full, result);
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, void*, HKEY* result,
                     DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    KeyPath base;
    if (LONG error = PathOf(key, &base)) return error;
    KeyPath full = base;
    if (LONG error = AppendSubkey(subKey, &full)) return error;
    // Trying a read first spares existing keys the writers' lock and the creation of the folder.
    // Any failure goes on to the write below, which makes its own checks and reports the error.
    if (OpenExisting(base, full, result) == ERROR_SUCCESS) {
        if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    return HiveStore::Instance().Write([&](Hives& hives, bool& changed) -> LONG {
        LONG error = ERROR_SUCCESS;
        // Checked again because another program may have deleted the key since the read.
        if (!FindKey(hives, base, &error)) return error;
        size_t reached;
        Key* key = Walk(hives, full, &reached);
        std::vector<std::u16string> names;
        Key* walk = &hives.roots[full.hive];
        // Collects the stored spelling of the part that exists. FindSubkey cannot give null here,
        // since Walk has just matched the same names in the same tree.
        for (size_t i = 0; i < reached; ++i) {
            walk = walk->FindSubkey(full.names[i]);
            names.push_back(walk->name);
        }
        // The missing levels are added one below the other, in the caller's spelling.
        for (size_t i = reached; i < full.names.size(); ++i) {
            auto created = std::make_unique<Key>();
            created->name = full.names[i];
            key->subkeys.push_back(std::move(created));
            key = key->subkeys.back().get();
            names.push_back(key->name);
        }
        // If another program created the whole path after the read above, nothing is missing: the
        // file is not saved and the key is reported as existing.
        changed = reached < full.names.size();
        if (disposition) *disposition = changed ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = NewHandle(full.hive, std::move(names));
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key) {
    // The predefined keys are constants without an entry in the handle table, so there is nothing
    // to remove.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    HANDLE handle = reinterpret_cast<HANDLE>(key);
    // The lookup by type keeps handles of other kinds of objects from being removed here.
    if (!platform::LookupHandleAs<KeyHandle>(handle)) return ERROR_INVALID_HANDLE;
    platform::RemoveHandle(handle);
    return ERROR_SUCCESS;
}

// Removes the key with everything below it, since each key owns its subkeys. A null or empty
// subkey text names the open key itself. Handles still open on removed keys then get
// ERROR_KEY_DELETED.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    KeyPath path;
    if (LONG error = PathOf(key, &path)) return error;
    if (LONG error = AppendSubkey(subKey, &path)) return error;
    if (path.names.empty()) return ERROR_ACCESS_DENIED;  // a hive's root stays
    return HiveStore::Instance().Write([&](Hives& hives, bool& changed) -> LONG {
        KeyPath parentPath = path;
        parentPath.names.pop_back();
        size_t reached;
        Key* parent = Walk(hives, parentPath, &reached);
        // A missing parent gives the same error as a missing key, even when the open key itself is
        // gone.
        if (reached != parentPath.names.size()) return ERROR_FILE_NOT_FOUND;
        auto& subkeys = parent->subkeys;
        Key* target = parent->FindSubkey(path.names.back());
        if (!target) return ERROR_FILE_NOT_FOUND;
        // Searches by address for the key just found, so the iterator is always a valid one to
        // erase.
        subkeys.erase(
            std::find_if(subkeys.begin(), subkeys.end(), [&](const auto& k) { return k.get() == target; }));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
    KeyPath path;
    if (LONG error = PathOf(key, &path)) return error;
    return HiveStore::Instance().Read([&](Hives& hives) -> LONG {
        LONG error = ERROR_SUCCESS;
        Key* found = FindKey(hives, path, &error);
        if (!found) return error;
        // A null name means the value whose name is empty.
        Value* value = found->FindValue(name ? name : u"");
        if (!value) return ERROR_FILE_NOT_FOUND;
        return CopyData(*value, type, data, dataSize);
    });
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    KeyPath path;
    if (LONG error = PathOf(key, &path)) return error;
    // Only a view of the caller's text, which is enough because Write runs the function before it
    // returns.
    std::u16string_view valueName(name ? name : u"");
    // Null data is allowed with size 0 and stores an empty value.
    if ((!data && dataSize) || dataSize > kMaxValueBytes || valueName.size() > kMaxValueNameUnits) {
        return ERROR_INVALID_PARAMETER;
    }
    return HiveStore::Instance().Write([&](Hives& hives, bool& changed) -> LONG {
        LONG error = ERROR_SUCCESS;
        Key* found = FindKey(hives, path, &error);
        if (!found) return error;
        Value* value = found->FindValue(valueName);
        // The type counts as well: the same bytes under another type are saved. Sizes are compared
        // first so that memcmp stays within both buffers.
        if (value && value->type == type && value->data.size() == dataSize &&
            (dataSize == 0 || std::memcmp(value->data.data(), data, dataSize) == 0)) {
            return ERROR_SUCCESS;  // unchanged: no write
        }
        if (!value) {
            found->values.push_back(Value{std::u16string(valueName), type, {}});
            // Taken after the push_back, which may move the vector's elements.
            value = &found->values.back();
        }
        value->type = type;
        value->data.assign(data, data + dataSize);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
    KeyPath path;
    if (LONG error = PathOf(key, &path)) return error;
    return HiveStore::Instance().Write([&](Hives& hives, bool& changed) -> LONG {
        LONG error = ERROR_SUCCESS;
        Key* found = FindKey(hives, path, &error);
        if (!found) return error;
        Value* value = found->FindValue(name ? name : u"");
        if (!value) return ERROR_FILE_NOT_FOUND;
        // The pointer's distance from the first element is the index to erase. Later values move
        // down by one, so a caller that deletes while enumerating upwards would skip one.
        found->values.erase(found->values.begin() + (value - found->values.data()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD*, DWORD* type, BYTE* data,
                   DWORD* dataSize) {
    KeyPath path;
    if (LONG error = PathOf(key, &path)) return error;
    return HiveStore::Instance().Read([&](Hives& hives) -> LONG {
        LONG error = ERROR_SUCCESS;
        Key* found = FindKey(hives, path, &error);
        if (!found) return error;
        // Values come in stored order, so indexes hold only until the key changes. Each call may
        // see a newer file.
        if (index >= found->values.size()) return ERROR_NO_MORE_ITEMS;
        const Value& value = found->values[index];
        // The name goes first: if its buffer is too small, type and data stay untouched. If only
        // the data buffer is too small, the name has already been copied.
        if (LONG nameError = CopyName(value.name, name, nameLength)) return nameError;
        return CopyData(value, type, data, dataSize);
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD*, LPWSTR keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime) {
    KeyPath path;
    if (LONG error = PathOf(key, &path)) return error;
    return HiveStore::Instance().Read([&](Hives& hives) -> LONG {
        LONG error = ERROR_SUCCESS;
        Key* found = FindKey(hives, path, &error);
        if (!found) return error;
        if (index >= found->subkeys.size()) return ERROR_NO_MORE_ITEMS;
        if (LONG nameError = CopyName(found->subkeys[index]->name, name, nameLength)) return nameError;
        // Key classes are not stored, so the class comes back as empty text when there is room for
        // the terminator.
        if (keyClass && classLength && *classLength > 0) {
            keyClass[0] = 0;
            *classLength = 0;
        }
        // Write times are not kept either, so the time is zero for every key.
        if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}
