// Sessions opened from addresses as a user gives them, on the headless device, against real
// servers: the program's command line, the Recent menu and a second start of the program. What
// is typed goes through the terminal window as keys; what is checked is the screen's text, the
// menu bars and the recent-sessions file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/menu_bars.h"
#include "app/recent_sessions.h"
#include "common/kit/message_box_layout.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "platform/user/message_box.h"
#include "tests/app/app_fixture.h"
#include "tests/app/screen_text.h"
#include "tests/app/serve_until.h"
#include "tests/app_integration/key_pair.h"
#include "tests/peers/peer.h"

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kPatience{60};

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

class AddressSessionsTest : public AppTest {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
    }
    void TearDown() override {
        if (app_->mainWindow) DestroyWindow(app_->mainWindow);
        platform::testing::RunUntilIdle();
        AppTest::TearDown();
    }

    // Starts the program as its entry point does, with this command line.
    void Start(const std::string& commandLine) {
        ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), Wide(commandLine).c_str(), SW_SHOWNORMAL));
    }
    std::string HostPath(const std::u16string& devicePath) const {
        std::string path = device_.Root();
        for (char16_t c : devicePath) path += c == u'\\' ? '/' : char(c);
        return path;
    }
    bool ScreenShows(const std::string& text) {
        return ServeUntil([&] { return ScreenText(*app_).find(text) != std::string::npos; }, kPatience);
    }
    bool BarIs(UINT id) {
        return ServeUntil([&] { return app_->menuBarId == id; }, kPatience);
    }
    // Keys into the focused window, as the keyboard sends them.
    void Type(const std::string& text) {
        platform::testing::TypeText(Wide(text));
        platform::testing::RunUntilIdle();
    }
    // The shell runs the command; its output stands on a line of its own.
    void ExpectCommandOutput(const std::string& command, const std::string& output) {
        Type(command + "\r");
        EXPECT_TRUE(ScreenShows("\n" + output + "\n")) << ScreenText(*app_);
    }
    void ExitShell() {
        Type("exit\r");
        ASSERT_TRUE(BarIs(IDR_MENUBAR_IDLE)) << ScreenText(*app_);
        EXPECT_EQ(app_->host.session->link, nullptr);
    }
    // The connected bar's menu item text.
    std::u16string MenuText(UINT id) const {
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(app_->menuBar, SHCMBM_GETMENU, 0, 0));
        WCHAR text[128] = {};
        GetMenuStringW(menu, id, text, 128, MF_BYCOMMAND);
        return text;
    }
    bool MenuItemGrayed(UINT id) const {
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(app_->menuBar, SHCMBM_GETMENU, 0, 0));
        return GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED;
    }
    std::string RecentFile() const {
        std::ifstream file(HostPath(u"\\My Documents\\Pelicanterm\\recent.sessions.inx"), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The Recent popup as the idle bar fills it when it opens.
    std::vector<std::u16string> RecentMenu() {
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(app_->menuBar, SHCMBM_GETMENU, 0, 0));
        HMENU recent = GetSubMenu(GetSubMenu(menu, 0), 0);
        SendMessageW(app_->mainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(recent), 0);
        std::vector<std::u16string> items;
        for (int i = 0; i < GetMenuItemCount(recent); ++i) {
            WCHAR text[256] = {};
            GetMenuStringW(recent, UINT(i), text, 256, MF_BYPOSITION);
            items.push_back(text);
        }
        return items;
    }
    // The password prompt of the SSH login, answered as a user types it.
    void AnswerPasswordPrompt() {
        device_.Script().AnswerDialog(IDOK, [this](HWND dialog) {
            HWND entry = GetDlgItem(dialog, kSheetEntryId);
            ASSERT_NE(entry, nullptr);
            SetWindowTextW(entry, Wide(account_.password).c_str());
            ASSERT_TRUE(platform::PressSoftKey(0));
        });
    }
    const peers::Peer* Sshd(const std::vector<std::string>& options) {
        std::string error;
        const peers::Peer* server = peers::Shared("sshd.sh", options, &error);
        EXPECT_NE(server, nullptr) << error;
        return server;
    }
    std::string SshAddress(const peers::Peer& server, const std::string& credentials) const {
        return "ssh://" + credentials + "@127.0.0.1:" + std::to_string(server.Port());
    }

    peers::TestAccount account_;
    AuthorizedKeysFolder authorized_;
};

