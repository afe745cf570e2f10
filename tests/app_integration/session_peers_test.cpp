// Sessions started from token files in the program's data home, on the headless device, against
// real servers: a Telnet token logs in to telnetd through its auto-login answers, played by the
// macro runner with the token's startup macro after them; an SSH token logs in to sshd with its
// auto-login answers or with a key pair of the data home. A token that asks for capture shows the
// capture dialog first. The menu bars follow the link and the end of
// the session brings back the idle bar.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/main_window.h"
#include "app/menu_bars.h"
#include "app/session_start.h"
#include "app/settings/session_config.h"
#include "common/kit/message_box_layout.h"
#include "common/settings/property_grid.h"
#include "common/strings.h"
#include "platform/resources.h"
#include "platform/testing/device.h"
#include "platform/testing/message_pump.h"
#include "tests/app/screen_text.h"
#include "tests/app/serve_until.h"
#include "tests/app_integration/key_pair.h"
#include "tests/peers/peer.h"
#include "tools/passwords/stored_password.h"

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kPatience{60};
constexpr LPCWSTR kAddressBook = u"\\My Documents\\Pelicanterm\\address.book\\";

std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

class SessionPeersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(app_.InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
        ASSERT_EQ(app_.menuBarId, IDR_MENUBAR_IDLE);
        std::string error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
    }
    void TearDown() override {
        if (app_.mainWindow) DestroyWindow(app_.mainWindow);
        platform::testing::RunUntilIdle();
        UnregisterClassW(kMainWindowClass, platform::ProgramModule());
    }

    // The token file written by hand into the address book; the session started from it.
    void StartFromToken(const std::u16string& name, const std::string& xml, LinkType expected) {
        const std::u16string path = std::u16string(kAddressBook) + name + u".pel";
        fs::create_directories(HostPath(kAddressBook));
        std::ofstream(HostPath(path), std::ios::binary) << xml;
        auto* config = new IDvSessionConfig;
        ASSERT_EQ(LoadSessionToken(*config, path.c_str(), app_.options.defaults, LINK_NONE), expected);
        StartSession(app_, config, true);
    }
    std::string HostPath(const std::u16string& devicePath) const {
        std::string path = device_.Root();
        for (char16_t c : devicePath) path += c == u'\\' ? '/' : char(c);
        return path;
    }

    // The screen's text, history included, one line each.
    std::string ScreenText() { return ::ScreenText(app_); }
    bool ScreenShows(const std::string& text) {
        return ServeUntil([&] { return ScreenText().find(text) != std::string::npos; }, kPatience);
    }
    // Serves with the device clock moving on, so the macro runner's pauses pass.
    bool Played(const std::function<bool()>& done) {
        return ServeUntil(
            [&] {
                device_.AdvanceClock(10);
                return done();
            },
            kPatience);
    }
    void Type(const std::string& text) {
        ASSERT_TRUE(app_.host.session->SendToLink(text.data(), int(text.size())));
    }
    // The capture dialog that a start with capture shows first: OK with this file name in the
    // proposed folder, or, without a name, Cancel.
    void AnswerCaptureDialog(const char16_t* fileName) {
        if (!fileName) {
            device_.Script().AnswerDialog(IDCANCEL);
            return;
        }
        device_.Script().AnswerDialog(IDOK, [fileName](HWND dialog) {
            auto* grid = reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
            ASSERT_TRUE(grid && grid->root);
            grid->root->Find(6512, nullptr, true)->SetText(fileName);
        });
    }
    std::string HostFile(const std::u16string& devicePath) const {
        std::ifstream file(HostPath(devicePath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::u16string Title() const { return platform::testing::TestDevice::WindowText(app_.mainWindow); }

    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    IDvApplication app_;
    peers::TestAccount account_;
    AuthorizedKeysFolder authorized_;
};

TEST_F(SessionPeersTest, TelnetTokenLogsInAndPlaysItsStartupMacro) {
    std::string error;
    const peers::Peer* server = peers::Shared("telnetd.sh", {}, &error);
    ASSERT_NE(server, nullptr) << error;
    // The startup macro is given relative to the macro folder, with '/' and without ".txt".
    fs::create_directories(HostPath(u"\\My Documents\\Pelicanterm\\macro\\lab\\"));
    std::ofstream(HostPath(u"\\My Documents\\Pelicanterm\\macro\\lab\\after login.txt"))
        << "#waitfor \"$ \"\n"
           "// after the shell's prompt\n"
           "echo from-$((2*3))-macro // the shell works it out\n";

    IDvWideString password;
    password.Assign(std::u16string(account_.password.begin(), account_.password.end()).c_str(), -1);
    ASSERT_TRUE(EncodeStoredPassword(password));
    const std::string storedPassword = Narrow(std::u16string(password.Text(), size_t(password.length)));
    // The token asks for text capture; the file gets what the screen shows from the login on.
    AnswerCaptureDialog(u"telnet capture.txt");
    ASSERT_NO_FATAL_FAILURE(StartFromToken(
        u"Lab Telnet",
        "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\" "
        "StartupMacro=\"lab/after login\"><TCPIP Address=\"127.0.0.1\" DefaultProtocol=\"Telnet\">"
        "<Telnet Port=\"" +
            std::to_string(server->Port()) +
            "\"/></TCPIP>"
            "<AutoLogin><UserID Prompt=\"login: \" Send=\"" +
            account_.user +
            "\"/>"
            "<Password Prompt=\"Password: \" Send=\"" +
            storedPassword +
            "\"/></AutoLogin></Connection>"
            "<Terminal TerminalAnswerback=\"vt100\" SessionDataCapture=\"Text Only\"/>"
            "</PelicantermSessionToken>",
        LINK_TELNET));
    // Connecting until the link reports itself up.
    EXPECT_EQ(app_.menuBarId, IDR_MENUBAR_CONNECTING);
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_CONNECTED; }, kPatience));
    EXPECT_EQ(FirstSoftKeyCommand(app_), IDM_KEYBAR);
    const std::u16string title = Title();
    EXPECT_EQ(title.rfind(u"Lab Telnet (127.0.0.1", 0), 0u) << Narrow(title);
    const std::u16string end = u") - Pelicanterm/Mobile";
    EXPECT_EQ(title.substr(title.size() - end.size()), end);

    EXPECT_EQ(app_.host.session->link->GetOptions()->autoLogin, nullptr);  // not kept in memory

    // The runner answers both prompts, then plays the macro after the shell's prompt, and is
    // gone once it has played its last line.
    ASSERT_TRUE(Played([&] { return ScreenText().find("\nfrom-6-macro\n") != std::string::npos; }))
        << ScreenText();
    ASSERT_TRUE(Played([&] { return app_.host.session->macroRunner == nullptr; }));
    EXPECT_EQ(ScreenText().find(account_.password), std::string::npos);  // not echoed
    ASSERT_TRUE(ScreenShows("$ ")) << ScreenText();
    Type("echo TERM=$TERM RESULT=$((6*7))\r");
    ASSERT_TRUE(ScreenShows("TERM=vt100 RESULT=42")) << ScreenText();

    Type("exit\r");
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_IDLE; }, kPatience));
    EXPECT_EQ(app_.host.session->link, nullptr);
    EXPECT_TRUE(app_.host.session->screen->GetViewFlags() & 0x02);  // the old text stays to scroll
    EXPECT_NE(ScreenText().find("RESULT=42"), std::string::npos);
    EXPECT_EQ(Title(), u"Pelicanterm/Mobile");
    const std::string captured = HostFile(u"\\My Documents\\telnet capture.txt");
    EXPECT_NE(captured.find("login: "), std::string::npos) << captured;
    EXPECT_NE(captured.find("TERM=vt100 RESULT=42"), std::string::npos) << captured;
    EXPECT_EQ(captured.find('\x1b'), std::string::npos);  // text only: no escape sequences
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(SessionPeersTest, SshTokenLogsInWithItsAutoLoginAnswersAndPlaysItsStartupMacro) {
    std::string error;
    const peers::Peer* server = peers::Shared("sshd.sh", {}, &error);
    ASSERT_NE(server, nullptr) << error;
    // Sends without Enter, a pause on the device clock, then a text line that ends the command.
    fs::create_directories(HostPath(u"\\My Documents\\Pelicanterm\\macro\\"));
    std::ofstream(HostPath(u"\\My Documents\\Pelicanterm\\macro\\ssh steps.txt"))
        << "#waitfor \"$ \"\n"
           "#send echo from-\n"
           "#wait 2000\n"
           "#send $((2*3))\n"
           "-ssh-macro\n";
    IDvWideString password;
    password.Assign(std::u16string(account_.password.begin(), account_.password.end()).c_str(), -1);
    ASSERT_TRUE(EncodeStoredPassword(password));
    const std::string storedPassword = Narrow(std::u16string(password.Text(), size_t(password.length)));

    AnswerCaptureDialog(nullptr);
    device_.Script().AnswerDialog(IDYES);  // the new host's key
    // The auto-login answers are the SSH login: no user ID or password is asked for.
    ASSERT_NO_FATAL_FAILURE(StartFromToken(
        u"Lab SSH Login",
        "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\" "
        "StartupMacro=\"ssh steps\"><TCPIP Address=\"127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" +
            std::to_string(server->Port()) +
            "\"><SSH2><UserAuth Methods=\"password\"/></SSH2></SSH></TCPIP>"
            "<AutoLogin><UserID Prompt=\"login: \" Send=\"" +
            account_.user + "\"/><Password Prompt=\"Password: \" Send=\"" + storedPassword +
            "\"/></AutoLogin></Connection></PelicantermSessionToken>",
        LINK_SSH));
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_CONNECTED; }, kPatience))
        << ScreenText();
    ASSERT_TRUE(Played([&] { return ScreenText().find("\nfrom-6-ssh-macro\n") != std::string::npos; }))
        << ScreenText();
    ASSERT_TRUE(Played([&] { return app_.host.session->macroRunner == nullptr; }));
    EXPECT_EQ(ScreenText().find(account_.password), std::string::npos);

    Type("exit\r");
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_IDLE; }, kPatience));
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(SessionPeersTest, SshTokenLogsInWithAKeyPairOfTheDataHome) {
    // A key pair of the data home's ssh\keys folder; sshd knows only its public half, from a
    // folder the test account may read.
    const std::string keys = HostPath(u"\\My Documents\\Pelicanterm\\ssh\\keys");
    authorized_.path = MakeLabKeyPair(keys);
    ASSERT_FALSE(authorized_.path.empty());
    std::string error;
    const peers::Peer* server =
        peers::Shared("sshd.sh",
                      {"AuthorizedKeysFile=" + authorized_.path + "/authorized_keys",
                       "PubkeyAcceptedAlgorithms=+ssh-rsa", "PasswordAuthentication=no"},
                      &error);
    ASSERT_NE(server, nullptr) << error;

    // Capture is declined at the start; the session goes on without it.
    AnswerCaptureDialog(nullptr);
    // The host is new: its key is accepted once and kept in the data home.
    device_.Script().AnswerDialog(IDYES);
    // A startup macro that is nowhere is reported once, and the session goes on.
    std::u16string missing;
    device_.Script().AnswerDialog(IDOK, [&](HWND box) {
        HWND text = GetDlgItem(box, kSheetTextId);
        missing.resize(size_t(GetWindowTextLengthW(text)) + 1);
        missing.resize(size_t(GetWindowTextW(text, missing.data(), int(missing.size()))));
    });
    ASSERT_NO_FATAL_FAILURE(StartFromToken(
        u"Lab SSH",
        "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\" "
        "StartupMacro=\"missing\"><TCPIP Address=\"" +
            account_.user + "@127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" +
            std::to_string(server->Port()) +
            "\"><SSH2><UserAuth Methods=\"publickey\" KeyFile_publickey=\"lab\"/></SSH2></SSH></TCPIP>"
            "</Connection></PelicantermSessionToken>",
        LINK_SSH));
    EXPECT_EQ(app_.menuBarId, IDR_MENUBAR_CONNECTING);
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_CONNECTED; }, kPatience))
        << ScreenText();
    ASSERT_TRUE(ScreenShows("$ ")) << ScreenText();
    EXPECT_NE(ScreenText().find("Server accepted 'lab' for SS"), std::string::npos) << ScreenText();
    EXPECT_EQ(app_.host.session->macroRunner, nullptr);  // an SSH session logs in by itself
    // The last path tried, as the message box's edit shows it.
    EXPECT_EQ(missing, u"File not found.\r\n(\\My Documents\\Pelicanterm\\macro\\missing.txt) ");
    Type("echo TERM=$TERM RESULT=$((6*7))\r");
    ASSERT_TRUE(ScreenShows("TERM=vt100 RESULT=42")) << ScreenText();
    EXPECT_TRUE(fs::exists(HostPath(u"\\My Documents\\Pelicanterm\\ssh\\known_hosts2")));

    Type("exit\r");
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_IDLE; }, kPatience));
    EXPECT_EQ(device_.Script().Pending(), 0u);
    EXPECT_EQ(app_.host.session->capture, nullptr);
    EXPECT_EQ(Title(), u"Pelicanterm/Mobile");
}

}  // namespace
