#include "platform/kernel.h"
#include "platform/kernel/handle_map.h"
#include "platform/kernel/kernel_object.h"

namespace platform {
namespace {

HandleMap<KernelObject>& Table() {
    static auto* table =
        new HandleMap<KernelObject>(0x100);  // lives until exit, after every static destructor
    return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    if (!object) return nullptr;
    return reinterpret_cast<HANDLE>(Table().Insert(std::move(object)));
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    return Table().Lookup(reinterpret_cast<uintptr_t>(handle));
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
    return Table().Remove(reinterpret_cast<uintptr_t>(handle), [](const KernelObject&) { return true; });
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
