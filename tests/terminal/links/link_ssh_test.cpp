// The SSH link against scripted servers on loopback: the status lines and link events of the
// connect path and of the version exchange, the engine events it translates, Send once the
// session is gone, and ending the link while the connect thread is blocked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/link_events.h"
#include "platform/clock.h"
#include "ssh/ssh1/ssh1_packet.h"
#include "ssh/ssh_client.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tcp.h"
#include "terminal/links/link_ssh.h"
#include "tests/platform/net_test_support.h"
#include "tests/terminal/links/tcp_link_sink.h"

namespace {

using link_test::RecordingSink;

const std::string kClosed = std::to_string(LINKEVT_STATE) + "/" + std::to_string(LINKSTATE_CLOSED) + "p";

// Answers every sent event with a fixed value, as a terminal window answers a message box.
class AnsweringSink : public RecordingSink {
  public:
    int OnLinkEvent(int code, LPARAM detail, bool post) override {
        RecordingSink::OnLinkEvent(code, detail, post);
        return post ? 0 : answer;
    }
    int answer = 0;
};

IDvLinkOptions_SSH* SshOptions(const char* host, int port, int32_t protocol = kSshPreferSsh2Only) {
    auto* options = new IDvLinkOptions_SSH;
    options->host.Assign(host, -1);
    options->port = port;
    options->protocol = protocol;
    return options;
}

// A server that accepts one connection, sends its line and keeps the connection until the
// client hangs up.
class LineServer {
  public:
    explicit LineServer(std::string line) : line_(std::move(line)) {
        thread_ = std::thread([this] {
            const ws::SOCKET s = ws::accept(listener_, nullptr, nullptr);
            if (s == ws::INVALID_SOCKET) return;
            ws::send(s, line_.data(), int(line_.size()), 0);
            char buffer[256];
            while (ws::recv(s, buffer, int(sizeof buffer), 0) > 0) {
            }
            ws::closesocket(s);
        });
    }
    ~LineServer() {
        ws::shutdown(listener_, ws::SD_BOTH);
        ws::closesocket(listener_);
        thread_.join();
    }
    int Port() const { return port_; }

  private:
    std::string line_;
    ws::SOCKET listener_ = net_test::Listener();
    int port_ = net_test::PortOf(listener_);
    std::thread thread_;
};

class SshLinkTest : public net_test::SocketTest {};

// An SSH-1 identification line followed by a cleartext MSG_DISCONNECT "bye".
std::string Ssh1LineAndDisconnect() {
    const uint8_t payload[] = {1, 0, 0, 0, 3, 'b', 'y', 'e'};
    std::string body(4, '\0');  // padding: 8 - (8 + 4) % 8
    body.append(reinterpret_cast<const char*>(payload), sizeof payload);
    const uint32_t crc = Ssh1Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    for (int shift = 24; shift >= 0; shift -= 8) body.push_back(char(crc >> shift));
    return std::string("SSH-1.5-old\n") + std::string("\0\0\0\x0c", 4) + body;
}
const std::string kSsh1ServerThatLeaves = Ssh1LineAndDisconnect();

TEST_F(SshLinkTest, OptionsOfAnotherClassAreRefused) {
    IDvLink_SSH link;
    RecordingSink sink;
    link.sink = &sink;
    EXPECT_FALSE(link.Open(new IDvLinkOptions_TELNET));  // deleted by the link
    EXPECT_EQ(link.GetOptions(), nullptr);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.IsConnected());
    const BYTE key = 'a';
    EXPECT_EQ(link.Send(&key, 1), -1);
    IDvWideString description;
    description.Assign(u"x", -1);
    link.GetDescription(&description);
    EXPECT_EQ(description.length, 0);
    EXPECT_TRUE(sink.Events().empty());
}

