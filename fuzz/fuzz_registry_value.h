// The registry value another program leaves for the fuzzed reader: stored under the
// application key as REG_SZ with the input's bytes as they are, however long or odd.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "common/application_key.h"
#include "platform/registry.h"

inline void StoreFuzzRegistryValue(LPCWSTR name, const uint8_t* data, size_t size) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        std::abort();
    RegSetValueExW(key, name, 0, REG_SZ, data, DWORD(size));
    RegCloseKey(key);
}
