// What the resource compiler generates: one constant table per compiled resource folder,
// registered with the running program's module by a static object in the generated file.
// Only generated code and the loader include this.
#pragma once

#include <cstddef>

#include "platform/resources.h"

namespace platform {

// How the data of an entry is to be read.
enum class ResourceKind : BYTE {
    Bytes,         // raw bytes: PNG, GIF, WAVE, DLGTEMPLATE, RCDATA
    Menu,          // a MenuTemplate
    Accelerators,  // an AcceleratorTable
    MenuBar,       // a MenuBarTemplate
};

struct ResourceEntry {
    UINT typeId;       // the type's integer, or 0 when it has a name
    LPCWSTR typeName;  // upper case, or null for an integer type
    UINT id;
    ResourceKind kind;
    const void* data;
    DWORD size;
};

// `text` is terminated; `length` excludes the terminator.
struct StringEntry {
    UINT id;
    UINT length;
    LPCWSTR text;
};

struct ResourceTable {
    const StringEntry* strings;  // ascending ids
    size_t stringCount;
    const ResourceEntry* entries;
    size_t entryCount;
};

// Adds a table to the program's module for the object's lifetime. Tables are searched in
// the order they were registered.
class ResourceTableRegistration {
  public:
    explicit ResourceTableRegistration(const ResourceTable& table);
    ~ResourceTableRegistration();
    ResourceTableRegistration(const ResourceTableRegistration&) = delete;
    ResourceTableRegistration& operator=(const ResourceTableRegistration&) = delete;

  private:
    const ResourceTable& table_;
};

}  // namespace platform
