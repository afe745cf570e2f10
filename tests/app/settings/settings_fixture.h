// A fresh device for the settings tests, with helpers to write files and registry values.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/application_key.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/device.h"

class SettingsTest : public ::testing::Test {
  protected:
    static void SetRegistryValue(LPCWSTR name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void SetRegistryText(LPCWSTR name, const std::u16string& text) {
        SetRegistryValue(name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(WCHAR)));
    }
    static bool RegistryHas(LPCWSTR name) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        const LONG result = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }
    // Writes the bytes at a device path, making its folders on the way.
    static void WriteDeviceFile(const std::u16string& path, const std::string& bytes) {
        for (size_t slash = path.find(u'\\', 1); slash != std::u16string::npos;
             slash = path.find(u'\\', slash + 1))
            CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
        CloseHandle(file);
    }
    static bool IsFolder(const std::u16string& path) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
};
