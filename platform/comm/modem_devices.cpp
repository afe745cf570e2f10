/*
 * Builds the modem list from the subkeys of the modems registry key, one modem per subkey. A
 * missing key gives an empty list, and a subkey without a usable port is skipped without ending
 * the scan.
 */
#include "platform/comm/modem_devices.h"

#include "platform/files/host_name.h"
#include "platform/registry.h"
#include "platform/tapi.h"

namespace platform::comm {
namespace {

constexpr DWORD kDefaultGuardTimeMs = 1000;
constexpr DWORD kMaxGuardTimeMs = 10000;   // the escape of a modem allows no more
constexpr size_t kMaxTextUnits = 1024;     // longer registry texts are ignored
constexpr DWORD kMaxModems = 64;

// Returns false for a missing, wrongly typed, oversized or empty value, so callers treat them all
// alike.
bool ReadText(HKEY key, const char16_t* name, std::u16string* text) {
    std::u16string value(kMaxTextUnits, u'\0');
    DWORD type = 0;
    DWORD size = DWORD(value.size() * sizeof(char16_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // The size is in bytes and may count the terminator, which is stripped below.
    value.resize(size / sizeof(char16_t));
    while (!value.empty() && value.back() == u'\0') value.pop_back();
    *text = std::move(value);
    return !text->empty();
}

DWORD ReadNumber(HKEY key, const char16_t* name, DWORD fallback) {
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return fallback;
    return value;
}

}  // namespace

std::vector<ModemDevice> ReadModemDevices() {
    std::vector<ModemDevice> devices;
    HKEY modems = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kModemsKey, 0, KEY_READ, &modems) != ERROR_SUCCESS) return devices;
    // The index counts subkeys, so skipped ones use up the limit of 64 too.
    for (DWORD index = 0; index < kMaxModems; ++index) {
        WCHAR subkey[MAX_PATH];
        DWORD length = MAX_PATH;
        if (RegEnumKeyExW(modems, index, subkey, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY key = nullptr;
        if (RegOpenKeyExW(modems, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        ModemDevice device;
        std::u16string port;
        if (ReadText(key, u"Port", &port) && files::Utf16ToUtf8(port, &device.port)) {
            // Without a name the subkey's own name serves; length then holds its characters
            // without the terminator.
            if (!ReadText(key, u"Name", &device.name)) device.name.assign(subkey, length);
            device.bearerModes = ReadNumber(key, u"BearerModes", LINEBEARERMODE_VOICE | LINEBEARERMODE_DATA);
            // A stored guard time of 20000 becomes 10000; a missing one becomes 1000.
            device.guardTimeMs = std::min(ReadNumber(key, u"GuardTime", kDefaultGuardTimeMs), kMaxGuardTimeMs);
            devices.push_back(std::move(device));
        }
        RegCloseKey(key);
    }
    RegCloseKey(modems);
    return devices;
}

}  // namespace platform::comm
