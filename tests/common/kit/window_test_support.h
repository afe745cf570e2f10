// A test device for the window kit's tests: an owner window on the test device, running a
// dialog object with scripted steps, and screen pictures compared with references.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/screen_capture.h"
#include "platform/user.h"

// Compares the screen with tests/fixtures/pictures/<folder>/<name>.png, within `area` when one
// is given (the rest may hold what changes from run to run). With PELICAN_WRITE_KIT_PICTURES set
// it writes the reference instead (look at it before keeping it). A mismatch leaves the screen in
// the test's temporary folder.
inline void ExpectScreenMatchesPicture(const platform::testing::TestDevice& device, const std::string& name,
                                       const std::string& folder, const RECT* area = nullptr) {
    const std::string path =
        std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/pictures/" + folder + "/" + name + ".png";
    if (std::getenv("PELICAN_WRITE_KIT_PICTURES")) {
        ASSERT_TRUE(device.CaptureScreen(path)) << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::Image reference;
    ASSERT_TRUE(platform::DecodeResourceImage(bytes.data(), bytes.size(), reference)) << "missing reference " << path;
    int width = 0, height = 0;
    const std::vector<COLORREF> screen = platform::testing::ScreenPixels(&width, &height);
    ASSERT_EQ(reference.width, width);
    ASSERT_EQ(reference.height, height);
    const RECT whole{0, 0, width, height};
    const RECT& r = area ? *area : whole;
    int differences = 0;
    for (int y = std::max(0, int(r.top)); y < std::min(height, int(r.bottom)); ++y) {
        for (int x = std::max(0, int(r.left)); x < std::min(width, int(r.right)); ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const uint32_t p = reference.pixels[i];
            differences += RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)) != (screen[i] & 0xFFFFFF);
        }
    }
    if (differences != 0) {
        const std::string drawn = ::testing::TempDir() + name + ".actual.png";
        device.CaptureScreen(drawn);
        ADD_FAILURE() << differences << " pixels differ from " << path << "; drawn: " << drawn;
    }
}

class KitDeviceTest : public ::testing::Test {
  protected:
    explicit KitDeviceTest(const platform::testing::DeviceOptions& options = {})
        : device_([](const std::string& failure) { ADD_FAILURE() << failure; }, options) {}

    void SetUp() override {
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(intptr_t(COLOR_WINDOW + 1));
            wc.lpszClassName = u"KitOwner";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        owner_ = CreateWindowExW(0, u"KitOwner", u"Owner", WS_POPUP | WS_VISIBLE, 0, 0,
                                 GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_TRUE(owner_);
        ASSERT_TRUE(platform::testing::RunUntilIdle());
    }

    // The next dialog runs `step` once it is laid out and idle; it is then ended with IDCANCEL
    // unless the step ended it.
    void WhenShown(std::function<void(HWND dialog)> step) {
        device_.Script().AnswerDialog(IDCANCEL, [step = std::move(step)](HWND dialog) {
            ASSERT_TRUE(platform::testing::RunUntilIdle());
            step(dialog);
        });
    }

    static RECT WindowRect(HWND window) {
        RECT r{};
        GetWindowRect(window, &r);
        return r;
    }
    static RECT ClientRect(HWND window) {
        RECT r{};
        GetClientRect(window, &r);
        return r;
    }

    // Compares the whole screen with tests/fixtures/pictures/<folder>/<name>.png (see
    // ExpectScreenMatchesPicture).
    void ExpectScreenMatches(const std::string& name, const std::string& folder = "kit") {
        ExpectScreenMatchesPicture(device_, name, folder);
    }

    platform::testing::TestDevice device_;
    HWND owner_ = nullptr;
};
