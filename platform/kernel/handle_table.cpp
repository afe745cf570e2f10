#include <unordered_map>

#include "platform/kernel.h"
#include "platform/kernel/kernel_object.h"

namespace platform {
namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 0x100;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;  // lives until exit, after every static destructor
    return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    if (!object) return nullptr;
    HandleTable& table = Table();
    std::lock_guard guard(table.lock);
    uintptr_t value = table.next;
    // Skip values still in use after a wrap; pseudo-handles (-1, -2) are never produced.
    while (value == 0 || value >= uintptr_t(-16) || table.objects.count(value))
        value = (value + 4) & ~uintptr_t(3);
    table.next = value + 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return found == table.objects.end() ? nullptr : found->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
    HandleTable& table = Table();
    std::shared_ptr<KernelObject> object;
    {
        std::lock_guard guard(table.lock);
        auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (found == table.objects.end()) return nullptr;
        object = std::move(found->second);
        table.objects.erase(found);
    }
    return object;
}

std::shared_ptr<KernelObject> ResolveHandle(HANDLE handle) {
    if (handle == GetCurrentThread()) return CurrentThreadObject();
    if (handle == GetCurrentProcess()) return CurrentProcessObject();
    return LookupHandle(handle);
}

}  // namespace platform

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD error) {
    t_lastError = error;
}

BOOL CloseHandle(HANDLE handle) {
    // The object's destructor may take locks of its own; it runs after the table lock is released.
    std::shared_ptr<platform::KernelObject> object = platform::RemoveHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD /*access*/, BOOL /*inherit*/, DWORD options) {
    const auto self = platform::CurrentProcessObject();
    // Handles are this process's only.
    if (platform::ResolveHandle(sourceProcess) != self || platform::ResolveHandle(targetProcess) != self) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = platform::ResolveHandle(source);
    // The source is closed even when the duplicate cannot be made, as on the platform.
    if (options & DUPLICATE_CLOSE_SOURCE) platform::RemoveHandle(source);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *target = platform::InsertHandle(std::move(object));
    return TRUE;
}
