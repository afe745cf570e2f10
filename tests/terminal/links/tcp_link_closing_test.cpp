// Ending a Telnet or TCP direct link while its thread is blocked: waiting for data from a host
// that sends nothing, in a connect that is never answered, and half-way through a SOCKS 5
// handshake with a proxy that went silent. Close, Stop and delete each wake the thread at once
// (the closed socket ends the blocked call), and nothing is freed under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/link_events.h"
#include "net/proxy_settings.h"
#include "terminal/links/link_options_tcp.h"
#include "terminal/links/link_tcpdirect.h"
#include "terminal/links/link_telnet.h"
#include "tests/net/proxy_fixture.h"
#include "tests/platform/net_test_support.h"
#include "tests/terminal/links/tcp_link_sink.h"

namespace {

using link_test::RecordingSink;

enum class Kind { Telnet, TcpDirect };
enum class Ending { Close, Stop, Delete };

constexpr Kind kKinds[] = {Kind::Telnet, Kind::TcpDirect};
constexpr Ending kEndings[] = {Ending::Close, Ending::Stop, Ending::Delete};

const char* NameOf(Kind kind) {
    return kind == Kind::Telnet ? "telnet" : "tcp direct";
}
const char* NameOf(Ending ending) {
    return ending == Ending::Close ? "close" : ending == Ending::Stop ? "stop" : "delete";
}

std::string Event(int code, LPARAM detail, bool posted = false) {
    return std::to_string(code) + "/" + std::to_string(detail) + (posted ? "p" : "");
}
const std::string kConnected = Event(LINKEVT_STATE, LINKSTATE_CONNECTED);
const std::string kTrying = Event(LINKEVT_CONNECT, LINKCONNECT_TRYING);
const std::string kClosed = Event(LINKEVT_STATE, LINKSTATE_CLOSED, true);

// True once the condition holds, checked until the tests' hang guard runs out.
bool Eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + link_test::kWaitLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

// True once the thread `tid` of this process has exited (its task entry is gone).
bool ThreadEnded(pid_t tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    return Eventually([&] { return !std::filesystem::exists(task); });
}

// Also remembers the link's thread: the one that reports the events.
class ThreadRecordingSink : public RecordingSink {
  public:
    int OnLinkEvent(int code, LPARAM detail, bool post) override {
        pid_t none = 0;
        linkThread.compare_exchange_strong(none, net_test::ThreadId());
        return RecordingSink::OnLinkEvent(code, detail, post);
    }
    std::atomic<pid_t> linkThread{0};
};

// A SOCKS 5 proxy that accepts the method request without authentication (RFC 1928 §3) and then
// never answers the connect request.
struct SilentSocks5Proxy {
    SilentSocks5Proxy() { settings.Set(PROXY_SOCKS5, "127.0.0.1", proxy.Port(), nullptr, nullptr, nullptr); }

    // What a link sends to reach host:port: the method request, then the connect request for a
    // name (RFC 1928 §4).
    static std::string Handshake(const std::string& host, int port) {
        const std::string methods{5, 1, 0};
        const std::string request{5, 1, 0, 3, char(host.size())};
        return methods + request + host + char(port >> 8) + char(port & 0xFF);
    }

