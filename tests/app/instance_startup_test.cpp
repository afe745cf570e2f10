// Instance start-up: port-forwarding tokens go to the port-forwarding program, a second
// instance hands its command line to the first, Ctrl+Q exits from any window of the program.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/command_ids.h"
#include "app/message_loop.h"
#include "app/winmain.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "tests/app/app_fixture.h"

namespace {

// What the stand-in for the port-forwarding program writes: its command line.
constexpr char kStandInRecord[] = "/Temp/probe.txt";

class InstanceStartupTest : public AppTest {
  protected:
    HWND MainWindow() { return FindWindowW(kMainWindowClass, kMainWindowTitle); }

    // The stand-in's record once it has been written, or nothing within the patience.
    std::optional<std::u16string> StandInCommandLine() {
        const std::string path = device_.Root() + kStandInRecord;
        const auto end = std::chrono::steady_clock::now() + kProcessPatience;
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(path, std::ios::binary);
            if (in) {
                // The probe exits right after writing; give it that moment to finish the file.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                std::stringstream bytes;
                bytes << std::ifstream(path, std::ios::binary).rdbuf();
                const std::string data = bytes.str();
                return std::u16string(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // Handles this thread's messages as the program's loop does, until none is left; the
    // WM_COMMAND messages that reach the main window are noted.
    std::vector<WPARAM> Pump(const std::function<void(const MSG&)>& beforeDispatch = nullptr) {
        HACCEL accelerators =
            LoadAcceleratorsW(platform::ProgramModule(), MAKEINTRESOURCEW(IDR_ACCELERATORS));
        EXPECT_NE(accelerators, nullptr);
        std::vector<WPARAM> commands;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit_ = true;
                break;
            }
            if (message.message == WM_COMMAND && message.hwnd == app_->mainWindow)
                commands.push_back(message.wParam);
            if (beforeDispatch) beforeDispatch(message);
            DispatchProgramMessage(*app_, accelerators, &message);
        }
        DestroyAcceleratorTable(accelerators);
        return commands;
    }
    // Pumps until the condition holds or the patience ends.
    bool PumpUntil(const std::function<bool()>& done,
                   const std::function<void(const MSG&)>& beforeDispatch = nullptr) {
        const auto end = std::chrono::steady_clock::now() + kProcessPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Pump(beforeDispatch);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The program started by the test has passed its instance check (which deletes
    // AllowMultipleInstances, set by the test) and its main window has taken the command line.
    // Only then is its window looked for: a process is asked for its windows once it serves.
    static bool ProgramRuns() {
        return !RegistryHas(kAllowMultipleInstancesValue) && !RegistryHas(kCommandLineValue);
    }
    // The main window of the program started by the test.
    static HWND RemoteMainWindow() {
        HWND found = nullptr;
        EnumWindows(
            [](HWND window, LPARAM result) {
                WCHAR name[32];
                if (platform::IsRemoteWindow(window) && GetClassNameW(window, name, 32) == 14 &&
                    std::u16string(name) == kMainWindowClass) {
                    *reinterpret_cast<HWND*>(result) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    bool quit_ = false;
};

TEST_F(InstanceStartupTest, APortForwardingTokenGoesToThePortForwardingProgram) {
    MakeFile(u"\\My Documents\\Pelicanterm\\ssh\\pf\\office.pel");
    MakeFile(u"\\Storage Card\\Pelicanterm\\office.pel");
    const struct {
        LPCWSTR line;
        bool handedOver;
    } cases[] = {
        {u"\"\\My Documents\\Pelicanterm\\ssh\\pf\\office.pel\"", true},
        {u"\"\\My Documents\\Pelicanterm\\ssh\\pf\\office\" -connect", true},  // the extension completed
        {u"\"\\Storage Card\\Pelicanterm\\office.pel\"", false},
        // The file system finds the file, but the folder names are compared exactly.
        {u"\"\\My Documents\\pelicanterm\\SSH\\pf\\office.pel\"", false},
        {u"\"\\My Documents\\Pelicanterm\\ssh\\pf\\missing.pel\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)));
        DeleteFileW(u"\\Temp\\probe.txt");
        // A line the program keeps is opened as a token, and none of these files is one.
        if (!c.handedOver) device_.Script().AnswerMessageBox(IDOK);
        const bool started = app_->InitInstance(platform::ProgramModule(), c.line, SW_SHOWNORMAL);
        if (c.handedOver) {
            EXPECT_FALSE(started);
            EXPECT_EQ(MainWindow(), nullptr);
            EXPECT_FALSE(RegistryHas(kCommandLineValue));
            // Exactly the command line this program received.
            EXPECT_EQ(StandInCommandLine(), std::u16string(c.line));
        } else {
            ASSERT_TRUE(started);
            EXPECT_EQ(MainWindow(), app_->mainWindow);
            EXPECT_EQ(RegistryText(kCommandLineValue), std::u16string(c.line));
            // The program's own 1410 takes the line.
            EXPECT_EQ(Pump(), std::vector<WPARAM>{IDM_OPEN_COMMAND_LINE});
            EXPECT_FALSE(RegistryHas(kCommandLineValue));
            app_.reset();
            UnregisterClassW(kMainWindowClass, platform::ProgramModule());
            app_ = std::make_unique<IDvApplication>();
        }
    }
}

TEST_F(InstanceStartupTest, TheMainWindowComesUpWithoutACommandLine) {
    ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    HWND window = app_->mainWindow;
    ASSERT_EQ(MainWindow(), window);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(reinterpret_cast<IDvApplication*>(GetWindowLongPtrW(window, GWLP_USERDATA)), app_.get());
    EXPECT_EQ(app_->instance, platform::ProgramModule());
    EXPECT_TRUE(Pump().empty());  // nothing stored, nothing posted
    EXPECT_FALSE(RegistryHas(kCommandLineValue));
}

TEST_F(InstanceStartupTest, TheMainWindowClassCarriesTheProgramIcon) {
    ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    WNDCLASSW windowClass{};
    ASSERT_TRUE(GetClassInfoW(platform::ProgramModule(), kMainWindowClass, &windowClass));
    ASSERT_NE(windowClass.hIcon, nullptr);
    EXPECT_EQ(windowClass.hIcon, LoadIconW(platform::ProgramModule(), MAKEINTRESOURCEW(IDI_PROGRAM)));
    platform::Image picture;
    ASSERT_TRUE(platform::GetIconImage(windowClass.hIcon, picture));
    EXPECT_EQ(picture.width, 32);
    EXPECT_EQ(picture.height, 32);
    EXPECT_EQ(picture.pixels.front() >> 24, 0u);  // transparent around the window
}

TEST_F(InstanceStartupTest, CtrlQExitsFromAChildWindow) {
    ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    HWND main = app_->mainWindow;
    HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, main, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    Pump();
    ASSERT_EQ(GetFocus(), edit);

    // The accelerator sends the command to the main window, which exits.
    platform::testing::PressKey('Q', false, true);
    Pump();
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(app_->mainWindow, nullptr);
    EXPECT_TRUE(quit_);
}

TEST_F(InstanceStartupTest, ASecondInstanceHandsItsCommandLineToTheFirst) {
    ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    HWND other = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    SetForegroundWindow(other);
    Pump();

    const pid_t second = StartProgram("ssh://admin@example.org:2222");
    std::optional<std::u16string> handedOver;
    bool commandSeen = false;
    // The first instance finds the line in the registry when its 1410 arrives, and takes it.
    ASSERT_TRUE(PumpUntil([&] { return commandSeen; },
                          [&](const MSG& message) {
                              if (message.message == WM_COMMAND && message.wParam == IDM_OPEN_COMMAND_LINE) {
                                  commandSeen = true;
                                  handedOver = RegistryText(kCommandLineValue);
                              }
                          }));
    EXPECT_EQ(WaitForExit(second), 0);
    EXPECT_EQ(handedOver, u"ssh://admin@example.org:2222");
    EXPECT_FALSE(RegistryHas(kCommandLineValue));
    EXPECT_EQ(GetForegroundWindow(), app_->mainWindow);
    DestroyWindow(other);
}

TEST_F(InstanceStartupTest, AllowMultipleInstancesStartsAnotherInstanceOnce) {
    ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    const DWORD one = 1;
    SetRegistryValue(kAllowMultipleInstancesValue, REG_DWORD, &one, sizeof one);

    const pid_t second = StartProgram("telnet://example.org");
    // Its own main window comes up beside ours, and it takes its own command line.
    std::vector<WPARAM> commands;
    ASSERT_TRUE(PumpUntil(ProgramRuns, [&](const MSG& message) {
        if (message.message == WM_COMMAND) commands.push_back(message.wParam);
    }));
    HWND secondWindow = RemoteMainWindow();
    ASSERT_NE(secondWindow, nullptr);
    EXPECT_TRUE(commands.empty());  // nothing was handed to this instance

    // Ctrl+Q's command ends it. The program may end before it has answered the post, so its
    // exit is what shows delivery.
    PostMessageW(secondWindow, WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(WaitForExit(second), 0);
}

TEST_F(InstanceStartupTest, WithoutThePortForwardingProgramATokenStartsNormally) {
    // A copy of the program in a folder of its own has no port-forwarding program beside it
    // (the built one has).
    char folder[] = "/tmp/pelican-alone-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path alone = std::filesystem::path(folder) / "Pelicanterm.mobile";
    std::filesystem::copy_file(PELICANTERM_PROGRAM, alone);
    MakeFile(u"\\My Documents\\Pelicanterm\\ssh\\pf\\office.pel");
    const DWORD zero = 0;
    SetRegistryValue(kAllowMultipleInstancesValue, REG_DWORD, &zero, sizeof zero);
    const pid_t program = StartProgram("\\My Documents\\Pelicanterm\\ssh\\pf\\office.pel", alone.string());
    ASSERT_TRUE(PumpUntil(ProgramRuns));
    HWND window = RemoteMainWindow();
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_COMMAND, IDM_EXIT, 0);  // its exit shows delivery
    EXPECT_EQ(WaitForExit(program), 0);
    std::filesystem::remove_all(folder);
}

}  // namespace
