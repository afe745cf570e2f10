// The port-forwarding manager on the device: a new token made in its editor stays with its
// forwards, a cancelled one leaves no file; Start hands the token's name below the folder to
// the port-forwarding program and, where that program is missing, says so.
#include "tools/forwards/port_forward_manager_dialog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/application_key.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "tests/common/kit/window_test_support.h"
#include "tools/forwards/forward_entry_dialog.h"
#include "tools/forwards/forward_token_dialog.h"

namespace {

using platform::testing::RunUntilIdle;

constexpr LPCWSTR kFolder = u"\\My Documents\\Pelicanterm\\ssh\\pf";

IDvPortForwardManagerDialog* Manager(HWND dialog) {
    return static_cast<IDvPortForwardManagerDialog*>(
        reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(dialog, DWL_USER)));
}

std::u16string LastTubex() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return u"<none>";
    WCHAR buffer[260] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG result =
        RegQueryValueExW(key, kLastTubexValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? buffer : u"<none>";
}

class PortForwardManagerTest : public KitDeviceTest {
  protected:
    void SetUp() override {
        KitDeviceTest::SetUp();
        options_.homePath.Assign(u"\\My Documents", -1);
    }
    IDvOptions options_;
};

TEST_F(PortForwardManagerTest, NewTokenKeepsItsForwardsAndACancelledOneLeavesNoFile) {
    IDvPortForwardManagerDialog manager(options_);
    WhenShown([&](HWND dialog) {
        EXPECT_EQ(GetFileAttributesW(kFolder) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
        // Cancelled in the editor: the new file goes again.
        device_.Script().AnswerDialog(IDCANCEL);
        SendMessageW(dialog, WM_COMMAND, 1273, 0);
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(GetFileAttributesW(u"\\My Documents\\Pelicanterm\\ssh\\pf\\New Port Forwarding.pel"),
                  INVALID_FILE_ATTRIBUTES);
        // Saved with a local and a dynamic forward.
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND editor) {
            ASSERT_TRUE(RunUntilIdle());
            device_.Script().AnswerDialog(IDCANCEL, [](HWND) {  // OK on the proposed 1080
                ASSERT_TRUE(RunUntilIdle());
                ASSERT_TRUE(platform::PressSoftKey(0));
            });
            SendMessageW(editor, WM_COMMAND, kForwardNewDynamic, 0);
            ASSERT_TRUE(RunUntilIdle());
            SendMessageW(editor, WM_COMMAND, kForwardTokenSave, 0);
        });
        SendMessageW(dialog, WM_COMMAND, 1273, 0);
        ASSERT_TRUE(RunUntilIdle());
        // The saved token's label is being edited; Escape keeps the name.
        platform::testing::PressKey(VK_ESCAPE);
        ASSERT_TRUE(RunUntilIdle());
    });
    manager.Run(owner_, kFolder);
    IDvXmlDocument saved;
    ASSERT_TRUE(saved.Load(u"\\My Documents\\Pelicanterm\\ssh\\pf\\New Port Forwarding.pel"));
    IDvXmlNode* tubex = saved.FindPath(u"PelicantermSessionToken/Connection/TCPIP/SSH/Tubex", FALSE);
    ASSERT_TRUE(tubex && tubex->firstChild);
    EXPECT_EQ(std::u16string(tubex->firstChild->FindAttribute(u"pf", FALSE)->value), u"1080");
    EXPECT_TRUE(tubex->firstChild->GetBoolAttribute(u"dynamic", FALSE));
}

// The zombie children of this process.
int Zombies() {
    int count = 0;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state, parent;
        fields >> state >> parent;
        if (parent == self && state == "Z") ++count;
    }
    return count;
}

TEST_F(PortForwardManagerTest, StartHandsTheTokenNameBelowTheFolderToTheProgramAndLeavesNoChildBehind) {
    for (LPCWSTR folder : {u"\\My Documents\\Pelicanterm", u"\\My Documents\\Pelicanterm\\ssh", kFolder,
                           u"\\My Documents\\Pelicanterm\\ssh\\pf\\work"})
        CreateDirectoryW(folder, nullptr);
    HANDLE file = CreateFileW(u"\\My Documents\\Pelicanterm\\ssh\\pf\\work\\office.pel", GENERIC_WRITE, 0,
                              nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    CreateDirectoryW(u"\\Temp", nullptr);
    IDvPortForwardManagerDialog manager(options_);
    WhenShown([&](HWND dialog) {
        IDvFolderTree& tree = Manager(dialog)->tree;
        // Start on the root does nothing.
        SendMessageW(dialog, WM_COMMAND, 1231, 0);
        EXPECT_EQ(LastTubex(), u"<none>");
        ASSERT_TRUE(tree.SelectPath(u"work\\office", kFolderTreeFile, false));
        ASSERT_TRUE(RunUntilIdle());
        ExpectScreenMatches("forward_manager", "tools");
        // The program beside this one (the test's stand-in records its command line), twice.
        for (int start = 0; start < 2; ++start) {
            DeleteFileW(u"\\Temp\\probe.txt");
            SendMessageW(dialog, WM_COMMAND, 1231, 0);
            EXPECT_EQ(LastTubex(), u"work\\office");
            for (int wait = 0;
                 wait < 500 && GetFileAttributesW(u"\\Temp\\probe.txt") == INVALID_FILE_ATTRIBUTES; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_NE(GetFileAttributesW(u"\\Temp\\probe.txt"), INVALID_FILE_ATTRIBUTES);
        }
    });
    manager.Run(owner_, kFolder);
    for (const std::u16string& asked : device_.Script().Asked())  // no message box
        EXPECT_EQ(asked.find(u"Failed to locate"), std::u16string::npos);
    // Both children end and are reaped without anyone holding their handles.
    for (int wait = 0; wait < 500 && Zombies() > 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Zombies(), 0);
}

}  // namespace