TEST_F(AddressSessionsTest, SshAddressOnTheCommandLineLogsInWithTheKeyOfTheDataHome) {
    // The session defaults of the data home name a key pair of its ssh\keys folder; sshd knows
    // only the public half, from a folder the test account may read.
    const std::string keys = HostPath(u"\\My Documents\\Pelicanterm\\ssh\\keys");
    fs::create_directories(HostPath(u"\\My Documents\\Pelicanterm\\options"));
    std::ofstream(HostPath(u"\\My Documents\\Pelicanterm\\options\\session.defaults.inx"))
        << "<?xml version=\"1.0\"?>\r\n<PelicantermSessionDefaults><Connection><TCPIP><SSH><SSH2>"
           "<UserAuth Methods=\"publickey\" KeyFile_publickey=\"lab\"/></SSH2></SSH></TCPIP></Connection>"
           "</PelicantermSessionDefaults>";
    authorized_.path = MakeLabKeyPair(keys);
    ASSERT_FALSE(authorized_.path.empty());
    const peers::Peer* server = Sshd({"AuthorizedKeysFile=" + authorized_.path + "/authorized_keys",
                                      "PubkeyAcceptedAlgorithms=+ssh-rsa", "PasswordAuthentication=no"});
    ASSERT_NE(server, nullptr);
    device_.Script().AnswerDialog(IDYES);  // the new host's key is accepted once

    ASSERT_NO_FATAL_FAILURE(Start(SshAddress(*server, account_.user)));
    ASSERT_TRUE(BarIs(IDR_MENUBAR_CONNECTED)) << ScreenText(*app_);
    ASSERT_TRUE(ScreenShows("$ ")) << ScreenText(*app_);
    EXPECT_NE(ScreenText(*app_).find("Server accepted 'lab'"), std::string::npos) << ScreenText(*app_);
    EXPECT_EQ(MenuText(IDM_SESSION_INFO).rfind(u"SSH2 / More Info...", 0), 0u);
    EXPECT_FALSE(MenuItemGrayed(IDM_SESSION_INFO));
    ExpectCommandOutput("echo hello", "hello");
    ASSERT_NO_FATAL_FAILURE(ExitShell());
    EXPECT_NE(RecentFile().find("URL=\"" + SshAddress(*server, account_.user) + "\""), std::string::npos)
        << RecentFile();
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(AddressSessionsTest, APasswordInTheAddressLogsInButNeverReachesTheRecentList) {
    const peers::Peer* server = Sshd({});
    ASSERT_NE(server, nullptr);
    device_.Script().AnswerDialog(IDYES);  // the new host's key
    ASSERT_NO_FATAL_FAILURE(Start(SshAddress(*server, account_.user + ":" + account_.password)));
    ASSERT_TRUE(BarIs(IDR_MENUBAR_CONNECTED)) << ScreenText(*app_);
    ASSERT_TRUE(ScreenShows("$ ")) << ScreenText(*app_);
    ASSERT_NO_FATAL_FAILURE(ExitShell());

    const std::string kept = SshAddress(*server, account_.user);
    EXPECT_NE(RecentFile().find("URL=\"" + kept + "\""), std::string::npos) << RecentFile();
    EXPECT_EQ(RecentFile().find(account_.password), std::string::npos) << RecentFile();
    EXPECT_EQ(RecentMenu(), std::vector<std::u16string>{Wide(kept)});

    // Reopened from the menu, the session asks for the password it does not keep.
    AnswerPasswordPrompt();
    SendMessageW(app_->mainWindow, WM_COMMAND, IDM_RECENT_FIRST, 0);
    ASSERT_TRUE(BarIs(IDR_MENUBAR_CONNECTED)) << ScreenText(*app_);
    ASSERT_TRUE(ScreenShows("$ ")) << ScreenText(*app_);
    ExpectCommandOutput("echo again-$((40+2))", "again-42");
    ASSERT_NO_FATAL_FAILURE(ExitShell());
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(AddressSessionsTest, TelnetAddressLogsInAtThePrompts) {
    std::string error;
    const peers::Peer* server = peers::Shared("telnetd.sh", {}, &error);
    ASSERT_NE(server, nullptr) << error;
    ASSERT_NO_FATAL_FAILURE(Start("telnet://127.0.0.1:" + std::to_string(server->Port())));
    ASSERT_TRUE(BarIs(IDR_MENUBAR_CONNECTED)) << ScreenText(*app_);
    EXPECT_TRUE(MenuItemGrayed(IDM_SESSION_INFO));  // a Telnet link has no report
    ASSERT_TRUE(ScreenShows("login: ")) << ScreenText(*app_);
    Type(account_.user + "\r");
    ASSERT_TRUE(ScreenShows("Password: ")) << ScreenText(*app_);
    Type(account_.password + "\r");
    ASSERT_TRUE(ScreenShows("$ ")) << ScreenText(*app_);
    ExpectCommandOutput("echo hello", "hello");
    ASSERT_NO_FATAL_FAILURE(ExitShell());
}

TEST_F(AddressSessionsTest, RawTcpAddressCarriesTheBytesAndDisconnectsOnCommand) {
    std::string error;
    const peers::Peer* server = peers::Shared("echo_server.sh", {}, &error);
    ASSERT_NE(server, nullptr) << error;
    ASSERT_NO_FATAL_FAILURE(Start("tcp://127.0.0.1:" + std::to_string(server->Port())));
    ASSERT_TRUE(BarIs(IDR_MENUBAR_CONNECTED)) << ScreenText(*app_);
    Type("echoed-back\r");
    EXPECT_TRUE(ScreenShows("echoed-back")) << ScreenText(*app_);
    SendMessageW(app_->mainWindow, WM_COMMAND, IDM_DISCONNECT, 0);
    ASSERT_TRUE(BarIs(IDR_MENUBAR_IDLE));
    EXPECT_EQ(app_->host.session->link, nullptr);
}

TEST_F(AddressSessionsTest, ASecondStartHandsItsAddressToTheRunningProgram) {
    std::string error;
    const peers::Peer* server = peers::Shared("echo_server.sh", {}, &error);
    ASSERT_NE(server, nullptr) << error;
    ASSERT_NO_FATAL_FAILURE(Start(""));
    EXPECT_EQ(app_->menuBarId, IDR_MENUBAR_IDLE);

    const pid_t second = StartProgram("tcp://127.0.0.1:" + std::to_string(server->Port()));
    // The second start ends at once; this instance takes the address up.
    ASSERT_TRUE(ServeUntil(
        [&] {
            int status = 0;
            return waitpid(second, &status, WNOHANG) == second;
        },
        kPatience));
    ASSERT_TRUE(BarIs(IDR_MENUBAR_CONNECTED)) << ScreenText(*app_);
    Type("from-the-second-start\r");
    EXPECT_TRUE(ScreenShows("from-the-second-start")) << ScreenText(*app_);
    EXPECT_FALSE(RegistryHas(kCommandLineValue));
    SendMessageW(app_->mainWindow, WM_COMMAND, IDM_DISCONNECT, 0);
    ASSERT_TRUE(BarIs(IDR_MENUBAR_IDLE));
}

// A start whose token is missing leaves its error box open when a second start hands over an
// SSH address: the session's password prompt opens above the box, and both answer, whichever
// is answered first, and the session logs in.
TEST_F(AddressSessionsTest, AnErrorBoxAndAHandedOverLoginAnswerInEitherOrder) {
    const peers::Peer* server = Sshd({});
    ASSERT_NE(server, nullptr);
    ASSERT_NO_FATAL_FAILURE(Start(""));
    bool keyAsked = false;
    for (const bool boxFirst : {true, false}) {
        SCOPED_TRACE(boxFirst ? "the box first" : "the prompt first");
        bool prompted = false, boxHidden = false;
        device_.Script().AnswerMessageBox(0, [&](HWND box) {
            if (!keyAsked) device_.Script().AnswerDialog(IDYES);  // the new host's key
            keyAsked = true;
            device_.Script().AnswerDialog(IDOK, [&](HWND prompt) {
                if (boxFirst) {
                    RECT ok{};
                    ASSERT_TRUE(platform::user::MessageBoxButtonRect(box, IDOK, &ok));
                    platform::testing::Tap((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
                    platform::testing::RunUntilIdle();
                    boxHidden = !IsWindowVisible(box);
                }
                HWND entry = GetDlgItem(prompt, kSheetEntryId);
                ASSERT_NE(entry, nullptr);
                SetFocus(entry);
                platform::testing::TypeText(Wide(account_.password));
                platform::testing::PressKey(VK_RETURN);
                prompted = true;
            });
            const pid_t second = StartProgram(SshAddress(*server, account_.user));
            ASSERT_TRUE(ServeUntil([&] { return prompted; }, kPatience));
            EXPECT_EQ(WaitForExit(second), 0);
            if (!boxFirst) platform::testing::PressKey(VK_RETURN);
        });
        const pid_t first = StartProgram("ab://no-such-token");
        ASSERT_TRUE(BarIs(IDR_MENUBAR_CONNECTED)) << ScreenText(*app_);
        EXPECT_EQ(WaitForExit(first), 0);
        EXPECT_TRUE(prompted);
        EXPECT_EQ(boxHidden, boxFirst);
        EXPECT_TRUE(IsWindowEnabled(app_->mainWindow));
        EXPECT_EQ(device_.Script().Pending(), 0u);
        ExpectCommandOutput(boxFirst ? "echo one-$((6*7))" : "echo two-$((6*7))",
                            boxFirst ? "one-42" : "two-42");
        ASSERT_NO_FATAL_FAILURE(ExitShell());
    }
}

// Addresses the program cannot use are refused with a box that names what is wrong, and no
// session starts.
TEST_F(AddressSessionsTest, BadAddressesOnTheCommandLineAreRefusedByName) {
    const struct {
        const char* address;
        const char16_t* said;
    } cases[] = {
        {"foo://bar", u"Unknown scheme \"foo\" in \"foo://bar\"."},
        {"ssh://127.0.0.1:99999", u"Invalid port number \"99999\"."},
        {"telnet://127.0.0.1:abc", u"Invalid port number \"abc\"."},
        {"tcp://127.0.0.1:-5", u"Invalid port number \"-5\"."},
        {"ssh://[::1", u"Invalid host address \"ssh://[::1\"."},
    };
    ASSERT_NO_FATAL_FAILURE(Start(""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        device_.Script().AnswerMessageBox(IDOK);
        const pid_t second = StartProgram(c.address);
        ASSERT_TRUE(ServeUntil([&] { return device_.Script().Pending() == 0; }, kPatience));
        EXPECT_EQ(WaitForExit(second), 0);
        const std::u16string said = device_.Script().Asked().back();
        EXPECT_NE(said.find(c.said), std::u16string::npos) << std::string(said.begin(), said.end());
        EXPECT_EQ(app_->menuBarId, IDR_MENUBAR_IDLE);
    }
}

}  // namespace
