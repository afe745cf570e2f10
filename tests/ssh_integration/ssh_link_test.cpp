// The SSH link against Debian's OpenSSH server (tests/peers/sshd.sh): a whole terminal session
// with its status lines and events in order, typed input and window sizes; the same session
// through tinyproxy (HTTP CONNECT) and dante (SOCKS 4, 4a, 5, 5 with user name and password);
// and deleting the link, as the program does at exit, while a question is open and during a
// bulk transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/link_events.h"
#include "net/proxy_settings.h"
#include "platform/files.h"
#include "platform/testing/device.h"
#include "platform/user.h"
#include "ssh/options/ssh_options.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_ssh.h"
#include "tests/platform/net_test_support.h"
#include "tests/ssh_integration/transport_peer.h"
#include "tests/terminal/links/tcp_link_sink.h"

namespace {

constexpr int32_t kIdYes = 6;
const std::string kConnected = "100/10";
const std::string kClosing = "100/11";
const std::string kClosed = "100/12p";
const std::string kStarted = "252/2";
// Enough of the endless output to be sure the transfer is in full flow and the server has
// re-keyed (its RekeyLimit is 64 KB) several times.
constexpr size_t kBulkBytes = 1 << 20;

// The terminal window's part: accepts the host key, gives the password when asked, reports
// the terminal size. The event `held` is instead sent to `window` (a window of the test thread,
// which handles it only while it waits for the link's thread).
class SessionSink : public link_test::RecordingSink {
  public:
    int OnLinkEvent(int code, LPARAM detail, bool post) override {
        // Set before the recording wakes the waiting test, which then sees it.
        const bool hold = code == held && window != nullptr;
        if (hold) heldArrived = true;
        RecordingSink::OnLinkEvent(code, detail, post);
        if (hold) return int(SendMessageW(window, WM_APP, WPARAM(code), detail));
        if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(detail)->result = kIdYes;
        if (code == LINKEVT_PROMPT)
            reinterpret_cast<IDvSshTextPrompt*>(detail)->answer.Assign(password.c_str(), -1);
        if (code == LINKEVT_GET_TERMINAL_SIZE) {
            auto* size = reinterpret_cast<IDvSshTerminalSize*>(detail);
            size->columns = 80;
            size->rows = 24;
        }
        return 0;
    }

    std::string password;
    int held = 0;
    HWND window = nullptr;
    std::atomic<bool> heldArrived = false;
};

// Whether `wanted` occur in `all` in this order (others may come between).
bool InOrder(const std::vector<std::string>& all, const std::vector<std::string>& wanted) {
    auto at = all.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, all.end(), w);
        if (at == all.end()) return false;
        ++at;
    }
    return true;
}

class SshLinkPeerTest : public transport_peer::SshdTest {
  protected:
    // A link to the server that logs in as the test account; without a password in the options
    // the password is asked for (and given by the sink).
    // The server is the shared sshd unless given; a display asks for X11 forwarding.
    std::unique_ptr<IDvLink_SSH> Open(SessionSink& sink, const IDvProxySettings* proxy = nullptr,
                                      bool passwordInOptions = true, uint8_t features = 0,
                                      const peers::Peer* server = nullptr, const char* display = nullptr) {
        auto link = std::make_unique<IDvLink_SSH>();
        link->sink = &sink;
        link->Client().SetDataFolder(u"\\ssh");
        sink.password = account_.password;
        auto* options = new IDvLinkOptions_SSH;
        options->host.Assign("127.0.0.1", -1);
        options->port = (server ? server : sshd_)->Port();
        options->userName.Assign(account_.user.c_str(), -1);
        options->SetString(kSshKeyX11Display, display);
        if (passwordInOptions) options->password.Assign(account_.password.c_str(), -1);
        options->proxy = const_cast<IDvProxySettings*>(proxy);
        options->features = features;
        EXPECT_TRUE(link->Open(options));
        return link;
    }

