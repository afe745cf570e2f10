// The test device: its own root, screen and clock, failures for unanswered dialogs, and the
// screen as PNG.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/testing/screen_capture.h"
#include "tests/platform/testing_device_fixture.h"

namespace {

// The root path is kept outside the inner scope so that it can still be checked after the device
// is destroyed. The folder must exist while the device lives and be gone once its destructor has
// run.
TEST(TestDevice, EachDeviceHasItsOwnRootScreenAndClock) {
    std::string root;
    {
        platform::testing::DeviceOptions options;
        options.width = 480;
        options.height = 640;
        options.dpi = 192;
        platform::testing::TestDevice device([](const std::string& f) { ADD_FAILURE() << f; }, options);
        root = device.Root();
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 640);
        // The test clock moves by exactly what AdvanceClock is given, so the difference can be
        // compared with 250 rather than with a range.
        const DWORD before = GetTickCount();
        device.AdvanceClock(250);
        EXPECT_EQ(GetTickCount() - before, 250u);
        HANDLE file =
            CreateFileW(u"\\My Documents\\probe.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
        EXPECT_TRUE(std::filesystem::exists(root));
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

// Returning TRUE for WM_INITDIALOG accepts the default focus, and FALSE for the rest leaves it to
// the dialog manager. It never calls EndDialog, so the dialog can only end from outside.
INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// This needs a device of its own with a collecting handler, because the DeviceTest fixture would
// turn the expected report into a failure of this test. The vector is declared before the device
// so that it outlives anything the destructor reports.
TEST(TestDevice, AnUnansweredDialogFailsClearlyAndEndsCancelled) {
    std::vector<std::string> failures;
    {
        platform::testing::TestDevice device([&](const std::string& f) { failures.push_back(f); });
        TemplateBuilder t(0x96C00040, 100, 100, u"Connection Info");
        t.Font(8, u"Tahoma");
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, QuietProc, 0), IDCANCEL);
    }
    EXPECT_EQ(failures,
              (std::vector<std::string>{
                  "unanswered dialog \"Connection Info\": the test's modal script has no answer left"}));
}

TEST_F(DeviceTest, TheScreenIsWrittenAsPng) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"CaptureTestWindow";
    wc.hbrBackground = CreateSolidBrush(RGB(0, 128, 255));
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, u"CaptureTestWindow", u"", WS_POPUP | WS_VISIBLE, 10, 20, 50, 30, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // Pending painting is finished first, so the background is in place before the text goes
    // straight to the window's DC.
    platform::testing::RunUntilIdle();
    HDC dc = GetDC(w);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    ExtTextOutW(dc, 2, 2, 0, nullptr, u"Hi", 2, nullptr);
    ReleaseDC(w, dc);

    const std::string path = device_.Root() + "/../screen.png";
    ASSERT_TRUE(device_.CaptureScreen(path));
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::Image image;
    ASSERT_TRUE(platform::DecodeResourceImage(bytes.data(), bytes.size(), image));
    ASSERT_EQ(image.width, 240);
    ASSERT_EQ(image.height, 320);
    int width = 0, height = 0;
    const std::vector<COLORREF> screen = platform::testing::ScreenPixels(&width, &height);
    size_t differing = 0, ink = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
        // The decoded pixels carry red in bits 16 to 23, while a COLORREF carries it in the low
        // byte. The window's blue is 0x0080FF in the image and 0xFF8000 as a COLORREF, so the
        // channels are swapped before comparing.
        const uint32_t p = image.pixels[i];
        const COLORREF asRef = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        if (asRef != screen[i]) ++differing;
    }
    // The window covers x 10 to 59 and y 20 to 49, so black is counted only there. 240 is the
    // length of a screen row.
    for (int y = 20; y < 50; ++y)
        for (int x = 10; x < 60; ++x) ink += screen[size_t(y) * 240 + size_t(x)] == RGB(0, 0, 0);
    EXPECT_EQ(differing, 0u);
    // The window's last pixel, 10 + 50 - 1 by 20 + 30 - 1, lies far from the text and must show
    // the plain background brush.
    EXPECT_EQ(platform::testing::ScreenPixel(59, 49), RGB(0, 128, 255));
    EXPECT_GT(ink, 10u);  // the text was drawn
    DeleteObject(wc.hbrBackground);
}

}  // namespace
