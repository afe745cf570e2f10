/*
 * Counts the device's application buttons by opening their registry subkeys in key-code order
 * until one is missing, and collects their names on request. A name that cannot be used is
 * replaced by a numbered one, so names and count stay in step.
 */
#include "tools/buttons/device_buttons.h"

#include "platform/registry.h"
#include "platform/text.h"

namespace {

// A longer name makes the query fail, and the button gets its numbered name.
constexpr DWORD kMaxNameUnits = 64;

}  // namespace

int32_t EnumerateDeviceButtons(IDvStringArray* names) {
    HKEY keys = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kShellKeysKey, 0, KEY_READ, &keys) != ERROR_SUCCESS) return 0;
    int32_t count = 0;
    for (int code = kFirstButtonKey; code <= kLastButtonKey; ++code) {
        WCHAR subkey[16];
        wsprintfW(subkey, u"40%02X", code);
        HKEY button = nullptr;
        if (RegOpenKeyExW(keys, subkey, 0, KEY_READ, &button) != ERROR_SUCCESS) break;
        ++count;
        if (names) {
            WCHAR name[kMaxNameUnits + 1] = {};
            DWORD size = kMaxNameUnits * sizeof(WCHAR);
            DWORD type = 0;
            const bool found = RegQueryValueExW(button, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(name),
                                                &size) == ERROR_SUCCESS &&
                               type == REG_SZ;
            // Registry text may lack its terminator. At most 64 units are read into 65, so this
            // index stays inside the array.
            name[found ? size / sizeof(WCHAR) : 0] = 0;
            if (!name[0]) wsprintfW(name, u"Button %d", count);
            names->Add(name);
        }
        RegCloseKey(button);
    }
    RegCloseKey(keys);
    return count;
}
