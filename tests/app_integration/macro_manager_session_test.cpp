// The macro manager against telnetd: a macro created and edited from the Options menu, run on
// the logged-in session from the connected menu, and deleted from the manager that runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/menu_bars.h"
#include "app/session_open.h"
#include "platform/controls.h"
#include "platform/shell.h"
#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "platform/tree_view.h"
#include "tests/app/app_fixture.h"
#include "tests/app/screen_text.h"
#include "tests/app/serve_until.h"
#include "tests/common/file_views/tree_dialog_items.h"
#include "tests/peers/peer.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::PressKey;
using platform::testing::RunUntilIdle;

constexpr std::chrono::seconds kPatience{60};
constexpr WORD kNewMacro = 1272, kEdit = 1282, kDelete = 1285;

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

bool SelectMacro(HWND manager, const std::u16string& label) {
    const bool found = SelectRootChild(FindDialogTree(manager), label);
    RunUntilIdle();
    return found;
}

class MacroManagerSessionTest : public AppTest {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
        server_ = peers::Shared("telnetd.sh", {}, &error);
        ASSERT_NE(server_, nullptr) << error;
    }
    void TearDown() override {
        if (app_->mainWindow) DestroyWindow(app_->mainWindow);
        RunUntilIdle();
        AppTest::TearDown();
    }
    std::string MacroFile(const std::string& name) const {
        return device_.Root() + "/My Documents/Pelicanterm/macro/" + name;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(MacroFile(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool ScreenShows(const std::string& text) {
        return ServeUntil(
            [&] {
                device_.AdvanceClock(10);  // the runner's quiet times pass on the device clock
                return ScreenText(*app_).find(text) != std::string::npos;
            },
            kPatience);
    }
    void Type(const std::string& text) {
        platform::testing::TypeText(Wide(text));
        RunUntilIdle();
    }
    // The memo editor of a macro: the text typed at its end, then Save.
    void AnswerEditor(const std::u16string& typed) {
        device_.Script().AnswerDialog(IDCANCEL, [typed](HWND memo) {
            HWND edit = GetDlgItem(memo, 100);
            SetFocus(edit);
            const int end = GetWindowTextLengthW(edit);
            SendMessageW(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
            platform::testing::TypeText(typed);
            RunUntilIdle();
            SendMessageW(memo, WM_COMMAND, IDOK, 0);
        });
    }
    void Command(WORD id) {
        SendMessageW(app_->mainWindow, WM_COMMAND, id, 0);
        RunUntilIdle();
    }

    peers::TestAccount account_;
    const peers::Peer* server_ = nullptr;
};

TEST_F(MacroManagerSessionTest, AMacroIsCreatedEditedRunAndDeleted) {
    ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    // Options > Macro: a new macro at the root, saved from its editor and named, then edited.
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND manager) {
        AnswerEditor(u"echo made-$((3*4))\r#waitfor \"$ \"\r");
        SendMessageW(manager, WM_COMMAND, kNewMacro, 0);
        HWND edit = reinterpret_cast<HWND>(SendMessageW(FindDialogTree(manager), TVM_GETEDITCONTROL, 0, 0));
        ASSERT_TRUE(edit);
        SetWindowTextW(edit, u"lab run");
        PressKey(VK_RETURN);
        RunUntilIdle();
        ASSERT_TRUE(SelectMacro(manager, u"lab run"));
        AnswerEditor(u"echo edited-$((5*5))\r");
        SendMessageW(manager, WM_COMMAND, kEdit, 0);
    });
    Command(IDM_MACROS);
    ASSERT_EQ(device_.Script().Pending(), 0u);
    EXPECT_EQ(Read("lab run.txt"), "echo made-$((3*4))\r\n#waitfor \"$ \"\r\necho edited-$((5*5))\r\n");

    // Logged in to telnetd, the macro is picked in the run-mode manager and played.
    OpenSessionArgument(*app_, Wide("telnet://127.0.0.1:" + std::to_string(server_->Port())).c_str(), false);
    ASSERT_TRUE(ScreenShows("login: ")) << ScreenText(*app_);
    Type(account_.user + "\r");
    ASSERT_TRUE(ScreenShows("Password: ")) << ScreenText(*app_);
    Type(account_.password + "\r");
    ASSERT_TRUE(ScreenShows("$ ")) << ScreenText(*app_);
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND manager) {
        ASSERT_TRUE(SelectMacro(manager, u"lab run"));
        ASSERT_TRUE(platform::PressSoftKey(0));  // Run
        RunUntilIdle();
    });
    Command(IDM_RUN_MACRO);
    // The second line waits for the prompt after the first one's answer.
    EXPECT_TRUE(ScreenShows("\nmade-12\n")) << ScreenText(*app_);
    EXPECT_TRUE(ScreenShows("\nedited-25\n")) << ScreenText(*app_);
    EXPECT_TRUE(ServeUntil(
        [&] {
            device_.AdvanceClock(10);
            return app_->host.session->macroRunner == nullptr;
        },
        kPatience));

    // Deleted from the manager that runs macros; nothing is run.
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND manager) {
        ASSERT_TRUE(SelectMacro(manager, u"lab run"));
        device_.Script().AnswerMessageBox(IDYES);
        SendMessageW(manager, WM_COMMAND, kDelete, 0);
    });
    Command(IDM_RUN_MACRO);
    EXPECT_FALSE(fs::exists(MacroFile("lab run.txt")));
    EXPECT_EQ(app_->host.session->macroRunner, nullptr);
    EXPECT_EQ(device_.Script().Pending(), 0u);
    Type("exit\r");
    EXPECT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_IDLE; }, kPatience));
}

}  // namespace
