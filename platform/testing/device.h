// A fresh device for one test: its own device root in a temporary folder, the screen size, a
// manual clock and the script of modal answers. Construct it first in a test (on the thread
// that runs the windows) and let it go last; it removes the windows of its thread, restores
// the clock and deletes the device root.
#pragma once

#include <string>

#include "platform/testing/modal_script.h"

namespace platform::testing {

struct DeviceOptions {
    int width = 240;
    int height = 320;
    int dpi = 96;
    uint64_t startTickMs = 1000000;
    uint64_t startSystemTime100ns = 133000000000000000ULL;  // December 2022
};

class TestDevice {
  public:
    // `report` receives every failure the device finds (unanswered modals, unused answers).
    explicit TestDevice(FailureReporter report, const DeviceOptions& options = {});
    ~TestDevice();
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    ModalScript& Script() { return script_; }
    // The host folder of the device root.
    const std::string& Root() const { return root_; }
    // Moves the manual clock on; due timers run when the queues are next run.
    void AdvanceClock(uint64_t milliseconds);

    // Window state as a test reads it.
    static std::u16string WindowText(HWND window);
    static std::u16string ClassName(HWND window);
    static std::u16string ItemText(HWND dialog, int id);
    static bool IsChecked(HWND dialog, int id);
    static HWND FocusedControl();

    // Whether the device's drivers refuse power requirements (as a device without a back-light
    // driver does); the device gives them again when it goes.
    static void RefusePowerRequirements(bool refuse);

    // The composed screen as a PNG file at a host path.
    bool CaptureScreen(const std::string& pngPath) const;

  private:
    FailureReporter report_;
    ModalScript script_;
    std::string base_;
    std::string root_;
    DWORD thread_;
};

}  // namespace platform::testing
