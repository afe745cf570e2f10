#include "app/command_line.h"

#include "app/app_registry.h"
#include "platform/registry.h"

namespace {

// A command line is a path or an address; anything longer is not one of ours.
constexpr DWORD kMaxCommandLineBytes = 4096 * sizeof(WCHAR);

}  // namespace

bool TakeCommandLine(IDvWideString* text) {
    text->Assign(nullptr, 0);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, kCommandLineValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size >= sizeof(WCHAR) && size <= kMaxCommandLineBytes) {
        const int32_t units = int32_t(size / sizeof(WCHAR));
        if (WCHAR* buffer = text->GetBuffer(units)) {
            if (RegQueryValueExW(key, kCommandLineValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                                 &size) == ERROR_SUCCESS) {
                // The stored text normally carries its terminator; one written without keeps
                // its last character.
                int32_t length = int32_t(size / sizeof(WCHAR));
                if (length > units) length = units;
                if (length > 0 && buffer[length - 1] == 0) --length;
                text->SetLength(length);
                text->SetLength(-1);  // an embedded NUL ends the text
            } else {
                text->SetLength(0);
            }
        }
    }
    RegDeleteValueW(key, kCommandLineValue);
    RegCloseKey(key);
    return text->length > 0;
}