// What the link prints for each server line and protocol preference, between "Connected to"
// and the closing lines.
TEST_F(SshLinkTest, VersionExchangeOutcomesInOrder) {
    struct Case {
        std::string serverLine;
        int32_t preference;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"SSH-1.5-old\r\n",
         kSshPreferSsh2Only,
         {"[ ERROR   ] Server does not seem to support SSH2 protocol. (Server Response: SSH-1.5-old)"}},
        {"SSH-2.0-new\r\n",
         kSshPreferSsh1Only,
         {"[ ERROR   ] Server does not seem to support SSH1 protocol. (Server Response: SSH-2.0-new)"}},
        // A protocol 1 server that disconnects before its key: the reason, then the denial.
        {kSsh1ServerThatLeaves,
         kSshPreferSsh2ThenSsh1,
         {"Requesting SSH1 session...", "bye", "SSH1 session denied.", ""}},
        // Nothing may come before the identification line; no minor version: no message.
        {"220 mail server ready\r\nSSH-2.0-x\r\n", kSshPreferSsh2Only, {}},
        {"SSH-2\r\n", kSshPreferSsh2Only, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverLine);
        LineServer server(c.serverLine);
        RecordingSink sink;
        {
            IDvLink_SSH link;
            link.sink = &sink;
            ASSERT_TRUE(link.Open(SshOptions("127.0.0.1", server.Port(), c.preference)));
            ASSERT_TRUE(sink.WaitForEvent(kClosed));
            IDvWideString description;
            link.GetDescription(&description);
            const std::string expected = "127.0.0.1:" + std::to_string(server.Port());
            EXPECT_EQ(std::u16string(description.Text()), std::u16string(expected.begin(), expected.end()));
            const BYTE key = 'a';
            EXPECT_EQ(link.Send(&key, 1), -1);
            EXPECT_FALSE(link.IsOpen());
        }
        std::vector<std::string> expected = {
            "Trying 127.0.0.1 (PORT: " + std::to_string(server.Port()) + ")...", "Connected to 127.0.0.1."};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.insert(expected.end(), {"", "Session closed."});
        EXPECT_EQ(sink.Lines(), expected);
        // The closing pair ends the events: CLOSING is sent, CLOSED posted.
        const std::vector<std::string> events = sink.Events();
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events[0], "150/10");
        EXPECT_EQ(events[1], "150/11");
        EXPECT_EQ(events[events.size() - 2], "100/11");
        EXPECT_EQ(events.back(), kClosed);
    }
}

// Engine events that reach the link once the connection has ended, as they would from a
// session: the translated ones, the answers that travel back, and silence after Close.
TEST_F(SshLinkTest, EngineEventsBecomeLinkEventsUntilClosed) {
    AnsweringSink sink;
    IDvLink_SSH link;
    link.sink = &sink;
    ASSERT_TRUE(link.Open(SshOptions("0.0.0.0", 22)));
    ASSERT_TRUE(sink.WaitForEvent(kClosed));
    EXPECT_EQ(sink.Lines(),
              (std::vector<std::string>{"Cannot find IP address for 0.0.0.0.", "", "Session closed."}));
    const intptr_t self = reinterpret_cast<intptr_t>(&link);
    const size_t before = sink.Lines().size();

    // The terminal was granted: the window sees the link connected, and nothing is printed.
    IDvLink_SSH::OnSessionEvent(LINKEVT_SSH_READY, 2, self);
    EXPECT_EQ(sink.Events().back(), "100/10");
    EXPECT_EQ(sink.Lines().size(), before);
    IDvLink_SSH::OnSessionEvent(LINKEVT_SSH_STARTED, 2, self);
    EXPECT_EQ(sink.Events().back(), "252/2");
    const std::vector<std::string> lines = sink.Lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + long(before), lines.end()),
              (std::vector<std::string>{"SSH2 session started.", ""}));

    // The window's answer goes back to the engine.
    sink.answer = 6;
    IDvSshConfirmPrompt question;
    EXPECT_EQ(IDvLink_SSH::OnSessionEvent(LINKEVT_MESSAGE_BOX, intptr_t(&question), self), 6);

    // Closed with reason 1: nothing more is reported, and questions count as refused.
    link.Close(1);
    const size_t events = sink.Events().size();
    IDvSshTextPrompt prompt;
    EXPECT_EQ(IDvLink_SSH::OnSessionEvent(LINKEVT_PROMPT, intptr_t(&prompt), self), 0);
    EXPECT_EQ(prompt.cancelled, 1);
    question.result = 0;
    EXPECT_EQ(IDvLink_SSH::OnSessionEvent(LINKEVT_MESSAGE_BOX, intptr_t(&question), self), 0);
    EXPECT_EQ(question.result, 7);  // IDNO
    IDvLink_SSH::OnSessionEvent(LINKEVT_STATE, LINKSTATE_CLOSED, self);
    EXPECT_EQ(sink.Events().size(), events);
}

