// The port-forwarding program's window on the headless display against Debian's sshd: the
// token named by LastTubex is connected with the Connect key, the log shows the forward report
// with the ports in effect, the key follows the session, and the name is written back at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/settings/data_home.h"
#include "common/application_key.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/kit/message_box.h"
#include "net/proxy_settings.h"
#include "platform/codepage.h"
#include "platform/controls.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "portforward/app/forwarder_app.h"
#include "tests/peers/peer.h"
#include "tests/platform/font_test_support.h"
#include "tests/portforward_integration/forwarding_peer.h"
#include "tools/passwords/stored_password.h"

namespace {

namespace fs = std::filesystem;

// A device path with a backslash at both ends, so that a token name can simply be appended.
// WriteTokenFor puts the test device's root in front and turns the backslashes round: "sub\lab"
// becomes <root>/My Documents/Pelicanterm/ssh/pf/sub/lab.pel.
constexpr char16_t kTokenFolder[] = u"\\My Documents\\Pelicanterm\\ssh\\pf\\";

// Converts unit by unit without a code page, so the result is meaningful for ASCII text, which is
// what the tests compare with.
std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// Gives each test a fresh device and the two shared servers. The program's state is the global
// g_forwarder, which outlives a test, so whatever a test puts there by hand has to be set back or
// be overwritten by the next one.
class ForwarderWindowTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests use sshd_, echo_ and
    // account_ without checking them again. TearDown still runs in that case, with no window made.
    void SetUp() override {
        std::string error;
        sshd_ = peers::Shared("sshd.sh", {}, &error);
        ASSERT_NE(sshd_, nullptr) << error;
        echo_ = peers::Shared("echo_server.sh", {}, &error);
        ASSERT_NE(echo_, nullptr) << error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
    }
    // Order matters: the window goes first, then the pending messages are served, and the class is
    // unregistered last, because UnregisterClassW fails while a window of the class exists.
    // device_ is a member and therefore still alive here.
    void TearDown() override {
        if (g_forwarder.mainWindow) DestroyWindow(g_forwarder.mainWindow);
        platform::testing::RunUntilIdle();
        UnregisterClassW(kForwarderWindowClass, platform::ProgramModule());
    }

    // tubex: attributes of the forwards element (with a leading space).
    void WriteToken(const std::u16string& name, const std::string& forwards, const std::string& tubex = "") {
        // A token for the Debian sshd and the test account. The assertions in WriteTokenFor only
        // leave that function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the
        // test too.
        WriteTokenFor(name, account_.user, account_.password, sshd_->Port(), "", forwards, tubex);
    }
    // A token for any server; ssh: attributes of the SSH element (with a leading space).
    void WriteTokenFor(const std::u16string& name, const std::string& user, const std::string& clear,
                       int port, const std::string& ssh, const std::string& forwards,
                       const std::string& tubex) {
        // The token holds the password in its stored form: the clear text is widened, encoded in
        // place and turned back into bytes for the XML.
        IDvWideString stored;
        stored.AppendMultiByte(clear.c_str(), int32_t(clear.size()), CP_ACP);
        ASSERT_TRUE(EncodeStoredPassword(stored));
        IDvByteString password;
        password.AssignWide(stored.Text(), stored.length, CP_ACP);
        std::string path = device_.Root();
        // The name may contain backslashes for sub-folders; they become directory separators on
        // the host like those of the folder itself.
        for (char16_t c : std::u16string(kTokenFolder) + name + u".pel") path += c == u'\\' ? '/' : char(c);
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read as soon as the function returns. Nothing is escaped: ssh,
        // forwards and tubex are inserted as ready markup.
        std::ofstream(path, std::ios::binary)
            << "<PelicantermSessionToken><AutoLogin><UserID Send=\"" << user << "\"/><Password Send=\""
            << password.Text()
            << "\"/></AutoLogin><Connection><TCPIP Address=\"ssh://127.0.0.1\"><SSH Port=\"" << port << "\""
            << ssh << "><Tubex" << tubex << ">" << forwards << "</Tubex></SSH></TCPIP></Connection>"
            << "</PelicantermSessionToken>";
    }
    // Has to run before InitForwarderInstance, which takes the value over and leaves it empty.
    static void SetLastToken(const std::u16string& name) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // The size counts bytes and includes the terminating zero: "lab" gives (3 + 1) * 2 = 8.
        RegSetValueExW(key, kLastTokenValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                       DWORD(name.size() + 1) * sizeof(char16_t));
        RegCloseKey(key);
    }
    // A missing key and a missing value both give an empty string: the first returns early, the
    // second leaves the zeroed buffer untouched.
    static std::u16string LastToken() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
        char16_t buffer[256] = {};
        // One character of the zeroed buffer is held back, 510 of its 512 bytes being offered, so
        // the text is terminated even if the stored value is not.
        DWORD type = 0, size = sizeof buffer - sizeof(char16_t);
        RegQueryValueExW(key, kLastTokenValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        return buffer;
    }
    // Reads the edit control itself, so it needs a window made by InitForwarderInstance.
    static std::string Log() {
        return Narrow(platform::testing::TestDevice::WindowText(g_forwarder.log.edit));
    }
    // Serves the window's messages until the condition holds (sixty seconds at most).
    static bool ServeUntil(const std::function<bool()>& condition) {
        // The condition is tested before the clock, so one that already holds succeeds without
        // serving a message. The session makes progress through the messages served here; the
        // short sleep keeps the loop from using a whole processor while the servers work.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            platform::testing::RunUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Constructed before SetUp and destroyed after TearDown, so the window lives entirely within
    // the device's lifetime. Failures the device reports count as failures of the running test.
    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    // Both servers come from peers::Shared, and the fixture does not delete them.
    const peers::Peer* sshd_ = nullptr;
    const peers::Peer* echo_ = nullptr;
    peers::TestAccount account_;
};

