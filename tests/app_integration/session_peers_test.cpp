// Sessions started from token files in the program's data home, on the headless device, against
// real servers: a Telnet token logs in to telnetd through its auto-login answers, played by the
// macro runner with the token's startup macro after them; an SSH token logs in to sshd with its
// auto-login answers or with a key pair of the data home, also when sshd runs on its own method
// lists. A token that asks for capture shows the
// capture dialog first. The menu bars follow the link and the end of the session brings back the
// idle bar. With the hostile SFTP server, the SSH2 file browser keeps the link while its SFTP
// client exists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/main_window.h"
#include "app/menu_bars.h"
#include "app/session_start.h"
#include "app/settings/session_config.h"
#include "common/kit/message_box_layout.h"
#include "common/settings/property_grid.h"
#include "common/strings.h"
#include "net/link_events.h"
#include "platform/resources.h"
#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "terminal/screen/screen_settings.h"
#include "tests/app/screen_text.h"
#include "tests/app/serve_until.h"
#include "tests/app_integration/key_pair.h"
#include "tests/peers/peer.h"
#include "tools/known_hosts/known_hosts_dialog.h"
#include "tools/passwords/stored_password.h"
#include "transfer/dialogs/remote_file_browser.h"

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

    // A session with the hostile SFTP server (tests/peers/hostile_sftp.sh), logged in and up.
    void StartHostileSftpSession() {
        std::string error;
        const peers::Peer* server =
            peers::Shared("hostile_sftp.sh", {"--password", "u:sftp", "--delay", "1.5"}, &error);
        ASSERT_NE(server, nullptr) << error;
        std::string password;
        ASSERT_NO_FATAL_FAILURE(StorePassword("sftp", &password));
        ASSERT_NO_FATAL_FAILURE(StartNewHostSession(
            u"Hostile SFTP",
            "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP "
            "Address=\"u@127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" +
                std::to_string(server->Port()) + "\"/></TCPIP><AutoLogin><Password Prompt=\"\" Send=\"" +
                password + "\"/></AutoLogin></Connection></PelicantermSessionToken>"));
    }
    // The password in its stored form, as a token's Send attribute holds it.
    void StorePassword(const std::string& plain, std::string* stored) {
        IDvWideString password;
        password.Assign(std::u16string(plain.begin(), plain.end()).c_str(), -1);
        ASSERT_TRUE(EncodeStoredPassword(password));
        *stored = Narrow(std::u16string(password.Text(), size_t(password.length)));
    }
    // The SSH session of the token, without capture and with the new host's key accepted, up.
    void StartNewHostSession(const std::u16string& name, const std::string& xml) {
        AnswerCaptureDialog(nullptr);
        device_.Script().AnswerDialog(IDYES);
        ASSERT_NO_FATAL_FAILURE(StartFromToken(name, xml, LINK_SSH));
        ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_CONNECTED; }, kPatience))
            << ScreenText();
    }

    // The token file written by hand into the address book; the session started from it.
    void StartFromToken(const std::u16string& name, const std::string& xml, LinkType expected,
                        bool withCapture = true) {
        const std::u16string path = std::u16string(kAddressBook) + name + u".pel";
        fs::create_directories(HostPath(kAddressBook));
        std::ofstream(HostPath(path), std::ios::binary) << xml;
        auto* config = new IDvSessionConfig;
        ASSERT_EQ(LoadSessionToken(*config, path.c_str(), app_.options.defaults, LINK_NONE), expected);
        StartSession(app_, config, withCapture);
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
    // An SSH token for the test account at the server that logs in with a key pair of the data
    // home ("lab" unless named); `attributes` go on its Connection element.
    std::string LabSshToken(const peers::Peer& server, const std::string& attributes,
                            const std::string& keyFile = "lab") const {
        return "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\"" + attributes +
               "><TCPIP Address=\"" + account_.user + "@127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" +
               std::to_string(server.Port()) +
               "\"><SSH2><UserAuth Methods=\"publickey\" KeyFile_publickey=\"" + keyFile +
               "\"/></SSH2></SSH></TCPIP></Connection></PelicantermSessionToken>";
    }
    // The SSH token of the lab key pair against the server; logs in, leaves the shell, and waits
    // for the idle bar.
    void LogInAndLeave(const peers::Peer& server) { LogInAndLeave(LabSshToken(server, "")); }
    void LogInAndLeave(const std::string& token) {
        ASSERT_NO_FATAL_FAILURE(StartFromToken(u"Lab SSH", token, LINK_SSH, false));
        ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId != IDR_MENUBAR_CONNECTING; }, kPatience))
            << ScreenText();
        if (app_.menuBarId == IDR_MENUBAR_CONNECTED) {
            ASSERT_TRUE(ScreenShows("$ ")) << ScreenText();
            Type("exit\r");
        }
        ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_IDLE; }, kPatience))
            << ScreenText();
    }
    std::string ReadHost(const std::u16string& devicePath) const {
        std::ifstream in(HostPath(devicePath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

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

    std::string storedPassword;
    ASSERT_NO_FATAL_FAILURE(StorePassword(account_.password, &storedPassword));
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
    std::ofstream(HostPath(u"\\My Documents\\Pelicanterm\\macro\\ssh steps.txt")) << "#waitfor \"$ \"\n"
                                                                                     "#send echo from-\n"
                                                                                     "#wait 2000\n"
                                                                                     "#send $((2*3))\n"
                                                                                     "-ssh-macro\n";
    std::string storedPassword;
    ASSERT_NO_FATAL_FAILURE(StorePassword(account_.password, &storedPassword));

    // The auto-login answers are the SSH login: no user ID or password is asked for.
    ASSERT_NO_FATAL_FAILURE(StartNewHostSession(
        u"Lab SSH Login",
        "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\" "
        "StartupMacro=\"ssh steps\"><TCPIP Address=\"127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" +
            std::to_string(server->Port()) +
            "\"><SSH2><UserAuth Methods=\"password\"/></SSH2></SSH></TCPIP>"
            "<AutoLogin><UserID Prompt=\"login: \" Send=\"" +
            account_.user + "\"/><Password Prompt=\"Password: \" Send=\"" + storedPassword +
            "\"/></AutoLogin></Connection></PelicantermSessionToken>"));
    ASSERT_TRUE(Played([&] { return ScreenText().find("\nfrom-6-ssh-macro\n") != std::string::npos; }))
        << ScreenText();
    ASSERT_TRUE(Played([&] { return app_.host.session->macroRunner == nullptr; }));
    EXPECT_EQ(ScreenText().find(account_.password), std::string::npos);

    Type("exit\r");
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_IDLE; }, kPatience));
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

