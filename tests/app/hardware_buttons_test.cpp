// The application buttons, display power and the idle splash on the
// headless device.
#include <gtest/gtest.h>

#include <string>

#include "app/command_ids.h"
#include "app/settings/data_home.h"
#include "platform/shell.h"
#include "tests/app/connected_app_fixture.h"
#include "tests/common/kit/window_test_support.h"

namespace {

using platform::testing::RunUntilIdle;

// Connects the program to a listener of the test and checks what its application buttons send, how
// it holds the display power while a session is up, and how its idle splash looks. Options are
// written after Start, because their folder comes from the running application, and they count
// once LoadSettings or a restart has read them. Button presses go through the shell's association,
// and the bytes that reach the listener before a marker show the result. Power is observed through
// the held requirements, the registry time-outs and the idle timer's reset count.
class HardwareButtonTest : public ConnectedAppTest {
  protected:
    // general.mobile.inx of the options folder.
    void WriteGlobalOptions(const std::string& inner) {
        // The inner text goes into the XML as it is, so the caller escapes it, as in
        // "&lt;CTRL&gt;".
        IDvWideString folder;
        BuildDataPath(app_->options, DATA_OPTIONS, folder);
        MakeFile(std::u16string(folder.Text()) + u"\\general.mobile.inx",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PelicantermGlobalOptions>" + inner +
                     "</PelicantermGlobalOptions>\r\n");
    }
    // The program ends and starts again on the same device.
    void Restart() {
        DestroyWindow(app_->mainWindow);
        RunUntilIdle();
        app_ = std::make_unique<IDvApplication>();
        // The window is gone by now, so the class can be unregistered; Start then registers it
        // again for the new application object.
        UnregisterClassW(kMainWindowClass, platform::ProgramModule());
        Start();
    }
    // The button as the display backend gives it: to the window the shell associates it with.
    static void PressButton(BYTE key) {
        // Without an associated window nothing is posted, so a button left to the system sends no
        // bytes.
        if (HWND window = platform::AppKeyWindow(key)) {
            PostMessageW(window, WM_KEYDOWN, key, 1);
            // The top two bits mark a key that was down and is now released; the low word is a
            // repeat count of 1.
            PostMessageW(window, WM_KEYUP, key, LPARAM(0xC0000001u));
        }
        RunUntilIdle();
    }
    static void SetDword(HKEY root, LPCWSTR path, LPCWSTR name, DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    static DWORD Dword(HKEY root, LPCWSTR path, LPCWSTR name) {
        HKEY key = nullptr;
        // Returned when the key or the value is missing, so that a missing time-out is not taken
        // for a stored 0.
        DWORD value = 0xFFFFFFFF, size = sizeof value;
        if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
        RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        return value;
    }
    static size_t BacklightRequirements() {
        size_t n = 0;
        // Adds 1 for a requirement that matches both device and state. The tests compare with a
        // count taken before connecting, not with a fixed number.
        for (const platform::PowerRequirement& r : platform::HeldPowerRequirements())
            n += r.device == u"BKL1:" && r.state == D0;
        return n;
    }
    // Back-light time-outs and a three-minute power-off on battery, and the power option on.
    void PreparePower() {
        SetDword(HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"BatteryTimeout", 30);
        SetDword(HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"ACTimeout", 0);
        SetDword(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Power", u"BattPowerOff", 180);
        SetDword(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Power", u"ExtPowerOff", 0);
        Start();
        // The option is written after Start and so needs the explicit reload below it.
        WriteGlobalOptions("<MiscOptions NoPowersaveWhileConnected=\"1\"/>");
        app_->LoadSettings(true);
    }
};

TEST_F(HardwareButtonTest, AButtonAssignedInTheSettingsRunsItsActionAfterARestart) {
    Start();
    WriteGlobalOptions("<HWAppKeys 0xC1=\"ESC\" 0xC2=\"f5\" 0xC3=\"Tab\" 0xC4=\"Warp\"/>");
    Restart();
    // The key map goes into the options of the current application object, so setting it before
    // Restart would lose it.
    UseKeyMap();
    // Idle, the buttons keep their system function.
    for (BYTE key = 0xC1; key <= 0xC4; ++key) EXPECT_EQ(platform::AppKeyWindow(key), nullptr);
    Connect();
    EXPECT_EQ(platform::AppKeyWindow(0xC1), app_->mainWindow);
    EXPECT_EQ(platform::AppKeyWindow(0xC4), nullptr) << "a button without a valid action stays the system's";
    // "f5" is matched despite its case and goes through the key map, giving ESC[15~. Esc and Tab
    // have no sequence there and arrive as the plain bytes 1b and 09. "Warp" is no action, so
    // nothing comes before the marker.
    const struct {
        BYTE key;
        std::string bytes;
    } cases[] = {{0xC1, "\x1b"}, {0xC2, "\x1b[15~"}, {0xC3, "\t"}, {0xC4, ""}};
    for (const auto& c : cases) {
        PressButton(c.key);
        EXPECT_EQ(SentBeforeMarker(), Hex(c.bytes)) << int(c.key);
    }
    Command(IDM_DISCONNECT);
    ASSERT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_IDLE; }, kProcessPatience));
    EXPECT_EQ(platform::AppKeyWindow(0xC2), nullptr);
}

TEST_F(HardwareButtonTest, TheControlPickerButtonSendsTheChosenCodeStraightToTheLink) {
    Start();
    WriteGlobalOptions("<HWAppKeys 0xC1=\"&lt;CTRL&gt; Key Panel\"/>");
    app_->LoadSettings(true);
    Connect();
    // The answer is queued before the button is pressed, since the press opens the picker. Typing
    // X there must send 0x58 - 0x40 = 0x18, although the scripted result is Cancel.
    device_.Script().AnswerDialog(IDCANCEL, [](HWND) {
        ASSERT_TRUE(RunUntilIdle());
        platform::testing::PressKey('X');
        RunUntilIdle();
    });
    PressButton(0xC1);
    EXPECT_EQ(SentBeforeMarker(), Hex("\x18"));
}

TEST_F(HardwareButtonTest, AWorkingPowerRequirementLeavesTheBacklightTimeoutsAlone) {
    PreparePower();
    const size_t before = BacklightRequirements();
    // Connecting resets the idle timer itself, so the count is taken again after Connect as the
    // base for the timed checks.
    const unsigned resets = platform::IdleTimerResetCount();
    Connect();
    EXPECT_EQ(BacklightRequirements(), before + 1);
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"BatteryTimeout"), 30u);
    // 80 % of 180 seconds.
    const unsigned atConnect = platform::IdleTimerResetCount();
    EXPECT_GT(atConnect, resets);
    // The timer is due after 0.8 * 180 s = 144000 ms. At 143000 ms the count has not moved; 1000
    // ms more gives exactly one reset.
    device_.AdvanceClock(143000);
    RunUntilIdle();
    EXPECT_EQ(platform::IdleTimerResetCount(), atConnect);
    device_.AdvanceClock(1000);
    RunUntilIdle();
    EXPECT_EQ(platform::IdleTimerResetCount(), atConnect + 1);
    // Switching the option off during the session releases the requirement and stops the timer:
    // another full 144000 ms brings no reset.
    Command(IDM_NO_POWER_SAVE);
    EXPECT_EQ(BacklightRequirements(), before);
    device_.AdvanceClock(144000);
    RunUntilIdle();
    EXPECT_EQ(platform::IdleTimerResetCount(), atConnect + 1) << "the timer stopped";
}