// Covers one whole session with three forwards: a fixed local one to the echo server, a dynamic
// one and a remote one. They ask for port 0, so the ports really in use are known only after the
// start and are read from the connection.
TEST_F(ForwarderWindowTest, TheConnectKeyStartsTheTokenOfLastTubexAndTheLogReportsItsForwards) {
    const std::string echo = std::to_string(echo_->Port());
    ASSERT_NO_FATAL_FAILURE(WriteToken(
        u"lab", "<Local pf=\"0:127.0.0.1:" + echo +
                    "\"/><Local pf=\"0\" dynamic=\"1\"/><Remote pf=\"0:127.0.0.1:" + echo + "\"/>"));
    SetLastToken(u"lab");
    ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    EXPECT_EQ(Narrow(g_forwarder.tokenName.Text()), "lab");
    EXPECT_TRUE(LastToken().empty());  // taken at start-up

    // The answer is queued before the key is pressed, since the question comes up while the
    // session is starting and nothing else in the test would answer it.
    device_.Script().AnswerDialog(IDYES);  // the server's key is new
    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_TOGGLE, 0);
    // A lost connection ends the wait as well, so a failed start shows its log at once instead of
    // after the full minute. The check for "Ready!" that follows tells the two outcomes apart.
    ASSERT_TRUE(ServeUntil([] {
        return Log().find("Ready!") != std::string::npos || !g_forwarder.connection;
    })) << Log();
    const std::string log = Log();
    ASSERT_NE(log.find("Ready!"), std::string::npos) << log;
    EXPECT_EQ(g_forwarder.state, kForwarderForwarding);
    // The reference is good only while g_forwarder.connection exists; its last use comes before
    // the key is pressed again to disconnect.
    IDvForwardConnection& connection = *g_forwarder.connection;
    // The list keeps the token's order: the first local entry is the fixed forward, the next one
    // the dynamic forward.
    const std::string local = std::to_string(connection.LocalList().first->port.load());
    const std::string dynamic = std::to_string(connection.LocalList().first->next->port.load());
    const std::string remote = std::to_string(connection.RemoteList().first->port.load());
    EXPECT_NE(log.find("[***] LOCAL\r\nGateway Mode: OFF\r\n[O] " + local + " => 127.0.0.1:" + echo +
                       "\r\n[O] " + dynamic + " (dynamic)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[***] REMOTE\r\nGateway Mode: OFF\r\n[O] " + remote + " => 127.0.0.1:" + echo),
              std::string::npos)
        << log;

    // Every forward is up: the window goes to the background with the ready bubble.
    EXPECT_EQ(g_forwarder.bubbleClass, &kReadyBubbleClass);
    // The ready bubble has no buttons; the full one, checked further down, has a Disconnect
    // button.
    EXPECT_EQ(Narrow(g_forwarder.page.Text()).find("<input"), std::string::npos);
    // A forwarded connection changes the counters of the shown bubble.
    const ws::SOCKET client = forwarding_peer::ConnectLocal(connection.LocalList().first->port.load());
    ASSERT_NE(client, ws::INVALID_SOCKET);
    // The counter changes when the window handles the connection's events, not when the socket
    // connects, hence the wait.
    EXPECT_TRUE(ServeUntil([] { return g_forwarder.localBridges == 1; }));
    // The first number is the count of forwards, the one in brackets the connections open through
    // them: two local forwards with one client, one remote forward with none.
    EXPECT_NE(Narrow(g_forwarder.page.Text()).find("2(1) Local / 1(0) Remote"), std::string::npos)
        << Narrow(g_forwarder.page.Text());
    ws::closesocket(client);
    EXPECT_TRUE(ServeUntil([] { return g_forwarder.localBridges == 0; }));
    // "Hide" turns the ready bubble into the full one; activating the window removes it.
    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDC_FORWARDER_HIDE, 0);
    EXPECT_EQ(g_forwarder.bubbleClass, &kFullBubbleClass);
    EXPECT_NE(Narrow(g_forwarder.page.Text()).find("value='Disconnect'"), std::string::npos);
    SendMessageW(g_forwarder.mainWindow, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(g_forwarder.bubbleClass, nullptr);

    // The same command stops a running session. It only begins the disconnect: the state is
    // kForwarderDisconnecting at once, and the connection disappears while messages are served.
    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_TOGGLE, 0);
    EXPECT_EQ(g_forwarder.state, kForwarderDisconnecting);
    ASSERT_TRUE(ServeUntil([] { return !g_forwarder.connection; }));
    EXPECT_EQ(g_forwarder.state, kForwarderIdle);
    // The window is destroyed here rather than left to TearDown because that is when the name is
    // written back. The value was found empty after the start, so "lab" can only come from this
    // exit.
    DestroyWindow(g_forwarder.mainWindow);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Narrow(LastToken()), "lab");
}