// The connected bar's File Transfer menu offers the SSH2 file browser on a protocol 2 session
// only: an SSH-1 session greys it.
TEST_F(SessionPeersTest, TheFileBrowserIsOfferedOnlyOnAProtocol2Session) {
    const auto browserOffered = [&] {
        HMENU bar = reinterpret_cast<HMENU>(SendMessageW(app_.menuBar, SHCMBM_GETMENU, 0, 0));
        HMENU menu = bar ? GetSubMenu(bar, 1) : nullptr;
        if (!menu) return false;
        SendMessageW(app_.mainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);  // it opens
        return !(GetMenuState(menu, IDM_FILE_BROWSER, MF_BYCOMMAND) & MF_GRAYED);
    };
    std::string error;
    const peers::Peer* ssh1 = peers::Shared("ssh1_server.sh", {"--password", "tester:secret"}, &error);
    ASSERT_NE(ssh1, nullptr) << error;
    std::string password;
    ASSERT_NO_FATAL_FAILURE(StorePassword("secret", &password));
    ASSERT_NO_FATAL_FAILURE(StartNewHostSession(
        u"Old SSH",
        "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP "
        "Address=\"127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" +
            std::to_string(ssh1->Port()) +
            "\" ProtocolPref=\"2\"/></TCPIP><AutoLogin><UserID Send=\"tester\"/><Password Send=\"" +
            password + "\"/></AutoLogin></Connection></PelicantermSessionToken>"));
    EXPECT_FALSE(browserOffered());
    SendMessageW(app_.mainWindow, WM_COMMAND, IDM_DISCONNECT, 0);
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_IDLE; }, kPatience));

    ASSERT_NO_FATAL_FAILURE(StartHostileSftpSession());
    EXPECT_TRUE(browserOffered());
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
    ASSERT_NO_FATAL_FAILURE(
        StartFromToken(u"Lab SSH", LabSshToken(*server, " StartupMacro=\"missing\""), LINK_SSH));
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

