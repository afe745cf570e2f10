/*
 * Keeps the table of window classes, keyed by lower-cased name, and answers lookups by name or
 * atom. RegisterClassW adds entries that window creation finds through FindClass, and
 * UnregisterClassW removes one once no window uses it. The table is guarded by TreeLock(). Entries
 * are shared pointers, so a class that was looked up stays alive after the lock is released, even
 * if its entry is erased.
 */
#include "platform/user/window_class.h"

#include <algorithm>
#include <unordered_map>

#include "platform/controls.h"
#include "platform/user/remote_windows.h"

namespace platform::user {
namespace {

// Atoms of registered classes, as on the platform.
constexpr ATOM kFirstClassAtom = 0xC000;
// Class names are at most this many characters.
constexpr size_t kMaxClassName = 256;
constexpr DWORD kErrorClassAlreadyExists = 1410;
constexpr DWORD kErrorClassDoesNotExist = 1411;
constexpr DWORD kErrorClassHasWindows = 1412;

struct ClassTable {
    std::unordered_map<std::u16string, std::shared_ptr<WindowClass>> byName;  // folded names
    ATOM nextAtom = kFirstClassAtom;
};

ClassTable& Classes() {
    static auto* table = new ClassTable;  // lives until exit; guarded by TreeLock()
    return *table;
}

// Folds A to Z alone, so "Edit" and "EDIT" share a key while other letters must match exactly.
std::u16string Fold(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    }
    return folded;
}

}  // namespace

static std::shared_ptr<WindowClass> FindRegistered(LPCWSTR name) {
    if (!name) return nullptr;
    TreeGuard guard(TreeLock());
    ClassTable& table = Classes();
    // Such a pointer holds an atom and must not be read as a string. The table is keyed by name,
    // so an atom takes a scan.
    if (IS_INTRESOURCE(name)) {
        ATOM atom = ATOM(reinterpret_cast<uintptr_t>(name));
        for (auto& [key, windowClass] : table.byName) {
            if (windowClass->atom == atom) return windowClass;
        }
        return nullptr;
    }
    auto found = table.byName.find(Fold(name));
    return found == table.byName.end() ? nullptr : found->second;
}

// An atom cannot trigger the registration on first use, since it carries no name. UnregisterClassW
// and GetClassInfoW also come through here, so merely asking about a control class may register
// it.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
    if (auto found = FindRegistered(name)) return found;
    // The layer's control classes ("EDIT", "BUTTON"...) are registered on first use.
    if (name && !IS_INTRESOURCE(name) && platform::RegisterSystemClass(name)) return FindRegistered(name);
    return nullptr;
}

}  // namespace platform::user

using platform::user::TreeGuard;
using platform::user::TreeLock;

ATOM RegisterClassW(const WNDCLASSW* info) {
    if (!info || !info->lpszClassName || IS_INTRESOURCE(info->lpszClassName) || !info->lpfnWndProc ||
        info->cbWndExtra < 0 || info->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string name(info->lpszClassName);
    if (name.empty() || name.size() > platform::user::kMaxClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    TreeGuard guard(TreeLock());
    auto& table = platform::user::Classes();
    std::u16string key = platform::user::Fold(name);
    if (table.byName.count(key)) {
        SetLastError(platform::user::kErrorClassAlreadyExists);
        return 0;
    }
    auto windowClass = std::make_shared<platform::user::WindowClass>();
    windowClass->name = std::move(name);
    windowClass->info = *info;
    // The caller's string may be gone after this call, so the stored info points at the class's
    // own copy of the name. That copy lives in the shared object, which does not move when the
    // table grows.
    windowClass->info.lpszClassName = windowClass->name.c_str();
    windowClass->info.lpszMenuName = nullptr;
    windowClass->atom = table.nextAtom++;
    // Read before the pointer is moved into the table, which leaves windowClass empty.
    ATOM atom = windowClass->atom;
    table.byName.emplace(std::move(key), std::move(windowClass));
    return atom;
}

// The instance is ignored: a class is identified by name or atom alone. Windows are compared by
// class object, under the same lock that covers the erase, so the check still holds when the entry
// goes.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    auto windowClass = platform::user::FindClass(className);
    TreeGuard guard(TreeLock());
    if (!windowClass) {
        SetLastError(platform::user::kErrorClassDoesNotExist);
        return FALSE;
    }
    bool inUse = false;
    platform::user::ForEachWindow(
        [&](platform::user::Window* w) { inUse = inUse || w->windowClass == windowClass; });
    if (inUse) {
        SetLastError(platform::user::kErrorClassHasWindows);
        return FALSE;
    }
    // The key comes from the stored name because className may be an atom.
    platform::user::Classes().byName.erase(platform::user::Fold(windowClass->name));
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, WNDCLASSW* info) {
    auto windowClass = platform::user::FindClass(className);
    if (!windowClass || !info) {
        SetLastError(platform::user::kErrorClassDoesNotExist);
        return FALSE;
    }
    *info = windowClass->info;
    return TRUE;
}

// Copies at most outSize - 1 characters and a terminator, and returns the count without the
// terminator: "button" into a buffer of 4 gives "but" and 3. Windows of other processes are not in
// this tree, so their names come from DescribeRemoteWindow.
int GetClassNameW(HWND window, LPWSTR out, int outSize) {
    if (!out || outSize <= 0) return 0;
    std::u16string name;
    if (platform::IsRemoteWindow(window)) {
        platform::user::RemoteWindowInfo info;
        if (!platform::user::DescribeRemoteWindow(window, &info)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        name = info.className;
    } else {
        TreeGuard guard(TreeLock());
        platform::user::Window* w = platform::user::Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        name = w->windowClass->name;
    }
    size_t n = std::min(name.size(), size_t(outSize - 1));
    std::copy_n(name.data(), n, out);
    out[n] = 0;
    return int(n);
}
