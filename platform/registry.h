// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, kept in one file of the device root
// ("\Windows"), so that every program of the device sees every other's values at once. Key
// names compare without case. The calls return the platform error number (ERROR_SUCCESS, ...)
// rather than setting the last error.
//
// A handle names its key by path: when another program deletes the key, the handle's calls
// fail with ERROR_KEY_DELETED until the key is created again. The access mask is not checked
// (the device ignores it as well).
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

using REGSAM = DWORD;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(intptr_t(int32_t(0x80000001u)));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(intptr_t(int32_t(0x80000002u)));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr REGSAM KEY_QUERY_VALUE = 0x1;
constexpr REGSAM KEY_SET_VALUE = 0x2;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x4;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x8;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// A null or empty subKey opens the key itself again. Missing key: ERROR_FILE_NOT_FOUND.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                     void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
// Deletes the key with all its subkeys and values.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);

// A null or empty name is the key's default value. With null data, *dataSize receives the size;
// a short buffer gives ERROR_MORE_DATA with the needed size in *dataSize.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
// *nameLength: in, the name buffer's size in units; out, the name's length without its
// terminator. Past the last value: ERROR_NO_MORE_ITEMS; a short name buffer: ERROR_MORE_DATA.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* dataSize);
// Keys keep no class and no write time: the class comes back empty and the time as zero.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved, LPWSTR keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime);

namespace platform {
// The layer's own key under HKEY_LOCAL_MACHINE for the device's configuration (storage cards,
// serial devices, screen size); every value has a default when absent.
inline constexpr const WCHAR* kDeviceConfigKey = u"Software\\Pelicanterm\\Device";
}  // namespace platform
