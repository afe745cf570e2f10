// Tokens made in the token editor on the headless device, saved and started against real
// servers: an SSH token (address with the user, port, key pair, cipher order with one cipher
// disabled) whose cipher proposal sshd sees in the edited order without the disabled cipher, the
// first chosen and named by the session report; a Telnet token that logs in to telnetd with
// the auto-login typed on its page.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/main_window.h"
#include "app/menu_bars.h"
#include "app/session_start.h"
#include "app/settings/session_config.h"
#include "common/kit/message_box_layout.h"
#include "platform/resources.h"
#include "platform/testing/device.h"
#include "platform/testing/message_pump.h"
#include "tests/app/screen_text.h"
#include "tests/app/serve_until.h"
#include "tests/app_integration/key_pair.h"
#include "tests/peers/peer.h"
#include "tests/tools/editors/token_editor_driver.h"
#include "tools/editors/token_pages.h"

namespace {

using namespace token_editor_driver;

// Scripts the token editor's modal dialog, saves one token file on the device, loads it back into
// a session configuration and runs a session from it against a live server. The tests share one
// path: queue the dialog handler, run the editor, load the token with LoadSessionToken, queue the
// answers the start will need, call StartSession, then poll with ServeUntil until the menu bar and
// the screen reach the expected state. Answers must be queued before the call that opens their
// dialog, because that call blocks in the dialog. The fixture holds the device, the application
// and the key folder the steps share.
constexpr std::chrono::seconds kPatience{60};
// A device path. HostPath turns it into the file on the host, and each test creates its parent
// folder there before the editor runs.
constexpr LPCWSTR kToken = u"\\My Documents\\Pelicanterm\\address.book\\Edited.pel";

class EditedTokenSessionTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body but still call TearDown, which is why
    // TearDown checks mainWindow before destroying it.
    void SetUp() override {
        ASSERT_TRUE(app_.InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
        std::string error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
    }
    // Messages left by the destroyed window are handled before the class is unregistered, since
    // Windows refuses to unregister a class that still has a window. The next test's InitInstance
    // then starts without it.
    void TearDown() override {
        if (app_.mainWindow) DestroyWindow(app_.mainWindow);
        platform::testing::RunUntilIdle();
        UnregisterClassW(kMainWindowClass, platform::ProgramModule());
    }
    // Appends the path to the device's root with slashes turned round: "\My Documents\Pelicanterm"
    // becomes Root() + "/My Documents/Pelicanterm". The path needs its leading backslash as the
    // separator, and plain ASCII, because each unit is narrowed to one char.
    std::string HostPath(const std::u16string& devicePath) const {
        std::string path = device_.Root();
        for (char16_t c : devicePath) path += c == u'\\' ? '/' : char(c);
        return path;
    }

    // Declared first, so it is built before the application and destroyed after it. Failures the
    // device reports become failures of the running test.
    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    IDvApplication app_;
    peers::TestAccount account_;
    // A member rather than a local so that it lasts for the whole test: sshd is started with a
    // path into this folder and reads authorized_keys from there at login.
    AuthorizedKeysFolder authorized_;
};

// The value of the first "<name>: ..." line after the server logged the client's proposal.
std::string ClientProposal(const std::string& log, const std::string& name) {
    // The search for the named line starts at this marker, so that a line of the same name in the
    // server's own proposal, logged earlier, is not taken. If the marker or the line is missing,
    // the result is empty.
    const size_t proposal = log.find("peer client KEXINIT proposal");
    if (proposal == std::string::npos) return {};
    const size_t line = log.find(name + ": ", proposal);
    if (line == std::string::npos) return {};
    // Skips the name and the two characters ": ". For "ciphers ctos", 12 characters long, the
    // value starts 14 after the match.
    const size_t start = line + name.size() + 2;
    // If no line end follows, the count becomes larger than what is left and substr stops at the
    // end of the log.
    return log.substr(start, log.find_first_of("\r\n", start) - start);
}

TEST_F(EditedTokenSessionTest, CipherOrderEditedInTheTokenIsWhatTheServerSees) {
    // Comes before the server and the editor: the server's options contain the returned folder,
    // and the editor's key menu offers the pair.
    authorized_.path = MakeLabKeyPair(HostPath(u"\\My Documents\\Pelicanterm\\ssh\\keys"));
    ASSERT_FALSE(authorized_.path.empty());
    std::string error;
    // DEBUG2 makes sshd log the proposal it received.
    const peers::Peer* server =
        peers::Shared("sshd.sh",
                      {"AuthorizedKeysFile=" + authorized_.path + "/authorized_keys",
                       "PubkeyAcceptedAlgorithms=+ssh-rsa", "PasswordAuthentication=no", "LogLevel=DEBUG2"},
                      &error);
    ASSERT_NE(server, nullptr) << error;
    std::filesystem::create_directories(HostPath(u"\\My Documents\\Pelicanterm\\address.book"));

    IDvTokenEditorDialog editor(app_.options);
    // The handler runs inside editor.Run. A failed ASSERT in it returns from the lambda alone, and
    // the dialog then ends with IDCANCEL instead of being saved.
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        const std::string address = account_.user + "@127.0.0.1";
        TypeInto(dialog, TOKEN_ADDRESS, std::u16string(address.begin(), address.end()));
        const std::string port = std::to_string(server->Port());
        TypeInto(dialog, TOKEN_SSH_PORT, std::u16string(port.begin(), port.end()));
        // Key pair "lab" of the keys folder; the server takes public keys only.
        PickFromMenu(device_, dialog, TOKEN_SSH2_PUBLICKEY_FILE, 1);
        // Confirms that menu entry 1 really was this pair, so a wrong pick shows here and not as a
        // refused login later.
        EXPECT_EQ(Value(dialog, TOKEN_SSH2_PUBLICKEY_FILE), u"lab");
        // aes256-ctr first; aes128-ctr, which the server would otherwise choose, disabled.
        ReorderMethods(device_, dialog, TOKEN_SSH2_CIPHERS, u"aes256-ctr", u"aes128-ctr");
        // The first soft key saves and ends the editor, so the IDCANCEL queued above is not used.
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    ASSERT_TRUE(editor.Run(app_.mainWindow, kToken, true));

    // Allocated with new and handed to StartSession; the test neither deletes it nor touches it
    // afterwards.
    auto* config = new IDvSessionConfig;
    ASSERT_EQ(LoadSessionToken(*config, kToken, app_.options.defaults, LINK_SSH), LINK_SSH);
    // Both answers are queued before the start, in the order in which the questions come up.
    device_.Script().AnswerDialog(IDCANCEL);  // no capture
    device_.Script().AnswerDialog(IDYES);     // the new host key
    StartSession(app_, config, true);
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_CONNECTED; }, kPatience))
        << ScreenText(app_);
    // The connected menu bar alone does not show that a shell is running; the prompt does, and
    // what is sent later needs it.
    ASSERT_TRUE(ServeUntil([&] { return ScreenText(app_).find("$ ") != std::string::npos; }, kPatience))
        << ScreenText(app_);

    // Read after the prompt has appeared, when the key exchange is over and its lines have been
    // logged.
    std::ifstream in(server->Folder() + "/peer.log");
    std::stringstream log;
    log << in.rdbuf();
    const std::string ciphers = ClientProposal(log.str(), "ciphers ctos");
    // With position 0, rfind tests for a prefix. The ciphers after aes256-ctr show that moving one
    // up kept the others in the list and dropped just the disabled one.
    EXPECT_EQ(ciphers.rfind("aes256-ctr,aes128-cbc,3des-cbc,", 0), 0u) << ciphers;
    EXPECT_EQ(ciphers.find("aes128-ctr"), std::string::npos) << ciphers;
    // SSH settles on the first cipher of the client's list that the server also supports, so the
    // edited order has to decide the negotiated cipher as well as the proposal.
    EXPECT_NE(log.str().find("cipher: aes256-ctr"), std::string::npos);

    // The session report (Connection Info) names the cipher in use.
    std::u16string report;
    device_.Script().AnswerDialog(IDOK, [&](HWND box) {
        HWND text = GetDlgItem(box, kSheetTextId);
        // One more than the length makes room for the terminating null. GetWindowTextW returns the
        // count without it, so the second resize trims it off: a text of 10 gives a buffer of 11,
        // then a string of 10.
        report.resize(size_t(GetWindowTextLengthW(text)) + 1);
        report.resize(size_t(GetWindowTextW(text, report.data(), int(report.size()))));
    });
    SendMessageW(app_.mainWindow, WM_COMMAND, IDM_SESSION_INFO, 0);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    EXPECT_NE(report.find(u"> Cipher :\r\naes256-ctr"), std::u16string::npos)
        << std::string(report.begin(), report.end());

    ASSERT_TRUE(app_.host.session->SendToLink("exit\r", 5));
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_IDLE; }, kPatience));
    // Zero pending answers proves that each queued dialog appeared, the host key question
    // included.
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(EditedTokenSessionTest, TelnetTokenLogsInWithTheAutoLoginTypedIntoTheEditor) {
    std::string error;
    const peers::Peer* server = peers::Shared("telnetd.sh", {}, &error);
    ASSERT_NE(server, nullptr) << error;
    std::filesystem::create_directories(HostPath(u"\\My Documents\\Pelicanterm\\address.book"));
    auto wide = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };

    IDvTokenEditorDialog editor(app_.options);
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        TypeInto(dialog, TOKEN_ADDRESS, u"127.0.0.1");
        PickFromMenu(device_, dialog, TOKEN_DEFAULT_PROTOCOL, 2);  // Telnet
        TypeInto(dialog, TOKEN_TELNET_PORT, wide(std::to_string(server->Port())));
        // The auto-login fields are on another page of the editor. The command switches to it, and
        // the pumping lets the page settle before an item is selected.
        SendMessageW(dialog, WM_COMMAND, kTokenPageAutoLogin, 0);
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        Select(dialog, TOKEN_AUTO_LOGIN_ENABLE);
        // Space toggles the selected switch; the texts typed below belong to the auto-login it
        // turns on.
        Key(VK_SPACE);
        TypeInto(dialog, TOKEN_USER_SEND, wide(account_.user));
        TypeInto(dialog, TOKEN_PASSWORD_PROMPT, u"Password:");
        TypeInto(dialog, TOKEN_PASSWORD_SEND, wide(account_.password));
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    ASSERT_TRUE(editor.Run(app_.mainWindow, kToken, true));
    std::ifstream file(HostPath(kToken));
    std::stringstream saved;
    saved << file.rdbuf();
    EXPECT_EQ(saved.str().find(account_.password), std::string::npos);  // stored protected

    auto* config = new IDvSessionConfig;
    // LINK_NONE asks for no particular type, so getting LINK_TELNET shows that the protocol picked
    // in the menu was saved in the token.
    ASSERT_EQ(LoadSessionToken(*config, kToken, app_.options.defaults, LINK_NONE), LINK_TELNET);
    device_.Script().AnswerDialog(IDCANCEL);  // no capture
    // One answer is enough here: Telnet has no host key to confirm.
    StartSession(app_, config, true);
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_CONNECTED; }, kPatience))
        << ScreenText(app_);
    // The auto-login answers both prompts; the shell then runs what is typed.
    ASSERT_TRUE(ServeUntil(
        [&] {
            // Each poll also moves the device's clock on, so that whatever is timed by that clock
            // can progress while the test waits.
            device_.AdvanceClock(10);
            return ScreenText(app_).find("$ ") != std::string::npos;
        },
        kPatience))
        << ScreenText(app_);
    // The shell works out 6*7. The echo of the typed line holds "R=$((6*7))", so "R=42" can come
    // only from the command having run.
    const std::string command = "echo R=$((6*7))\r";
    ASSERT_TRUE(app_.host.session->SendToLink(command.data(), int(command.size())));
    EXPECT_TRUE(ServeUntil([&] { return ScreenText(app_).find("R=42") != std::string::npos; }, kPatience))
        << ScreenText(app_);
    ASSERT_TRUE(app_.host.session->SendToLink("exit\r", 5));
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_IDLE; }, kPatience));
}

