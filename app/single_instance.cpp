/*
 * Finds the main window of an instance that is already running, and leaves a command line for it
 * in the registry. The search first uses up the one-time permission for another instance, then
 * goes through the top-level windows until one matches by both class and title. Both the
 * permission and the command line lie under the application's key of the current user.
 */
#include "app/single_instance.h"

#include <string>
#include <string_view>

#include "app/app_registry.h"
#include "app/application.h"
#include "platform/registry.h"
#include "platform/user.h"

namespace {

// Reads and deletes the value: a set value lets exactly one more instance start.
bool TakeAllowMultipleInstances() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key, kAllowMultipleInstancesValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        // A short REG_SZ also fits into four bytes and would have filled the variable, so a value
        // of the wrong type is set back to 0. It is still deleted below.
        value = 0;
    }
    RegDeleteValueW(key, kAllowMultipleInstancesValue);
    RegCloseKey(key);
    return value != 0;
}

bool IsMainWindow(HWND window) {
    const std::u16string_view className = kMainWindowClass;
    // GetClassNameW cuts a name to the 31 characters that fit beside the terminator, so the class
    // name must not be longer than that to match.
    WCHAR name[32];
    const int nameLength = GetClassNameW(window, name, 32);
    if (nameLength < 0 || std::u16string_view(name, size_t(nameLength)) != className) return false;
    // The title may carry a session name in front; it ends with the program's name.
    const std::u16string_view title = kMainWindowTitle;
    const int length = GetWindowTextLengthW(window);
    if (length < int(title.size())) return false;
    std::u16string text(size_t(length) + 1, u'\0');
    // The title can change between the two calls, so the text is cut to what was really copied.
    // The size is then compared again, as the subtraction below would wrap for a shorter text.
    text.resize(size_t(GetWindowTextW(window, text.data(), length + 1)));
    return text.size() >= title.size() &&
           std::u16string_view(text).substr(text.size() - title.size()) == title;
}

BOOL FindMainWindow(HWND window, LPARAM found) {
    if (!IsMainWindow(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

}  // namespace

HWND FindRunningInstance() {
    if (TakeAllowMultipleInstances()) return nullptr;
    HWND found = nullptr;
    // EnumWindows also returns FALSE when the callback stops it at a match, so the result is taken
    // from found alone.
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool StoreCommandLine(LPCWSTR text) {
    if (!text || !text[0]) return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // REG_SZ data is measured in bytes with its terminator: "ab" makes 3 units and, at two bytes
    // each, 6 bytes.
    const size_t units = std::char_traits<WCHAR>::length(text) + 1;  // with the terminator
    const LONG result = RegSetValueExW(key, kCommandLineValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                       DWORD(units * sizeof(WCHAR)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}