    static void Type(IDvLink_SSH& link, const std::string& text) {
        EXPECT_EQ(link.Send(reinterpret_cast<const BYTE*>(text.data()), int(text.size())), int(text.size()));
    }

    // Logs in, runs a command in the shell and leaves it; the status lines.
    std::vector<std::string> ShortSession(const IDvProxySettings* proxy) {
        SessionSink sink;
        std::unique_ptr<IDvLink_SSH> link = Open(sink, proxy);
        EXPECT_EQ(sink.WaitForFirstOf({kConnected, kClosed}), kConnected);
        Type(*link, "echo mark-$((6*7))\n");
        EXPECT_TRUE(sink.WaitForText("mark-42"));
        Type(*link, "exit\n");
        EXPECT_TRUE(sink.WaitForEvent(kClosed));
        return sink.Lines();
    }
};

TEST_F(SshLinkPeerTest, WholeTerminalSession) {
    SessionSink sink;
    std::unique_ptr<IDvLink_SSH> link = Open(sink, nullptr, true, kSshFeatureAgent);
    // Before the terminal is granted a size is not sent: the pseudo-terminal gets the window's
    // answer to the size question (80 x 24).
    link->SetWindowSize(120, 50, 960, 750);
    ASSERT_EQ(sink.WaitForFirstOf({kConnected, kClosed}), kConnected);
    EXPECT_TRUE(link->IsConnected());
    EXPECT_TRUE(link->IsOpen());
    Type(*link, "stty size; echo mark-$((6*6))\n");
    ASSERT_TRUE(sink.WaitForText("mark-36"));
    EXPECT_NE(sink.Received().find("24 80"), std::string::npos);

    link->SetWindowSize(100, 40, 800, 600);
    Type(*link, "stty size; echo mark-$((6*7))\n");
    ASSERT_TRUE(sink.WaitForText("mark-42"));
    EXPECT_NE(sink.Received().find("40 100"), std::string::npos);
    // Nothing typed is lost on the way: a long line comes back whole.
    const std::string word(3000, 'q');
    Type(*link, "echo " + word + " | wc -c\n");
    EXPECT_TRUE(sink.WaitForText("3001"));

    IDvByteString info;
    link->Client().FormatSessionInfo(info);
    const std::string report(info.Text(), size_t(info.length));
    EXPECT_EQ(report.rfind("> Protocol :\nSSH2 (SSH-2.0-OpenSSH_", 0), 0u) << report;
    const std::string agentLine = "\n\n[*] Auth. agent forwarding enabled.";
    EXPECT_EQ(report.substr(report.size() - std::min(report.size(), agentLine.size())), agentLine);

    Type(*link, "exit\n");
    ASSERT_TRUE(sink.WaitForEvent(kClosed));
    EXPECT_FALSE(link->IsOpen());
    const BYTE key = 'x';
    EXPECT_EQ(link->Send(&key, 1), -1);

    const std::string port = std::to_string(sshd_->Port());
    EXPECT_TRUE(InOrder(sink.Lines(), {"Trying 127.0.0.1 (PORT: " + port + ")...", "Connected to 127.0.0.1.",
                                       "Requesting SSH2 session...", "Auth. agent forwarding enabled.",
                                       "SSH2 session started.", "", "Session closed."}));
    const std::vector<std::string> events = sink.Events();
    EXPECT_TRUE(InOrder(events, {"150/10", "150/11", "251/2", kConnected, "252/2", kClosing, kClosed}));
    EXPECT_EQ(events.back(), kClosed);
    EXPECT_EQ(std::count(events.begin(), events.end(), kClosed), 1);
}