// The X11 switch and display typed into the editor reach the session: the server is asked for
// X11 forwarding over SSH2 (sshd) and over SSH-1 (the fixture, which logs the request) and
// grants it; a token with the switch off asks for nothing.
TEST_F(EditedTokenSessionTest, TheX11SwitchAndDisplayOfTheEditorReachTheSession) {
    authorized_.path = MakeLabKeyPair(HostPath(u"\\My Documents\\Pelicanterm\\ssh\\keys"));
    ASSERT_FALSE(authorized_.path.empty());
    std::string error;
    const peers::Peer* sshd = peers::Shared(
        "sshd.sh",
        {"AuthorizedKeysFile=" + authorized_.path + "/authorized_keys", "PubkeyAcceptedAlgorithms=+ssh-rsa",
         "PasswordAuthentication=no", "X11Forwarding=yes", "X11UseLocalhost=yes"},
        &error);
    ASSERT_NE(sshd, nullptr) << error;
    // The user and password given here are the ones the SSH-1 cases type into the token.
    const peers::Peer* ssh1 =
        peers::Shared("ssh1_server.sh", {"--password", "tester:secret", "--x11-probe"}, &error);
    ASSERT_NE(ssh1, nullptr) << error;
    std::filesystem::create_directories(HostPath(u"\\My Documents\\Pelicanterm\\address.book"));
    auto wide = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
    // The order matters: the second case accepts the SSH-1 server's host key, so the third, on the
    // same server, is not asked about it.
    const struct {
        const char* name;
        bool ssh1;
        bool x11;
        bool newHost;  // its host key is asked about
    } cases[] = {
        {"SSH2", false, true, true}, {"SSH-1", true, true, true}, {"SSH-1 without X11", true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a token file. For the first there is none yet, and remove
        // simply returns false.
        std::filesystem::remove(HostPath(kToken));
        // The SSH-1 server's log grows across the cases. Its size before the session marks where
        // this case's lines begin; without it the third case would find the X11 request of the
        // second.
        const size_t logStart = std::filesystem::file_size(ssh1->Folder() + "/peer.log");
        IDvTokenEditorDialog editor(app_.options);
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
            ASSERT_TRUE(platform::testing::RunUntilIdle());
            TypeInto(dialog, TOKEN_ADDRESS, wide((c.ssh1 ? "tester" : account_.user) + "@127.0.0.1"));
            TypeInto(dialog, TOKEN_SSH_PORT, wide(std::to_string((c.ssh1 ? ssh1 : sshd)->Port())));
            if (c.ssh1)
                PickFromMenu(device_, dialog, TOKEN_SSH_PROTOCOL, 3);  // SSH1
            else
                PickFromMenu(device_, dialog, TOKEN_SSH2_PUBLICKEY_FILE, 1);  // the key pair "lab"
            // Space toggles the switch, so the case without X11 leaves it as a new token has it.
            if (c.x11) {
                Select(dialog, TOKEN_X11_FORWARDING);
                Key(VK_SPACE);
                // Display 7, screen 2. The screen number comes back in the server's log as "screen
                // 2", which shows that the typed text was used.
                TypeInto(dialog, TOKEN_X11_DISPLAY, u"127.0.0.1:7.2");
            }
            // The SSH-1 cases log in with a password, so they need the auto-login; the SSH2 case
            // uses the key pair.
            if (c.ssh1) {
                SendMessageW(dialog, WM_COMMAND, kTokenPageAutoLogin, 0);
                ASSERT_TRUE(platform::testing::RunUntilIdle());
                Select(dialog, TOKEN_AUTO_LOGIN_ENABLE);
                Key(VK_SPACE);
                TypeInto(dialog, TOKEN_PASSWORD_SEND, u"secret");
            }
            ASSERT_TRUE(platform::PressSoftKey(0));
        });
        ASSERT_TRUE(editor.Run(app_.mainWindow, kToken, true));

        auto* config = new IDvSessionConfig;
        ASSERT_EQ(LoadSessionToken(*config, kToken, app_.options.defaults, LINK_SSH), LINK_SSH);
        device_.Script().AnswerDialog(IDCANCEL);  // no capture
        // Queued only when the question will come. An unused answer would be taken by a later
        // dialog or fail the pending check at the end.
        if (c.newHost) device_.Script().AnswerDialog(IDYES);
        StartSession(app_, config, true);
        ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_CONNECTED; }, kPatience))
            << ScreenText(app_);
        ASSERT_TRUE(ServeUntil([&] { return ScreenText(app_).find("$ ") != std::string::npos; }, kPatience))
            << ScreenText(app_);
        // Comparing with c.x11 covers both ways: the line must appear when the switch is on and
        // must be absent when it is off.
        EXPECT_EQ(ScreenText(app_).find("X11 forwarding enabled.") != std::string::npos, c.x11)
            << ScreenText(app_);
        if (c.ssh1) {
            std::ifstream in(ssh1->Folder() + "/peer.log");
            std::stringstream log;
            log << in.rdbuf();
            const std::string heard = log.str().substr(logStart);
            EXPECT_EQ(heard.find("x11-forwarding: MIT-MAGIC-COOKIE-1 32 screen 2") != std::string::npos,
                      c.x11)
                << heard;
        }
        // The next case starts its session in the same application, so this one has to be back at
        // the idle bar first.
        SendMessageW(app_.mainWindow, WM_COMMAND, IDM_DISCONNECT, 0);
        ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_IDLE; }, kPatience));
    }
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

}  // namespace