TEST_F(HardwareButtonTest, ExitingWhileConnectedGivesTheBacklightTimeoutsBack) {
    // Refused before connecting, so the program falls back to the registry: it sets the battery
    // time-out to 0 during the session and must put the 30 back on exit.
    platform::testing::TestDevice::RefusePowerRequirements(true);
    PreparePower();
    Connect();
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"BatteryTimeout"), 0u);
    // Taken before the exit, because the application forgets its window handle when the window is
    // destroyed.
    HWND main = app_->mainWindow;
    Command(IDM_EXIT);
    ASSERT_TRUE(Ended(main));
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"BatteryTimeout"), 30u);
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"ACTimeout"), 0u);
}

TEST_F(HardwareButtonTest, TheRequirementIsReleasedWhenTheHostEndsTheSession) {
    PreparePower();
    const size_t before = BacklightRequirements();
    Connect();
    ASSERT_EQ(BacklightRequirements(), before + 1);
    ws::closesocket(peer_);
    // Cleared so that TearDown does not close the same socket a second time.
    peer_ = ws::INVALID_SOCKET;
    ASSERT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_IDLE; }, kProcessPatience));
    EXPECT_EQ(BacklightRequirements(), before);
}

// The exit comes without a disconnect first, so ending the program must itself release the
// requirement.
TEST_F(HardwareButtonTest, AWorkingRequirementIsReleasedWhenTheProgramExitsConnected) {
    PreparePower();
    const size_t before = BacklightRequirements();
    Connect();
    ASSERT_EQ(BacklightRequirements(), before + 1);
    HWND main = app_->mainWindow;
    Command(IDM_EXIT);
    ASSERT_TRUE(Ended(main));
    EXPECT_EQ(BacklightRequirements(), before);
}

// The idle splash of the started program, upright and turned, as reference pictures.
void ExpectSplashPictures(const platform::testing::TestDevice& device, const std::string& name) {
    // Pending paint messages are handled before the screen is compared, here and again after the
    // turn. The screen stays turned on return.
    RunUntilIdle();
    ExpectScreenMatchesPicture(device, name + "_portrait", "app");
    platform::RotateScreen();
    RunUntilIdle();
    ExpectScreenMatchesPicture(device, name + "_landscape", "app");
}

TEST_F(HardwareButtonTest, SplashPictures) {
    Start();
    ExpectSplashPictures(device_, "splash");
}

// On a high-density screen wide enough for it, the large picture.
class HighDensitySplashTest : public ConnectedAppTest {
  protected:
    // The device is built with the fixture, so its screen must be chosen in the constructor; SetUp
    // would be too late.
    HighDensitySplashTest() : ConnectedAppTest(platform::testing::DeviceOptions{480, 640, 192}) {}
};

TEST_F(HighDensitySplashTest, SplashPictures) {
    Start();
    ExpectSplashPictures(device_, "splash_high_density");
}

}  // namespace
