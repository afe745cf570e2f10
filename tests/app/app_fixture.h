// An application object on a fresh device, the registry values of the program, and the
// program itself started as another process on the same device root.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_registry.h"
#include "app/application.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/testing/device.h"

extern char** environ;

// How long a test waits for another process to do its part (it normally takes milliseconds).
constexpr std::chrono::seconds kProcessPatience{20};

class AppTest : public ::testing::Test {
  protected:
    AppTest() = default;
    // A device of another screen size or density.
    explicit AppTest(const platform::testing::DeviceOptions& options) : device_(ReportFailure, options) {}

    void TearDown() override {
        app_.reset();
        UnregisterClassW(kMainWindowClass, platform::ProgramModule());
    }

    // The registry value as text, or nothing when it is missing.
    static std::optional<std::u16string> RegistryText(LPCWSTR name) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::nullopt;
        WCHAR buffer[512] = {};
        DWORD size = sizeof buffer - sizeof(WCHAR);
        DWORD type = 0;
        LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        if (result != ERROR_SUCCESS) return std::nullopt;
        return std::u16string(buffer);
    }
    static bool RegistryHas(LPCWSTR name) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        LONG result = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }
    static void SetRegistryValue(LPCWSTR name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // A file at a device path holding the bytes (empty by default), its folders made on the way.
    static void MakeFile(const std::u16string& path, const std::string& bytes = "") {
        for (size_t slash = path.find(u'\\', 1); slash != std::u16string::npos;
             slash = path.find(u'\\', slash + 1))
            CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(bytes.empty() || ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
        CloseHandle(file);
    }

    // Starts the terminal program (the built one, or a copy of it elsewhere) on this device
    // root, headless, with one argument.
    pid_t StartProgram(const std::string& argument, std::string program = PELICANTERM_PROGRAM) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("PELICANTERM_ROOT=", 0) != 0 && entry.rfind("PELICANTERM_DISPLAY=", 0) != 0)
                environment.push_back(entry);
        }
        environment.push_back("PELICANTERM_ROOT=" + device_.Root());
        environment.push_back("PELICANTERM_DISPLAY=headless");
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string arg = argument;
        std::vector<char*> argv{program.data()};
        if (!arg.empty()) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
        return pid;
    }
    // The exit status once the process has ended within the patience, else -1 (it is killed).
    static int WaitForExit(pid_t pid, std::chrono::steady_clock::duration patience = kProcessPatience) {
        const auto end = std::chrono::steady_clock::now() + patience;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static void ReportFailure(const std::string& failure) { ADD_FAILURE() << failure; }

    platform::testing::TestDevice device_{ReportFailure};
    std::unique_ptr<IDvApplication> app_ = std::make_unique<IDvApplication>();
};