// Fetches one file through the dynamic forward with different SOCKS credentials. The file's text
// comes back only if the forward accepted the client.
TEST_F(ForwarderWindowTest, TheSocksPairOfTheTokenIsAskedOfEveryClient) {
    std::string error;
    const peers::Peer* http = peers::Shared("http_server.sh", {}, &error);
    ASSERT_NE(http, nullptr) << error;
    std::ofstream(fs::path(http->Value("dir")) / "pair.txt") << "through";
    IDvWideString stored;
    // The SOCKS password is stored in the token in the same encoded form as the login password,
    // while curl is given the clear text.
    stored.Reset(u"s3cret");
    ASSERT_TRUE(EncodeStoredPassword(stored));
    IDvByteString password;
    password.AssignWide(stored.Text(), stored.length, CP_ACP);
    ASSERT_NO_FATAL_FAILURE(
        WriteToken(u"socks", "<Local pf=\"0\" dynamic=\"1\"/>",
                   " SocksUserID=\"fwd\" SocksPassword=\"" + std::string(password.Text()) + "\""));
    ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    // The name is set directly after the start, so this test does not depend on the registry
    // value.
    g_forwarder.tokenName.Assign(u"socks", -1);
    device_.Script().AnswerDialog(IDYES);  // the server's key is new
    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_TOGGLE, 0);
    ASSERT_TRUE(ServeUntil([] {
        return Log().find("Ready!") != std::string::npos || !g_forwarder.connection;
    })) << Log();
    ASSERT_NE(g_forwarder.connection, nullptr) << Log();
    const std::string proxy =
        " --socks5 127.0.0.1:" + std::to_string(g_forwarder.connection->LocalList().first->port.load());
    const std::string url = " http://127.0.0.1:" + std::to_string(http->Port()) + "/pair.txt";
    // curl runs while the window serves the connection's events.
    auto curl = [&](const std::string& arguments) {
        // The command blocks until curl ends, and curl needs this thread to serve the forward, so
        // it runs on a second thread. status and out are plain variables: they are read only after
        // join, and the atomic flag alone is shared while both threads run.
        std::string out;
        int status = -1;
        std::atomic<bool> ended = false;
        std::thread run([&] {
            status = forwarding_peer::RunCommand("curl -s -f --max-time 30" + arguments, &out);
            ended = true;
        });
        // The result can be ignored because join waits in any case. curl's own limit of 30 seconds
        // lies below the 60 of ServeUntil, so the messages are served for as long as curl may
        // take.
        ServeUntil([&] { return ended.load(); });
        run.join();
        // A failure, which includes HTTP errors because of -f, gives a text such as "status 7"
        // that cannot equal the file's content.
        return status == 0 ? out : "status " + std::to_string(status);
    };
    EXPECT_EQ(curl(proxy + " --proxy-user fwd:s3cret" + url), "through");
    EXPECT_NE(curl(proxy + url), "through");
    EXPECT_NE(curl(proxy + " --proxy-user fwd:wrong" + url), "through");
    EXPECT_NE(curl(" --socks4a 127.0.0.1:" + proxy.substr(proxy.rfind(':') + 1) + url), "through");

    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_TOGGLE, 0);
    ASSERT_TRUE(ServeUntil([] { return !g_forwarder.connection; }));
}