// With X11 forwarding granted as well, the report names both forwardings after a blank line.
TEST_F(SshLinkPeerTest, AFailedConnectSaysWhy) {
    ws::WSADATA data;
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    const int closedPort = net_test::ClosedPort();
    ws::WSACleanup();
    SessionSink sink;
    auto link = std::make_unique<IDvLink_SSH>();
    link->sink = &sink;
    auto* options = new IDvLinkOptions_SSH;
    options->host.Assign("127.0.0.1", -1);
    options->port = closedPort;
    ASSERT_TRUE(link->Open(options));
    ASSERT_TRUE(sink.WaitForEvent(kClosed));
    EXPECT_TRUE(InOrder(sink.Lines(), {"Connection refused.", "Connection failed!"}));
}

TEST_F(SshLinkPeerTest, TheReportNamesTheGrantedForwardings) {
    std::string error;
    const peers::Peer* server =
        peers::Shared("sshd.sh", {"X11Forwarding=yes", "X11UseLocalhost=yes"}, &error);
    ASSERT_NE(server, nullptr) << error;
    SessionSink sink;
    // The request names a display; nothing connects to it here.
    std::unique_ptr<IDvLink_SSH> link = Open(sink, nullptr, true, kSshFeatureAgent, server, "127.0.0.1:0");
    ASSERT_EQ(sink.WaitForFirstOf({kConnected, kClosed}), kConnected);
    IDvByteString info;
    link->Client().FormatSessionInfo(info);
    const std::string report(info.Text(), size_t(info.length));
    const std::string lines = "\n\n[*] X11 forwarding enabled.\n[*] Auth. agent forwarding enabled.";
    ASSERT_GE(report.size(), lines.size()) << report;
    EXPECT_EQ(report.substr(report.size() - lines.size()), lines);
    Type(*link, "exit\n");
    EXPECT_TRUE(sink.WaitForEvent(kClosed));
}

// The program's disconnect: the running session is asked to close. With reason 0 the end is
// still reported; with reason 1 nothing more is.
TEST_F(SshLinkPeerTest, CloseEndsARunningSession) {
    for (int reason : {0, 1}) {
        SCOPED_TRACE(reason);
        SessionSink sink;
        std::unique_ptr<IDvLink_SSH> link = Open(sink);
        // The last event of the connection: the terminal granted comes just before it.
        ASSERT_EQ(sink.WaitForFirstOf({kStarted, kClosed}), kStarted);
        if (reason == 1) {
            // Output in full flow: data deliveries are under way on the connect thread when
            // Close runs.
            Type(*link, "yes 0123456789abcdef0123456789abcdef\n");
            ASSERT_TRUE(sink.WaitForReceived(kBulkBytes / 4));
        }
        link->Close(reason);
        const size_t events = sink.Events().size();
        const size_t received = sink.Received().size();
        if (reason == 0) {
            ASSERT_TRUE(sink.WaitForEvent(kClosed));
            const std::vector<std::string> lines = sink.Lines();
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines.back(), "Session closed.");
            EXPECT_EQ(sink.Events().back(), kClosed);
        }
        link.reset();
        EXPECT_FALSE(sink.Events().empty());
        if (reason == 1) {
            EXPECT_EQ(sink.Events().size(), events);
            EXPECT_EQ(sink.Received().size(), received);
        }
    }
}

