// The tables of the running program's module and the lookups over them. Lookups set the
// thread's last error when they find nothing.
#pragma once

#include "platform/resources/resource_table.h"

namespace platform {

const ResourceEntry* FindResourceEntry(HMODULE module, LPCWSTR name, LPCWSTR type);
// An entry of the given kind, or null (ERROR_RESOURCE_TYPE_NOT_FOUND) when the entry found
// holds another kind of data.
const void* FindResourceRecord(HMODULE module, LPCWSTR name, LPCWSTR type, ResourceKind kind);
const StringEntry* FindStringEntry(HMODULE module, UINT id);
// Whether `entry` is an entry of a registered table (a handle from FindResourceW).
bool IsResourceEntry(const void* entry);

}  // namespace platform