// Session Info of a running session: the box's text and a picture of the screen while it shows.
TEST_F(ForwarderWindowTest, SessionInfoShowsTheReportOfEitherProtocol) {
    std::string error;
    const peers::Peer* fixture = peers::Shared("ssh1_server.sh", {"--password", "tester:secret"}, &error);
    ASSERT_NE(fixture, nullptr) << error;
    // A session needs a forward to stay up.
    const std::string dynamic = "<Local pf=\"0\" dynamic=\"1\"/>";
    ASSERT_NO_FATAL_FAILURE(WriteToken(u"two", dynamic));
    ASSERT_NO_FATAL_FAILURE(
        WriteTokenFor(u"one", "tester", "secret", fixture->Port(), " ProtocolPref=\"2\"", dynamic, ""));
    // One window serves both sessions in turn, so each pass of the loop has to end its session
    // before the next can start.
    ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    struct Case {
        const char16_t* token;
        const char* picture;
    };
    for (const Case& c : {Case{u"two", "session_info_ssh2"}, Case{u"one", "session_info_ssh1"}}) {
        SCOPED_TRACE(c.picture);
        g_forwarder.tokenName.Assign(c.token, -1);
        device_.Script().AnswerDialog(IDYES);  // the server's key is new
        SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_TOGGLE, 0);
        ASSERT_TRUE(ServeUntil([] {
            return g_forwarder.state == kForwarderForwarding || !g_forwarder.connection;
        })) << Log();
        ASSERT_EQ(g_forwarder.state, kForwarderForwarding) << Log();
        // The window back in front, as a user opening the menu has it.
        SendMessageW(g_forwarder.mainWindow, WM_ACTIVATE, WA_ACTIVE, 0);
        platform::testing::RunUntilIdle();
        std::string text, caption;
        font_test::Picture picture(0, 0, 0);
        // The callback runs while the box is on the screen, the only time its object and picture
        // can be had. The texts are copied out, and the captured locals outlive the callback
        // because SendMessageW below returns after the box has closed.
        device_.Script().AnswerDialog(IDOK, [&](HWND box) {
            platform::testing::RunUntilIdle();
            auto* self = reinterpret_cast<IDvMessageBox*>(GetWindowLongPtrW(box, DWL_USER));
            text = Narrow(self->text);
            caption = Narrow(self->caption);
            picture = font_test::ScreenPicture();
        });
        SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_SESSION_INFO, 0);
        // Nothing pending means the box really was opened and used up the queued answer.
        EXPECT_EQ(device_.Script().Pending(), 0u);
        EXPECT_EQ(caption, "127.0.0.1 | Session Info");
        // Read from the live connection, so it must come before the session is ended below.
        const std::string version = g_forwarder.connection->Options().serverVersion.Text();
        // The conversion to a string makes this a comparison of text; two plain pointers would be
        // compared by address.
        if (c.token == std::u16string(u"one")) {
            EXPECT_EQ(
                text,
                "> Protocol :\nSSH1 (SSH-1.5-TestFixture)\n> Cipher :\nblowfish\n> Compression Level :\n"
                "0 (disabled)\n");
            // The fixture's version line never changes: the picture is a reference.
            font_test::ExpectMatchesPicture(
                picture,
                std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/pictures/forwarder/session_info_ssh1.png",
                "PELICAN_WRITE_FORWARDER_PICTURES", c.picture);
        } else {
            // rfind with position 0 tests whether the text starts with this. The cipher's name is
            // left open, since it is agreed between the program and the installed sshd.
            EXPECT_EQ(text.rfind("> Protocol :\nSSH2 (" + version + ")\n> Cipher :\n", 0), 0u) << text;
            EXPECT_NE(text.find("\n> MAC :\n"), std::string::npos) << text;
            EXPECT_NE(text.find("\n> Compression :\nnone\n"), std::string::npos) << text;
            EXPECT_EQ(text.find("(local)"), std::string::npos) << text;
            // sshd's version line follows Debian's updates: the picture goes to the test's output.
            EXPECT_TRUE(font_test::WritePng(picture, ::testing::TempDir() + std::string(c.picture) + ".png"));
        }
        SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_TOGGLE, 0);
        ASSERT_TRUE(ServeUntil([] { return !g_forwarder.connection; }));
    }
}

// Three starts that must fail before any connection exists: no name, a name without a file, and a
// token whose user ID is refused by the user.
TEST_F(ForwarderWindowTest, MissingTokensAreReportedWithoutConnecting) {
    ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    g_forwarder.tokenName.Assign(nullptr, 0);
    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_TOGGLE, 0);
    // The whole log is compared, not searched: a start replaces what was there before. The next
    // comparison shows it again, as this message is gone by then.
    EXPECT_EQ(Log(), "No configuration file selected.\r\n");
    g_forwarder.tokenName.Assign(u"sub\\gone", -1);
    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_TOGGLE, 0);
    EXPECT_EQ(Log(), "File not found.\r\n(\\My Documents\\Pelicanterm\\ssh\\pf\\sub\\gone.pel)\r\n");
    EXPECT_EQ(g_forwarder.connection, nullptr);
    EXPECT_EQ(g_forwarder.state, kForwarderIdle);

    // A token without user ID asks for one; cancelling starts nothing.
    fs::create_directories(device_.Root() + "/My Documents/Pelicanterm/ssh/pf");
    std::ofstream(device_.Root() + "/My Documents/Pelicanterm/ssh/pf/anon.pel")
        << "<PelicantermSessionToken><Connection><TCPIP "
           "Address=\"ssh://127.0.0.1\"><SSH><Tubex/></SSH></TCPIP>"
           "</Connection></PelicantermSessionToken>";
    g_forwarder.tokenName.Assign(u"anon", -1);
    device_.Script().AnswerDialog(IDCANCEL);
    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_TOGGLE, 0);
    EXPECT_EQ(device_.Script().Pending(), 0u);
    // Cancelling ends in the general failure line after an empty line, and must not be reported as
    // a damaged token, which the next check rules out.
    EXPECT_NE(Log().find("\r\n\r\nStarting SSH port forwarding session failed."), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Invalid or corrupted"), std::string::npos);
    EXPECT_EQ(g_forwarder.connection, nullptr);
    EXPECT_EQ(g_forwarder.state, kForwarderIdle);
}