TEST_F(SshLinkPeerTest, ThroughEachProxyKind) {
    std::string error;
    const peers::Peer* http = peers::Shared("tinyproxy.sh", {}, &error);
    ASSERT_NE(http, nullptr) << error;
    const peers::Peer* socks = peers::Shared("dante.sh", {"none"}, &error);
    ASSERT_NE(socks, nullptr) << error;
    const peers::Peer* socksAuth = peers::Shared("dante.sh", {"username"}, &error);
    ASSERT_NE(socksAuth, nullptr) << error;
    struct Case {
        int type;
        const peers::Peer* proxy;
        bool withUser;
    };
    const Case cases[] = {{PROXY_HTTP, http, false},
                          {PROXY_SOCKS4, socks, false},
                          {PROXY_SOCKS4A, socks, false},
                          {PROXY_SOCKS5, socks, false},
                          {PROXY_SOCKS5_AUTH, socksAuth, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        IDvProxySettings settings;
        settings.Set(c.type, "127.0.0.1", c.proxy->Port(), nullptr,
                     c.withUser ? account_.user.c_str() : nullptr,
                     c.withUser ? account_.password.c_str() : nullptr);
        const std::vector<std::string> lines = ShortSession(&settings);
        EXPECT_TRUE(InOrder(lines, {"Trying 127.0.0.1 (PORT: " + std::to_string(sshd_->Port()) + ")...",
                                    "SSH2 session started.", "Session closed."}));
    }
}

// Deleting the link while its connect thread waits for the window's answer to a question: the
// deletion handles the sent question while it waits, the thread then finds the session closed,
// and the link goes only after the thread has ended.
LRESULT QuestionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) return 0;  // left unanswered, as a box closed by the exit
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(SshLinkPeerTest, DeletedWhileAQuestionIsOpenOrDataFlows) {
    platform::testing::TestDevice device([](const std::string& failure) { ADD_FAILURE() << failure; });
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = QuestionWindowProc;
    windowClass.lpszClassName = u"SshLinkQuestion";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window =
        CreateWindowExW(0, u"SshLinkQuestion", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    // The host key's question (an empty known-hosts file), then the password prompt.
    for (int held : {LINKEVT_MESSAGE_BOX, LINKEVT_PROMPT}) {
        SCOPED_TRACE(held);
        SessionSink sink;
        sink.held = held;
        sink.window = window;
        std::unique_ptr<IDvLink_SSH> link = Open(sink, nullptr, false);
        ASSERT_TRUE(sink.WaitUntil([&] { return sink.heldArrived.load(); }));
        link.reset();
        const std::vector<std::string> events = sink.Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), kConnected), 0);
    }

    // Endless output: the link is deleted in the middle of it.
    SessionSink sink;
    std::unique_ptr<IDvLink_SSH> link = Open(sink);
    ASSERT_EQ(sink.WaitForFirstOf({kConnected, kClosed}), kConnected);
    Type(*link, "yes 0123456789abcdef0123456789abcdef\n");
    ASSERT_TRUE(sink.WaitForReceived(kBulkBytes));
    link.reset();
    const size_t received = sink.Received().size();
    EXPECT_GE(received, kBulkBytes);
    // Nothing reaches the sink after the link is gone.
    EXPECT_EQ(sink.Received().size(), received);
    const std::vector<std::string> events = sink.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), kClosed), 0);
    DestroyWindow(window);
}

TEST_F(SshLinkPeerTest, TheOpeningThreadNeverWaitsForWindowWhileAWorkerDoes) {
    SessionSink sink;
    std::unique_ptr<IDvLink_SSH> link = Open(sink);
    ASSERT_EQ(sink.WaitForFirstOf({kConnected, kClosed}), kConnected);
    // Several times the server's window and the channel's send queue.
    constexpr size_t kPasteBytes = 8 * 1024 * 1024;
    std::string paste(kPasteBytes, '\0');
    for (size_t i = 0; i < paste.size(); ++i) paste[i] = char('a' + i * 7 % 26);
    Type(*link,
         "stty raw -echo; echo go''-on; head -c " + std::to_string(kPasteBytes) + " | sha1sum; stty sane\n");
    ASSERT_TRUE(sink.WaitForText("go-on"));
    // The thread that opened the link (the UI's) gets what the window and queue take at once;
    // a transfer's worker sends the rest, waiting for the server.
    const int taken = link->Send(reinterpret_cast<const BYTE*>(paste.data()), int(paste.size()));
    ASSERT_GE(taken, 0);
    int rest = -1;
    std::thread worker([&] {
        rest = link->Send(reinterpret_cast<const BYTE*>(paste.data()) + taken, int(paste.size()) - taken);
    });
    worker.join();
    EXPECT_EQ(rest, int(paste.size()) - taken);
    EXPECT_TRUE(sink.WaitForText(transport_peer::Sha1Hex(paste)));
}

}  // namespace