    proxy_test::ScriptedProxy proxy{
        {{3, std::string{5, 0}}}, proxy_test::Pace::Whole, proxy_test::Ending::Hold, 0};
    IDvProxySettings settings;
};

std::unique_ptr<IDvLink_TCP> OpenLink(Kind kind, RecordingSink& sink, const char* host, int port,
                                      const IDvProxySettings* proxy = nullptr) {
    std::unique_ptr<IDvLink_TCP> link;
    IDvLinkOptions* options = nullptr;
    IDvLinkOptions::OPT_BASE::TCPIP* tcpip = nullptr;
    if (kind == Kind::Telnet) {
        auto* telnet = new IDvLinkOptions_TELNET;
        telnet->port = port;
        options = telnet;
        tcpip = telnet;
        link = std::make_unique<IDvLink_TELNET>();
    } else {
        auto* direct = new IDvLinkOptions_TCPDIRECT;
        direct->port = port;
        options = direct;
        tcpip = direct;
        link = std::make_unique<IDvLink_TCPDIRECT>();
    }
    tcpip->hostName.Assign(host, -1);
    tcpip->proxySettings = proxy;
    link->sink = &sink;
    EXPECT_TRUE(link->Open(options));
    return link;
}

// Ends the link whose thread is blocked, the given way. After a Close the session ends with the
// lines given; after Stop or delete (reason 1) nothing more is reported. Either way the thread
// has ended by the time the link is gone (the sanitizer builds check that nothing was freed
// under it).
void EndBlockedLink(std::unique_ptr<IDvLink_TCP>& link, ThreadRecordingSink& sink, Ending ending,
                    const std::vector<std::string>& closedLines) {
    const pid_t thread = sink.linkThread;
    ASSERT_NE(thread, 0);
    ASSERT_TRUE(net_test::WaitUntilSleeping(thread));
    const std::vector<std::string> before = sink.Events();
    for (const std::string& end : {Event(LINKEVT_CONNECT, LINKCONNECT_FAILED), kClosed}) {
        ASSERT_EQ(std::count(before.begin(), before.end(), end), 0) << "the link was no longer blocked";
    }
    switch (ending) {
        case Ending::Close: {
            link->Close(0);
            ASSERT_TRUE(sink.WaitForEvent(kClosed));
            const std::vector<std::string> lines = sink.Lines();
            ASSERT_GE(lines.size(), closedLines.size());
            EXPECT_EQ(std::vector<std::string>(lines.end() - std::ptrdiff_t(closedLines.size()), lines.end()),
                      closedLines);
            EXPECT_TRUE(link->Stop(kTcpLinkStopWaitMs));
            break;
        }
        case Ending::Stop:
            EXPECT_TRUE(link->Stop(kTcpLinkStopWaitMs));
            break;
        case Ending::Delete:  // the destructor closes and waits
            break;
    }
    link.reset();
    EXPECT_TRUE(ThreadEnded(thread));
    if (ending != Ending::Close) {
        EXPECT_EQ(sink.Events(), before);
    }
}

const std::vector<std::string> kSessionClosed{"", "Session closed."};
const std::vector<std::string> kConnectFailed{"Connection failed!", "", "Session closed."};

class TcpLinkClosingTest : public net_test::SocketTest {};

TEST_F(TcpLinkClosingTest, EndingALinkWaitingForDataFromASilentHost) {
    ws::SOCKET listener = net_test::Listener();
    const int port = net_test::PortOf(listener);
    for (Kind kind : kKinds) {
        for (Ending ending : kEndings) {
            SCOPED_TRACE(std::string(NameOf(kind)) + ", " + NameOf(ending));
            ThreadRecordingSink sink;
            auto link = OpenLink(kind, sink, "127.0.0.1", port);
            ws::SOCKET server = ws::accept(listener, nullptr, nullptr);
            ASSERT_NE(server, ws::INVALID_SOCKET);
            ASSERT_TRUE(sink.WaitForEvent(kConnected));
            EndBlockedLink(link, sink, ending, kSessionClosed);
            char c;
            EXPECT_EQ(ws::recv(server, &c, 1, 0), 0) << "the host sees the connection end";
            ws::closesocket(server);
        }
    }
    ws::closesocket(listener);
}

TEST_F(TcpLinkClosingTest, EndingALinkWhoseConnectIsNeverAnswered) {
    net_test::UnansweredListener host;
    for (Kind kind : kKinds) {
        for (Ending ending : kEndings) {
            SCOPED_TRACE(std::string(NameOf(kind)) + ", " + NameOf(ending));
            ThreadRecordingSink sink;
            auto link = OpenLink(kind, sink, "127.0.0.1", host.port);
            ASSERT_TRUE(sink.WaitForEvent(kTrying));
            EndBlockedLink(link, sink, ending, kConnectFailed);
        }
    }
}

TEST_F(TcpLinkClosingTest, EndingALinkHalfWayThroughTheSocks5Handshake) {
    const std::string handshake = SilentSocks5Proxy::Handshake("gw.example", 2323);
    for (Kind kind : kKinds) {
        for (Ending ending : kEndings) {
            SCOPED_TRACE(std::string(NameOf(kind)) + ", " + NameOf(ending));
            SilentSocks5Proxy proxy;
            ThreadRecordingSink sink;
            auto link = OpenLink(kind, sink, "gw.example", 2323, &proxy.settings);
            // The method exchange is done and the connect request sent: the link waits for its answer.
            ASSERT_TRUE(Eventually([&] { return proxy.proxy.Received().size() >= handshake.size(); }));
            EXPECT_EQ(proxy.proxy.Received(), handshake);
            EndBlockedLink(link, sink, ending, kConnectFailed);
        }
    }
}

// Closing (even rounds) or deleting (odd rounds) at once after Open lands anywhere from before
// the thread has started to inside the connect (the handover of a new socket to a Close that
// runs meanwhile): the session still ends, and the link goes without waiting on a connect.
TEST_F(TcpLinkClosingTest, ClosingRightAfterOpenAlwaysEndsTheSession) {
    constexpr int kRounds = 8;
    net_test::UnansweredListener host;
    for (Kind kind : kKinds) {
        for (bool throughProxy : {false, true}) {
            for (int round = 0; round < kRounds; ++round) {
                SCOPED_TRACE(std::string(NameOf(kind)) + (throughProxy ? ", proxy, " : ", direct, ") +
                             std::to_string(round));
                SilentSocks5Proxy proxy;
                RecordingSink sink;
                auto link = throughProxy ? OpenLink(kind, sink, "gw.example", 2323, &proxy.settings)
                                         : OpenLink(kind, sink, "127.0.0.1", host.port);
                if (round % 2 == 0) {
                    link->Close(0);
                    EXPECT_TRUE(sink.WaitForEvent(kClosed));
                    EXPECT_EQ(sink.Lines().back(), "Session closed.");
                }
                link.reset();
            }
        }
    }
}

}  // namespace