// Needs no window: SetTokenFromPath and SetDataHome work on g_forwarder alone. The tokens are
// written first because a path is accepted only if its token exists.
TEST_F(ForwarderWindowTest, HandedOverPathsGiveTheDataHomeAndTheTokenName) {
    ASSERT_NO_FATAL_FAILURE(WriteToken(u"sub\\lab", ""));
    ASSERT_NO_FATAL_FAILURE(WriteToken(u"Pelicanterm\\ssh\\pf\\twice", ""));
    std::ofstream(device_.Root() + "/My Documents/outside.pel") << "x";
    struct Case {
        const char16_t* path;
        bool taken;
        const char* home;
        const char* name;
    };
    // Quotes and the extension are optional: the first two paths both give "sub\lab". A missing
    // token still moves the home but empties the name; a file outside the token folder changes
    // neither. The last path contains the folder twice and is split at the last occurrence, so the
    // home is everything before it and the name is "twice".
    const Case cases[] = {
        {u"\"\\My Documents\\Pelicanterm\\ssh\\pf\\sub\\lab.pel\"", true, "\\My Documents", "sub\\lab"},
        {u"\\My Documents\\Pelicanterm\\ssh\\pf\\sub\\lab", true, "\\My Documents", "sub\\lab"},
        // A token that is not there is never connected, nor the one selected before it.
        {u"\\My Documents\\Pelicanterm\\ssh\\pf\\sub\\missing.pel", false, "\\My Documents", ""},
        {u"\\My Documents\\outside.pel", false, "\\Elsewhere", "a"},
        {u"\\My Documents\\Pelicanterm\\ssh\\pf\\Pelicanterm\\ssh\\pf\\twice.pel", true,
         "\\My Documents\\Pelicanterm\\ssh\\pf", "twice"},
    };
    for (const Case& c : cases) {
        // Both start values differ from what an accepted path gives, so a value left alone can be
        // told from one that was set.
        g_forwarder.dataHome.Assign(u"\\Elsewhere", -1);
        g_forwarder.tokenName.Assign(u"a", -1);
        EXPECT_EQ(SetTokenFromPath(c.path), c.taken) << Narrow(c.path);
        EXPECT_EQ(Narrow(g_forwarder.dataHome.Text()), c.home) << Narrow(c.path);
        EXPECT_EQ(Narrow(g_forwarder.tokenName.Text()), c.name) << Narrow(c.path);
    }
    // The product folder itself stands for its parent.
    g_forwarder.dataHome.Assign(u"\\My Documents", -1);
    g_forwarder.tokenName.Assign(u"a", -1);
    // The folder is reduced to "\My Documents", which is the home already in effect, so the
    // selected name survives. A change to a different home empties it, as the folder picker's test
    // shows.
    EXPECT_TRUE(SetDataHome(u"\\My Documents\\Pelicanterm"));
    EXPECT_EQ(Narrow(g_forwarder.dataHome.Text()), "\\My Documents");
    EXPECT_EQ(Narrow(g_forwarder.tokenName.Text()), "a");
}

