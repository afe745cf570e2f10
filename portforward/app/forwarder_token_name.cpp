// The token name's file and its hand-over through `LastTubex`.
#include <cstring>

#include "common/application_key.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "portforward/app/forwarder_app.h"

namespace {

constexpr LPCWSTR kTokenFolder = u"\\Pelicanterm\\ssh\\pf\\";
constexpr LPCWSTR kTokenExtension = u".pel";
// A token name is a relative path: far below this.
constexpr DWORD kMaxNameBytes = 2 * 1024;

}  // namespace

// Builds the full path from the data home and the relative name: "\Docs" and "work\a" give
// "\Docs\Pelicanterm\ssh\pf\work\a.pel". With no token selected it returns false and leaves the
// path untouched. Whether the file exists is for the caller to test.
bool GetForwardingTokenPath(IDvWideString& path) {
    if (g_forwarder.tokenName.length == 0) return false;
    path.Assign(g_forwarder.dataHome.Text(), g_forwarder.dataHome.length);
    path.Append(kTokenFolder, lstrlenW(kTokenFolder));
    path.Append(g_forwarder.tokenName.Text(), g_forwarder.tokenName.length);
    path.Append(kTokenExtension, lstrlenW(kTokenExtension));
    return true;
}

// Returns true when the token name has really changed, so the caller knows whether to lay out and
// repaint. With take false the stored name is discarded.
bool TakeLastForwardingToken(bool take) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    WCHAR buffer[kMaxNameBytes / sizeof(WCHAR) + 1] = {};
    DWORD type = 0, size = kMaxNameBytes;
    // Four bytes are the least that hold one character and its terminator. A value larger than the
    // buffer makes the query fail and counts as not read.
    const bool read = RegQueryValueExW(key, kLastTokenValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_SZ && size >= 2 * sizeof(WCHAR);
    // Deleted before the result is looked at, so a name is handed over once, even when it is
    // refused or unreadable.
    RegDeleteValueW(key, kLastTokenValue);
    RegCloseKey(key);
    if (!take || !read) return false;
    // The size includes the terminator: "abc" is 8 bytes, and 8 / 2 - 1 gives 3.
    const int32_t length = int32_t(size / sizeof(WCHAR)) - 1;
    buffer[length] = 0;
    if (g_forwarder.tokenName.length == length &&
        std::memcmp(g_forwarder.tokenName.Text(), buffer, size_t(length) * sizeof(WCHAR)) == 0)
        return false;
    g_forwarder.tokenName.Assign(buffer, length);
    return true;
}

void StoreLastForwardingToken() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const IDvWideString& name = g_forwarder.tokenName;
    // The terminator is written along with the name, as the reader subtracts it again. With no
    // token selected the value is removed, so an older name does not come back.
    if (name.length > 0)
        RegSetValueExW(key, kLastTokenValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.Text()),
                       DWORD(name.length + 1) * sizeof(WCHAR));
    else
        RegDeleteValueW(key, kLastTokenValue);
    RegCloseKey(key);
}
