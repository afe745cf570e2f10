/*
 * Sets up the device around one test and takes it down again. The constructor points the device
 * root into a new temporary folder, then puts the clock, the screen and the modal answers under
 * the test's control. The destructor first empties the thread of windows and messages, then
 * detaches the script, stops the window service and returns to the real clock. The remaining
 * methods are thin readers and switches over the platform calls.
 */
#include "platform/testing/device.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/clock.h"
#include "platform/display/headless.h"
#include "platform/files.h"
#include "platform/shell/power_refusal.h"
#include "platform/testing/message_pump.h"

namespace platform::testing {
namespace {

constexpr int kMaxReadText = 4096;

}  // namespace

// `report` is copied into report_ before it is moved into script_. That holds because report_ is
// declared first in the class; swapping the members would leave report_ with a moved-from
// function.
TestDevice::TestDevice(FailureReporter report, const DeviceOptions& options)
    : report_(report), script_(std::move(report)), thread_(GetCurrentThreadId()) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/pelican-device-XXXXXX";
    if (!::mkdtemp(pattern)) {
        if (report_) report_("cannot make the device's temporary folder");
    } else {
        base_ = pattern;
    }
    root_ = base_ + "/device";
    SetDeviceRoot(root_.c_str());
    UseManualClock(options.startTickMs, options.startSystemTime100ns);
    SetScreen(options.width, options.height, options.dpi);
    SetModalAnswerSource(&script_);
}

void TestDevice::RefusePowerRequirements(bool refuse) {
    SetPowerRequirementsRefused(refuse);
}

TestDevice::~TestDevice() {
    SetPowerRequirementsRefused(false);
    // Every window of the test's thread goes, so that the next test starts empty.
    std::vector<HWND> mine;
    // The handles are gathered first and destroyed afterwards, so the window list does not change
    // during the enumeration. Other threads' windows are left out because DestroyWindow works only
    // on the calling thread's own.
    EnumWindows(
        [](HWND w, LPARAM list) {
            if (!IsRemoteWindow(w) && GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId())
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&mine));
    // Destroying a window takes its children and owned windows with it, so a handle later in the
    // list may already be gone.
    for (HWND w : mine)
        if (IsWindow(w)) DestroyWindow(w);
    RunUntilIdle();
    MSG drop;
    // RunUntilIdle puts a WM_QUIT back and stops there. This loop throws it away undispatched, or
    // the next test's pump would end at once.
    while (PeekMessageW(&drop, nullptr, 0, 0, PM_REMOVE)) {
    }
    // script_ dies with this object, so its pointer must not stay registered.
    SetModalAnswerSource(nullptr);
    if (size_t left = script_.Pending(); left && report_)
        report_(std::to_string(left) + " scripted modal answer(s) were never used");
    StopWindowService();
    UseRealClock();
    if (!base_.empty()) {
        // The error_code form does not throw on a file system error, which inside a destructor
        // would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }
}

void TestDevice::AdvanceClock(uint64_t milliseconds) {
    AdvanceManualClock(milliseconds);
}

std::u16string TestDevice::WindowText(HWND window) {
    // The count includes the NUL, so text beyond 4095 characters is cut.
    std::vector<WCHAR> buffer(kMaxReadText);
    int n = GetWindowTextW(window, buffer.data(), kMaxReadText);
    return std::u16string(buffer.data(), size_t(n > 0 ? n : 0));
}

std::u16string TestDevice::ClassName(HWND window) {
    WCHAR buffer[256];
    int n = GetClassNameW(window, buffer, 256);
    return std::u16string(buffer, size_t(n > 0 ? n : 0));
}

std::u16string TestDevice::ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    // A missing control reads the same as one with empty text.
    return item ? WindowText(item) : std::u16string();
}

bool TestDevice::IsChecked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

HWND TestDevice::FocusedControl() {
    return GetFocus();
}

bool TestDevice::CaptureScreen(const std::string& pngPath) const {
    return display::WriteScreenPng(pngPath);
}

}  // namespace platform::testing