// Chooses tokens through the popup menu in both ways it can be opened, and checks where the menu
// appears each time.
TEST_F(ForwarderWindowTest, TheTokenPickerListsTheTokensOfTheDataHome) {
    ASSERT_NO_FATAL_FAILURE(WriteToken(u"top", ""));
    ASSERT_NO_FATAL_FAILURE(WriteToken(u"sub\\deep", ""));
    ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    g_forwarder.dataHome.Assign(u"\\My Documents", -1);
    g_forwarder.tokenName.Assign(nullptr, 0);
    RECT bar{};
    GetWindowRect(g_forwarder.menuBar, &bar);

    // Return in the log opens the menu above the soft-key bar; a token in a sub-folder keeps it.
    device_.Script().DrivePopupMenu([&](HWND popup) {
        // Runs while the menu is open, the only time its position can be measured.
        RECT menu{};
        GetWindowRect(popup, &menu);
        EXPECT_EQ(menu.left, bar.left);
        EXPECT_EQ(menu.bottom, bar.top);
        // The menu lists "top" first and the folder "sub" second: two steps down reach the folder,
        // Right opens it and Return takes its first entry, "deep".
        for (int key : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}) platform::testing::PressKey(key);
    });
    // The key goes to the window with the focus, so the log pane must have it for the next step to
    // mean anything.
    ASSERT_EQ(GetFocus(), g_forwarder.log.edit);
    platform::testing::PressKey(VK_RETURN);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(device_.Script().Pending(), 0u);
    EXPECT_EQ(Narrow(g_forwarder.tokenName.Text()), "sub\\deep");

    // A tap opens it at the tapped point.
    POINT at{12, 60};
    device_.Script().DrivePopupMenu([&](HWND popup) {
        RECT menu{};
        GetWindowRect(popup, &menu);
        // The tap is given in the window's client coordinates and the menu's rectangle in screen
        // coordinates, so the point is converted before comparing.
        POINT screen = at;
        ClientToScreen(g_forwarder.mainWindow, &screen);
        EXPECT_EQ(menu.left, screen.x);
        EXPECT_EQ(menu.top, screen.y);
        for (int key : {VK_DOWN, VK_RETURN}) platform::testing::PressKey(key);
    });
    SendMessageW(g_forwarder.mainWindow, WM_LBUTTONDOWN, 0, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(device_.Script().Pending(), 0u);
    EXPECT_EQ(Narrow(g_forwarder.tokenName.Text()), "top");

    // Not while a session runs.
    g_forwarder.state = kForwarderForwarding;
    // The number of dialogs and menus asked for must stay the same after both the key and the tap.
    const size_t asked = device_.Script().Asked().size();
    SendMessageW(g_forwarder.mainWindow, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(g_forwarder.mainWindow, WM_LBUTTONDOWN, 0, MAKELPARAM(at.x, at.y));
    platform::testing::RunUntilIdle();
    EXPECT_EQ(device_.Script().Asked().size(), asked);
    g_forwarder.state = kForwarderIdle;
}

TEST_F(ForwarderWindowTest, TheDataHomePickerChangesTheHomeAndRefusesAMissingFolder) {
    fs::create_directories(device_.Root() + "/Storage/Pelicanterm");
    ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    g_forwarder.dataHome.Assign(u"\\My Documents", -1);
    g_forwarder.tokenName.Assign(u"a", -1);
    // The callback accepts the selection itself with the first soft key, so the new home takes
    // effect although the queued answer is Cancel.
    device_.Script().AnswerDialog(IDCANCEL, [](HWND dialog) {
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        auto* picker = reinterpret_cast<IDvFolderPickerDialog*>(GetWindowLongPtrW(dialog, DWL_USER));
        EXPECT_EQ(Narrow(picker->title.Text()), "Data Home Folder");
        // The tree's caret item is its selection; the picker must open on the home in effect.
        HTREEITEM selected =
            reinterpret_cast<HTREEITEM>(SendMessageW(picker->tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
        IDvWideString path;
        picker->tree.GetItemPath(path, nullptr, selected, true, false);
        EXPECT_EQ(Narrow(path.Text()), "\\My Documents");
        // The product folder itself stands for its parent.
        ASSERT_TRUE(picker->tree.SelectPath(u"\\Storage\\Pelicanterm", kFolderTreeFolder, true));
        platform::PressSoftKey(0);
        platform::testing::RunUntilIdle();
    });
    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_HOME, 0);
    EXPECT_EQ(device_.Script().Pending(), 0u);
    // The chosen "\Storage\Pelicanterm" is stored as "\Storage", and the name is emptied because
    // it belonged to the old home.
    EXPECT_EQ(Narrow(g_forwarder.dataHome.Text()), "\\Storage");
    EXPECT_EQ(Narrow(g_forwarder.tokenName.Text()), "");

    // Set again so that the check at the end can tell an emptied name from one that was empty
    // already.
    g_forwarder.tokenName.Assign(u"a", -1);
    std::string shown;
    UINT style = 0;
    device_.Script().AnswerDialog(IDOK, [&](HWND box) {
        auto* self = reinterpret_cast<IDvMessageBox*>(GetWindowLongPtrW(box, DWL_USER));
        shown = Narrow(self->text);
        style = self->style;
    });
    // Called directly with a folder that does not exist on the device. After the error box the
    // program falls back to the default home instead of keeping "\Storage".
    ChangeDataHome(u"\\Gone");
    EXPECT_EQ(shown, "Invalid home folder path.\n(\\Gone) ");
    EXPECT_EQ(style, MB_ICONERROR);
    IDvWideString home;
    GetDefaultHomeFolder(home);
    EXPECT_EQ(Narrow(g_forwarder.dataHome.Text()), Narrow(home.Text()));
    EXPECT_EQ(Narrow(g_forwarder.tokenName.Text()), "");
}

TEST_F(ForwarderWindowTest, TheWindowFillsTheWorkAreaAboveTheSoftKeyBar) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT below = work;
    below.top += 10;  // a bar at the top of the screen
    platform::SetWorkArea(below);
    // The result is kept and checked after the work area has been restored, so a failed start does
    // not leave the changed area behind.
    const bool created = InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL);
    platform::SetWorkArea(work);
    ASSERT_TRUE(created);
    RECT window{}, bar{};
    GetWindowRect(g_forwarder.mainWindow, &window);
    GetWindowRect(g_forwarder.menuBar, &bar);
    EXPECT_EQ(window.left, below.left);
    EXPECT_EQ(window.top, below.top);
    EXPECT_EQ(window.right, below.right);
    // Whichever comes first ends the window: with an area down to 320 and a bar starting at 294,
    // the bottom is 294.
    EXPECT_EQ(window.bottom, std::min(below.bottom, bar.top));

    // While active, a changed work area moves it along.
    ASSERT_EQ(GetForegroundWindow(), g_forwarder.mainWindow);
    RECT lower = work;
    lower.top += 20;
    platform::SetWorkArea(lower);
    // SendMessageW returns after the window has moved, so the area can be restored right away. No
    // further message follows, and the window keeps the place it took.
    SendMessageW(g_forwarder.mainWindow, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
    platform::SetWorkArea(work);
    GetWindowRect(g_forwarder.mainWindow, &window);
    EXPECT_EQ(window.top, lower.top);

    // The log text is inset from the pane's edges.
    RECT format{};
    SendMessageW(g_forwarder.log.edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    EXPECT_EQ(format.left, 3 * GetSystemMetrics(SM_CXBORDER));
    EXPECT_EQ(format.top, 2 * GetSystemMetrics(SM_CYBORDER));
}

// The other window is created first, which makes it the next one behind the program's window when
// that is minimised.
TEST_F(ForwarderWindowTest, MinimisingBringsTheNextWindowToTheFrontUnlessABubbleIsShown) {
    HWND other = CreateWindowExW(0, WC_STATIC, u"other", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                 platform::ProgramModule(), nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    platform::testing::RunUntilIdle();
    ASSERT_EQ(GetForegroundWindow(), g_forwarder.mainWindow);
    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDC_FORWARDER_MINIMIZE, 0);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(GetForegroundWindow(), other);

    ShowWindow(g_forwarder.mainWindow, SW_RESTORE);
    SetForegroundWindow(g_forwarder.mainWindow);
    platform::testing::RunUntilIdle();
    // The bubble is shown before minimising this time, and that alone must keep the other window
    // from being brought forward.
    ShowStatusNotification(false);
    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDC_FORWARDER_MINIMIZE, 0);
    platform::testing::RunUntilIdle();
    EXPECT_NE(GetForegroundWindow(), other);
    RemoveStatusNotification();
    // TearDown knows only the program's own window, so this one is destroyed here.
    DestroyWindow(other);
}

// In the background the window is out of sight; the bubble's "info/config" link brings it back
// with its log pane, and so does the next start of the program.
TEST_F(ForwarderWindowTest, TheWindowComesBackWithItsLogAfterItWentToTheBackground) {
    ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    platform::testing::RunUntilIdle();
    // Being back means three things at once: the window visible, its log pane visible, and the
    // window in front.
    const auto shown = [] {
        return IsWindowVisible(g_forwarder.mainWindow) && IsWindowVisible(g_forwarder.log.edit) &&
               GetForegroundWindow() == g_forwarder.mainWindow;
    };
    ASSERT_TRUE(shown());
    // Each pass sends the window to the background again, so both ways back start from the same
    // hidden state.
    for (const bool byLink : {true, false}) {
        SCOPED_TRACE(byLink ? "the bubble's link" : "a second start");
        SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDC_FORWARDER_MINIMIZE, 0);
        ShowStatusNotification(false);
        platform::testing::RunUntilIdle();
        EXPECT_FALSE(IsWindowVisible(g_forwarder.mainWindow));
        if (byLink) {
            const std::vector<platform::BubblePiece> pieces =
                platform::BubblePieces(kFullBubbleClass, kStatusBubbleId);
            // Taps the middle of the first link among the bubble's drawn pieces: a link from 10 to
            // 50 is hit at 30.
            const auto link = std::find_if(
                pieces.begin(), pieces.end(),
                [](const platform::BubblePiece& piece) { return piece.kind == platform::BubblePiece::Link; });
            ASSERT_NE(link, pieces.end());
            platform::testing::Tap((link->rect.left + link->rect.right) / 2,
                                   (link->rect.top + link->rect.bottom) / 2);
        } else {
            // False is the expected result of a second start: the window already there is brought
            // back and no other one is made.
            EXPECT_FALSE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
        }
        platform::testing::RunUntilIdle();
        EXPECT_TRUE(shown());
        EXPECT_EQ(g_forwarder.bubbleClass, nullptr);
        RECT pane{};
        // A pane can count as visible and still have no area, so its height is checked as well.
        GetClientRect(g_forwarder.log.edit, &pane);
        EXPECT_GT(pane.bottom, 0);
        EXPECT_NE(Log().find("Version"), std::string::npos);
    }
}