// Ending the link while the connect thread waits in a connect that is never answered: the
// socket is shut down under it, so it ends at once instead of after Stop's forced close.
TEST_F(SshLinkTest, EndingWhileTheConnectIsUnanswered) {
    enum class Ending { Close0, Close1, Delete };
    for (Ending ending : {Ending::Close0, Ending::Close1, Ending::Delete}) {
        SCOPED_TRACE(int(ending));
        net_test::UnansweredListener unanswered;
        RecordingSink sink;
        auto link = std::make_unique<IDvLink_SSH>();
        link->sink = &sink;
        ASSERT_TRUE(link->Open(SshOptions("127.0.0.1", unanswered.port)));
        ASSERT_TRUE(sink.WaitForEvent("150/10"));
        const auto start = std::chrono::steady_clock::now();
        if (ending == Ending::Close0) {
            // As the terminal window does: close, then delete the link on the posted end.
            link->Close(0);
            EXPECT_TRUE(sink.WaitForEvent(kClosed));
            EXPECT_FALSE(link->IsOpen());
        } else if (ending == Ending::Close1) {
            link->Close(1);
        }
        link.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kStopWaitMilliseconds));
        const std::vector<std::string> events = sink.Events();
        if (ending == Ending::Close0) {
            // A plain close still reports the end.
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back(), kClosed);
        } else {
            EXPECT_EQ(events, std::vector<std::string>{"150/10"});
        }
    }
}

// A connect thread that nothing can interrupt (here: held in its name-lookup event, as in a
// slow lookup) outlasts both of Stop's bounded waits; the link is freed only after it ended.
class BlockingSink : public RecordingSink {
  public:
    int OnLinkEvent(int code, LPARAM detail, bool post) override {
        RecordingSink::OnLinkEvent(code, detail, post);
        if (code == LINKEVT_RESOLVE && detail == LINKRESOLVE_RESOLVING) {
            std::unique_lock guard(lock_);
            arrived_ = true;
            changed_.notify_all();
            changed_.wait(guard, [&] { return released_; });
        }
        return 0;
    }
    void WaitArrived() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return arrived_; });
    }
    void Release() {
        std::lock_guard guard(lock_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool released_ = false;
};

TEST_F(SshLinkTest, DeletionWaitsForAThreadBlockedPastBothWaits) {
    platform::UseManualClock(0, 0);
    BlockingSink sink;
    auto link = std::make_unique<IDvLink_SSH>();
    link->sink = &sink;
    // Not a valid host name: the lookup after the event fails without asking any resolver.
    ASSERT_TRUE(link->Open(SshOptions("no such host!", 22)));
    sink.WaitArrived();

    std::atomic<pid_t> deleterId = 0;
    std::atomic<bool> deleted = false;
    std::thread deleter([&] {
        deleterId = net_test::ThreadId();
        link.reset();
        deleted = true;
    });
    while (deleterId.load() == 0) std::this_thread::yield();
    // Far past 1900 + 1900 ms, in steps that each let the waiting thread look at the clock.
    for (int step = 0; step < 100 && !deleted.load(); ++step) {
        net_test::WaitUntilSleeping(deleterId.load());
        platform::AdvanceManualClock(100);
    }
    EXPECT_FALSE(deleted.load());
    sink.Release();
    deleter.join();
    EXPECT_TRUE(deleted.load());
    platform::UseRealClock();
    EXPECT_EQ(sink.Events(), std::vector<std::string>{"200/20"});
}

}  // namespace