TEST_F(SessionPeersTest, SshTokensLogInToAServerOnItsOwnMethodLists) {
    // Debian's sshd as installed, which refuses every SHA-1 method. The lab key pair, and a copy
    // of it sealed with a passphrase.
    const std::string keys = HostPath(u"\\My Documents\\Pelicanterm\\ssh\\keys");
    authorized_.path = MakeLabKeyPair(keys);
    ASSERT_FALSE(authorized_.path.empty());
    ASSERT_EQ(std::system(("cp '" + keys + "/lab' '" + keys + "/sealed' && cp '" + keys + "/lab.pub' '" +
                           keys + "/sealed.pub' && ssh-keygen -q -p -m PEM -N 'open sesame' -f '" + keys +
                           "/sealed' >/dev/null")
                              .c_str()),
              0);
    std::string error;
    const peers::Peer* server = peers::Shared(
        "sshd.sh", {"--stock", "AuthorizedKeysFile=" + authorized_.path + "/authorized_keys"}, &error);
    ASSERT_NE(server, nullptr) << error;
    size_t logSeen = 0;
    // What sshd logged since the last call; each login agreed on SHA-2 methods.
    const auto newLog = [&] {
        std::ifstream in(server->Folder() + "/peer.log", std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(in)), {});
        const std::string fresh = log.substr(std::min(logSeen, log.size()));
        logSeen = log.size();
        EXPECT_TRUE(fresh.find("kex: algorithm: diffie-hellman-group-exchange-sha256") != std::string::npos ||
                    fresh.find("kex: algorithm: diffie-hellman-group14-sha256") != std::string::npos)
            << fresh;
        EXPECT_NE(fresh.find("kex: host key algorithm: rsa-sha2-512"), std::string::npos) << fresh;
        return fresh;
    };

    std::string password;
    ASSERT_NO_FATAL_FAILURE(StorePassword(account_.password, &password));
    device_.Script().AnswerDialog(IDYES);  // the new host's key, kept as "ssh-rsa"
    ASSERT_NO_FATAL_FAILURE(LogInAndLeave(
        "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Address=\"" +
        account_.user + "@127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" + std::to_string(server->Port()) +
        "\"><SSH2><UserAuth Methods=\"password\"/></SSH2></SSH></TCPIP><AutoLogin><Password Prompt=\"\" "
        "Send=\"" +
        password + "\"/></AutoLogin></Connection></PelicantermSessionToken>"));
    EXPECT_NE(newLog().find("Accepted password for " + account_.user), std::string::npos);
    EXPECT_NE(ReadHost(u"\\My Documents\\Pelicanterm\\ssh\\known_hosts2")
                  .find(" ssh-rsa " + server->Value("rsa_key")),
              std::string::npos);

    // sshd names the signature algorithm that server-sig-algs led the client to.
    ASSERT_NO_FATAL_FAILURE(LogInAndLeave(*server));
    const std::string log = newLog();
    EXPECT_NE(log.find("Accepted publickey for " + account_.user), std::string::npos) << log;
    EXPECT_NE(log.find("pkalg rsa-sha2-512"), std::string::npos) << log;

    // The passphrase is asked once; the login agent holds the key for the next login.
    app_.options.defaults.block.agentFlags |= AGENT_FLAG_ENABLED;
    device_.Script().AnswerDialog(IDOK, [](HWND dialog) {
        HWND entry = GetDlgItem(dialog, kSheetEntryId);
        ASSERT_NE(entry, nullptr);
        SetWindowTextW(entry, u"open sesame");
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    for (int login = 0; login < 2; ++login) {
        SCOPED_TRACE(login);
        ASSERT_NO_FATAL_FAILURE(LogInAndLeave(LabSshToken(*server, "", "sealed")));
        const std::string sealedLog = newLog();
        EXPECT_NE(sealedLog.find("Accepted publickey for " + account_.user), std::string::npos) << sealedLog;
        EXPECT_NE(sealedLog.find("pkalg rsa-sha2-512"), std::string::npos) << sealedLog;
    }
    EXPECT_EQ(device_.Script().Pending(), 0u);
    EXPECT_EQ(device_.Script().Asked().size(), 2u);
}

// Watches the terminal window while the browser runs: whether a message it handled left the
// session without its link while the browser's SFTP client still existed.
struct TeardownWatch {
    static inline WNDPROC previous = nullptr;
    static inline IDvTerminalSession* session = nullptr;
    static inline IDvRemoteFileBrowser* browser = nullptr;
    static inline bool linkGoneUnderTheClient = false;
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        const LRESULT result = CallWindowProcW(previous, window, message, wParam, lParam);
        if (browser && browser->source.client && session->link == nullptr) linkGoneUnderTheClient = true;
        return result;
    }
};