// The option is off unless the file exists, has the expected root element and sets the attribute
// to 1. LoadUseConnectionManager reads the file on each call, so rewriting it between the cases is
// enough.
TEST_F(ForwarderWindowTest, TheConnectionManagerOptionIsReadFromTheGlobalOptions) {
    g_forwarder.dataHome.Assign(u"\\My Documents", -1);
    const std::string folder = device_.Root() + "/My Documents/Pelicanterm/options";
    fs::create_directories(folder);
    const std::string file = folder + "/general.mobile.inx";
    // Makes sure the first check covers the missing file.
    fs::remove(file);
    EXPECT_FALSE(LoadUseConnectionManager());
    struct Case {
        const char* text;
        bool used;
    };
    const Case cases[] = {
        {"<PelicantermGlobalOptions><MiscOptions UseInternetConnManager=\"1\"/></PelicantermGlobalOptions>",
         true},
        {"<PelicantermGlobalOptions><MiscOptions UseInternetConnManager=\"0\"/></PelicantermGlobalOptions>",
         false},
        {"<PelicantermGlobalOptions><MiscOptions/></PelicantermGlobalOptions>", false},
        {"<Other><MiscOptions UseInternetConnManager=\"1\"/></Other>", false},
    };
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::trunc) << c.text;
        EXPECT_EQ(LoadUseConnectionManager(), c.used) << c.text;
    }
}

