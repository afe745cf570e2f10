// The file views' tests: a device with files written on its root, and an owner window that
// hands the views' notifications to a test's handler as the system's screens do.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/user.h"
#include "tests/common/kit/window_test_support.h"

class FileViewsTest : public KitDeviceTest {
  protected:
    void SetUp() override {
        KitDeviceTest::SetUp();
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &FileViewsTest::HostProc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(intptr_t(COLOR_WINDOW + 1));
            wc.lpszClassName = u"FileViewsHost";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        host_ = CreateWindowExW(0, u"FileViewsHost", u"Files", WS_POPUP | WS_VISIBLE, 0, 0, 240, 294, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_TRUE(host_);
        Handler() = nullptr;
    }
    void TearDown() override {
        Handler() = nullptr;
        DestroyWindow(host_);
    }

    // Answers the host's messages first; returns true when it handled one.
    using HostHandler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)>;
    static HostHandler& Handler() {
        static HostHandler handler;
        return handler;
    }
    static LRESULT HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        LRESULT result = 0;
        if (Handler() && Handler()(message, wParam, lParam, &result)) return result;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    // Host path of a device path such as "\My Documents\a.txt".
    std::filesystem::path Host(const std::string& devicePath) const {
        std::string relative = devicePath;
        for (char& c : relative) {
            if (c == '\\') c = '/';
        }
        return std::filesystem::path(device_.Root()) / relative.substr(relative[0] == '/' ? 1 : 0);
    }
    void Write(const std::string& devicePath, const std::string& content = "") const {
        std::filesystem::create_directories(Host(devicePath).parent_path());
        std::ofstream(Host(devicePath), std::ios::binary) << content;
    }
    void MakeFolder(const std::string& devicePath) const {
        std::filesystem::create_directories(Host(devicePath));
    }
    bool Exists(const std::string& devicePath) const { return std::filesystem::exists(Host(devicePath)); }
    std::string Read(const std::string& devicePath) const {
        std::ifstream in(Host(devicePath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The centre of a rectangle of `window`'s client area, in screen coordinates.
    static POINT ScreenCentre(HWND window, RECT rect) {
        POINT p{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(window, &p);
        return p;
    }

    HWND host_ = nullptr;
};