TEST_F(SessionPeersTest, ALinkDroppedWhileTheFileBrowserWaitsForAListingEndsAfterTheBrowserLetsGo) {
    ASSERT_NO_FATAL_FAILURE(StartHostileSftpSession());
    ASSERT_TRUE(ScreenShows("ready")) << ScreenText();

    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
        auto* browser = static_cast<IDvRemoteFileBrowser*>(
            reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(dialog, DWL_USER)));
        ASSERT_EQ(std::u16string(browser->source.folder.Text()), u"/home/u");
        TeardownWatch::session = app_.host.session;
        TeardownWatch::browser = browser;
        TeardownWatch::previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            app_.host.terminalWindow, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&TeardownWatch::Proc)));
        // The server drops the connection during the listing.
        device_.Script().AnswerMessageBox(IDOK);
        browser->source.folder.Assign(u"/drop", -1);
        browser->source.Refresh(nullptr);
        EXPECT_EQ(browser->source.client, nullptr);
        TeardownWatch::browser = nullptr;
    });
    SendMessageW(app_.mainWindow, WM_COMMAND, IDM_FILE_BROWSER, 0);
    // Whenever the terminal window heard of the close, the link outlived the client.
    EXPECT_FALSE(TeardownWatch::linkGoneUnderTheClient);
    ASSERT_TRUE(ServeUntil([&] { return app_.menuBarId == IDR_MENUBAR_IDLE; }, kPatience));
    EXPECT_EQ(app_.host.session->link, nullptr);
    const std::vector<std::u16string> asked = device_.Script().Asked();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().rfind(u"Retrieving file list failed.", 0), 0u);
}

TEST_F(SessionPeersTest, TheEndOfALinkHeardWhileTheFileBrowserWaitsIsHeldUntilTheBrowserEnds) {
    ASSERT_NO_FATAL_FAILURE(StartHostileSftpSession());

    IDvTerminalSession& session = *app_.host.session;
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
        auto* browser = static_cast<IDvRemoteFileBrowser*>(
            reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(dialog, DWL_USER)));
        // The link's end reaches the terminal window while the client waits for the listing,
        // which dispatches that window's messages: the link and its SSH2 session stay.
        PostMessageW(app_.host.terminalWindow, WM_LINK_EVENT, LINKEVT_STATE, LINKSTATE_CLOSED);
        browser->source.Refresh(nullptr);
        EXPECT_TRUE(session.linkClosePending);
        EXPECT_NE(session.link, nullptr);
        EXPECT_EQ(browser->source.items.count, 3);
        ASSERT_TRUE(browser->source.OpenItem(0));
        EXPECT_EQ(std::u16string(browser->source.folder.Text()), u"/home/u/src");
        EXPECT_NE(browser->source.client, nullptr);
    });
    SendMessageW(app_.mainWindow, WM_COMMAND, IDM_FILE_BROWSER, 0);
    // Once the browser let go, the link went.
    EXPECT_EQ(session.link, nullptr);
    EXPECT_FALSE(session.linkClosePending);
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(SessionPeersTest, AHostDeletedInTheKnownHostsManagerIsAskedForAgain) {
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
    const std::u16string knownHosts = u"\\My Documents\\Pelicanterm\\ssh\\known_hosts2";
    const std::string port = std::to_string(server->Port());

    // The new host is asked for once and kept; the next login asks nothing.
    device_.Script().AnswerDialog(IDYES);
    ASSERT_NO_FATAL_FAILURE(LogInAndLeave(*server));
    const std::string entry = "[127.0.0.1]:" + port + " ";
    ASSERT_NE(ReadHost(knownHosts).find(entry), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(LogInAndLeave(*server));
    EXPECT_EQ(device_.Script().Pending(), 0u);
    EXPECT_EQ(device_.Script().Asked().size(), 1u);

    // The manager from the Tools menu shows the entry; Enter deletes it after its question.
    std::vector<std::u16string> rows;
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        auto* manager = reinterpret_cast<IDvKnownHostsDialog*>(GetWindowLongPtrW(dialog, DWL_USER));
        HWND list = manager->list.window;
        for (int column : {0, 1}) {
            WCHAR text[64] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 64;
            SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
            rows.emplace_back(text);
        }
        platform::testing::PressKey(VK_RETURN);
        platform::testing::RunUntilIdle();
        PostMessageW(dialog, WM_COMMAND, IDM_KNOWN_HOSTS_SAVE, 0);
        platform::testing::RunUntilIdle();
    });
    device_.Script().AnswerDialog(IDYES);
    SendMessageW(app_.mainWindow, WM_COMMAND, IDM_KNOWN_HOSTS, 0);
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"127.0.0.1", std::u16string(port.begin(), port.end())}));
    EXPECT_EQ(ReadHost(knownHosts).find(entry), std::string::npos);

    // The next connect asks again; refused, the session ends without logging in.
    const size_t asked = device_.Script().Asked().size();
    device_.Script().AnswerDialog(IDNO);
    ASSERT_NO_FATAL_FAILURE(LogInAndLeave(*server));
    EXPECT_EQ(device_.Script().Asked().size(), asked + 1);
    EXPECT_EQ(device_.Script().Pending(), 0u);
    EXPECT_NE(ScreenText().find("Host key verification failed"), std::string::npos) << ScreenText();
}

}  // namespace