// The defaults file is written before the start because the start reads the proxy from it. The
// test looks at g_forwarder.proxy and makes no connection.
TEST_F(ForwarderWindowTest, TheProxyOfTheSessionDefaultsIsHandedToEachConnection) {
    fs::create_directories(device_.Root() + "/My Documents/Pelicanterm/options");
    std::ofstream(device_.Root() + "/My Documents/Pelicanterm/options/session.defaults.inx")
        << "<PelicantermSessionDefaults><Connection><TCPIP><ProxyServer Type=\"1\" Address=\"proxy.lan\" "
           "Port=\"3128\"/></TCPIP></Connection></PelicantermSessionDefaults>";
    ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    ASSERT_NE(g_forwarder.proxy, nullptr);
    EXPECT_STREQ(g_forwarder.proxy->host, "proxy.lan");
    EXPECT_EQ(g_forwarder.proxy->port, 3128);
}

// The bubble's icon shows whether a session forwards, at the system's small-icon size.
TEST(ForwarderBubbleIconTest, FollowsTheStateAndTheSmallIconSize) {
    struct Case {
        int dpi;
        int side;
        UINT forwarding, other;
    };
    // The icon's side does not simply grow with the resolution: 96 and 192 dpi give 16 and 32, but
    // 144 dpi gives 20, not 24. Each size has two icons, one for a forwarding session and one for
    // any other state.
    for (const Case& c : {Case{96, 16, 2032, 2037}, Case{144, 20, 2031, 2036}, Case{192, 32, 2030, 2035}}) {
        platform::testing::DeviceOptions options;
        options.dpi = c.dpi;
        platform::testing::TestDevice device([](const std::string& failure) { ADD_FAILURE() << failure; },
                                             options);
        ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
        for (const bool forwarding : {false, true}) {
            // Set before the bubble is shown, because the icon is chosen at that moment.
            g_forwarder.state = forwarding ? kForwarderForwarding : kForwarderIdle;
            ShowStatusNotification(false);
            // Handles can be compared here because LoadIconW returns the same shared handle for a
            // resource that is already loaded.
            EXPECT_EQ(
                g_forwarder.bubbleIcon,
                LoadIconW(platform::ProgramModule(), MAKEINTRESOURCEW(forwarding ? c.forwarding : c.other)))
                << c.dpi << " " << forwarding;
            platform::Image image;
            ASSERT_TRUE(platform::GetIconImage(g_forwarder.bubbleIcon, image));
            EXPECT_EQ(image.width, c.side) << c.dpi;
            EXPECT_EQ(image.height, c.side) << c.dpi;
            RemoveStatusNotification();
        }
        // The same clean-up as in the fixture's TearDown, done before the device of this pass goes
        // out of scope. The next pass then registers the class and makes its window afresh.
        g_forwarder.state = kForwarderIdle;
        DestroyWindow(g_forwarder.mainWindow);
        platform::testing::RunUntilIdle();
        UnregisterClassW(kForwarderWindowClass, platform::ProgramModule());
    }
}

// The window with its log after a start that found no token, and the full bubble over it; the
// references are tests/fixtures/pictures/forwarder/*.png (PELICAN_WRITE_FORWARDER_PICTURES=1
// writes them instead).
TEST_F(ForwarderWindowTest, ReferencePicturesOfTheWindowAndItsBubble) {
    ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    // No token of this name has been written, so the start below ends with the error in the log
    // and the picture does not depend on any server.
    g_forwarder.tokenName.Assign(u"lab", -1);
    // Has the whole window redrawn for the picture, not just the parts that changed.
    InvalidateRect(g_forwarder.mainWindow, nullptr, TRUE);
    SendMessageW(g_forwarder.mainWindow, WM_COMMAND, IDM_FORWARDER_TOGGLE, 0);
    platform::testing::RunUntilIdle();
    const std::string folder = std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/pictures/forwarder/";
    font_test::ExpectMatchesPicture(font_test::ScreenPicture(), folder + "window.png",
                                    "PELICAN_WRITE_FORWARDER_PICTURES", "window");
    ShowStatusNotification(false);
    platform::testing::RunUntilIdle();
    // Checked before the comparison, so a wrong kind of bubble is reported as such and not as a
    // difference between pictures.
    ASSERT_EQ(g_forwarder.bubbleClass, &kFullBubbleClass);
    font_test::ExpectMatchesPicture(font_test::ScreenPicture(), folder + "bubble.png",
                                    "PELICAN_WRITE_FORWARDER_PICTURES", "bubble");
    RemoveStatusNotification();
}

}  // namespace
