// The forwarding connection against Debian's OpenSSH server (tests/peers/sshd.sh): local,
// remote and dynamic forwards carrying real traffic to Python's web server and an echo
// server, curl and socat as SOCKS clients, many clients at once, and the ways a forward fails.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/portforward_integration/forwarding_peer.h"

namespace {

using namespace forwarding_peer;
using Clock = std::chrono::steady_clock;

// 64 MiB, or 67,108,864 bytes. The flood test caps its stuck channel at 16 MiB, so passing this
// file through the other forward shows that data kept moving long after the stuck one had stopped.
constexpr size_t kBigFileBytes = 64u << 20;
// Each client sends kLoadBytes and reads the same amount back, so the load test moves 100 MiB in
// each direction over one session.
constexpr int kLoadClients = 100;
constexpr size_t kLoadBytes = 1u << 20;
// Has to stay at least two below kMaxSocksNegotiations: the dribbling and the good client
// negotiate on top of these, and a client past that bound is closed at once.
constexpr int kIdleSocksClients = 500;
// What "served at once" and "ends promptly" allow.
constexpr auto kAtOnce = std::chrono::seconds(1);

// The same seed gives the same bytes, so a failing run can be repeated. Each byte is the low eight
// bits of one generator draw.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

// The peers are static and serve the whole suite, while events_ is new for each test. A connection
// holds a raw pointer to events_, so tests keep the connection in a local variable, which is
// destroyed before the fixture's members are.
class ForwardingTest : public transport_peer::SshdTest {
  protected:
    // Hides the base class's static function of the same name, so the base has to be called
    // explicitly to bring up its part first. A failed ASSERT only returns from here, leaving the
    // later pointers null.
    static void SetUpTestSuite() {
        SshdTest::SetUpTestSuite();
        std::string error;
        http_ = peers::Shared("http_server.sh", {}, &error);
        ASSERT_NE(http_, nullptr) << error;
        echo_ = peers::Shared("echo_server.sh", {}, &error);
        ASSERT_NE(echo_, nullptr) << error;
        const std::filesystem::path www = http_->Value("dir");
        std::ofstream(www / "hello.txt") << "hello";
        // The temporary stream is closed at the end of the statement, so the whole file is on disk
        // before a test asks for it. Binary mode keeps the random bytes unchanged.
        std::ofstream(www / "big.bin", std::ios::binary) << RandomBytes(kBigFileBytes, 7);
    }
    // A peer that did not start is still null here, and stopping now keeps the test bodies from
    // dereferencing it.
    void SetUp() override {
        ASSERT_NE(http_, nullptr);
        ASSERT_NE(echo_, nullptr);
        SshdTest::SetUp();
    }

    // Starts the connection and waits until its forwards are up.
    void Start(IDvForwardConnection& connection) {
        // A failed ASSERT returns only from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well. The wait also fails early, without using up its
        // time limit, when the connection closes before it has started.
        ASSERT_TRUE(connection.StartThread());
        ASSERT_TRUE(events_.Wait(&Events::started));
    }
    // A started connection with a dynamic forward, and n clients on the forward's port that send
    // nothing.
    void StartWithIdleSocksClients(int n, std::unique_ptr<IDvForwardConnection>* connection, int* port,
                                   std::vector<ws::SOCKET>* idle) {
        *connection = MakeConnection(*sshd_, account_, events_);
        // No target host makes this a dynamic forward, and port 0 leaves the choice of port to the
        // system. The real number can be read from the list entry only once the connection has
        // started.
        ASSERT_NE((*connection)->LocalList().Add(nullptr, 0, nullptr, 0), nullptr);
        ASSERT_NO_FATAL_FAILURE(Start(**connection));
        *port = (*connection)->LocalList().first->port.load();
        for (int i = 0; i < n; ++i) {
            const ws::SOCKET s = ConnectLocal(*port);
            ASSERT_NE(s, ws::INVALID_SOCKET) << "client " << i;
            idle->push_back(s);
        }
    }
    // With -f an HTTP error also gives a failing status. The status is what pclose returns, not
    // the plain exit code: exit code 7 arrives as 7 << 8 = 1792, so compare it only with zero.
    std::string Curl(const std::string& arguments, int* status) {
        std::string out;
        *status = RunCommand("curl -s -f --max-time 60 " + arguments, &out);
        return out;
    }

    static inline const peers::Peer* http_ = nullptr;
    static inline const peers::Peer* echo_ = nullptr;
    Events events_;
};

TEST_F(ForwardingTest, LocalForwardCarriesAnHttpRequestAndA64MiBFile) {
    auto connection = MakeConnection(*sshd_, account_, events_);
    ASSERT_NE(connection->LocalList().Add(nullptr, 0, "127.0.0.1", http_->Port()), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start(*connection));
    // A reference into the connection's own list, so it must not be used after the connection is
    // gone. Its port and error are atomics because the connection's thread writes them.
    const IDvForwardSpec& spec = *connection->LocalList().first;
    ASSERT_EQ(spec.error.load(), 0);
    ASSERT_NE(spec.port.load(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(spec.port.load());
    int status = -1;
    EXPECT_EQ(Curl(url + "/hello.txt", &status), "hello");
    EXPECT_EQ(status, 0);
    const std::string copy = (host_ / "big.copy").string();
    Curl("-o " + copy + " " + url + "/big.bin", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RunCommand("cmp -s " + copy + " " + http_->Value("dir") + "/big.bin", nullptr), 0);
    // Curl can exit before the connection's thread has reported the bridge closed, so the count is
    // polled instead of read once.
    EXPECT_TRUE(Eventually([&] { return events_.localBridges.load() == 0; }));
}

TEST_F(ForwardingTest, RemoteForwardOnAPortTheServerChoosesReachesALocalEchoServer) {
    auto connection = MakeConnection(*sshd_, account_, events_);
    ASSERT_NE(connection->RemoteList().Add(nullptr, 0, "127.0.0.1", echo_->Port()), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start(*connection));
    const IDvForwardSpec& spec = *connection->RemoteList().first;
    ASSERT_EQ(spec.error.load(), 0);
    ASSERT_NE(spec.port.load(), 0);
    const ws::SOCKET s = ConnectLocal(spec.port.load());
    ASSERT_NE(s, ws::INVALID_SOCKET);
    const std::string sent = RandomBytes(256 * 1024, 3);
    // Sending needs its own thread: the echo comes back while data is still going out, and a
    // single thread that sent all 256 KiB before reading could stall once the buffers in both
    // directions were full.
    std::thread writer([&] { ws::send(s, sent.data(), int(sent.size()), 0); });
    EXPECT_EQ(ReadAll(s, sent.size()), sent);
    writer.join();
    // The socket is still open at this point, so exactly one bridge must be counted. It drops to
    // zero only after the close below.
    EXPECT_EQ(events_.remoteBridges.load(), 1);
    ws::closesocket(s);
    EXPECT_TRUE(Eventually([&] { return events_.remoteBridges.load() == 0; }));
}

TEST_F(ForwardingTest, DynamicForwardServesCurlAndSocatAsSocksClients) {
    auto connection = MakeConnection(*sshd_, account_, events_);
    ASSERT_NE(connection->LocalList().Add(nullptr, 0, nullptr, 0), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start(*connection));
    const std::string proxy = "127.0.0.1:" + std::to_string(connection->LocalList().first->port.load());
    const std::string http = std::to_string(http_->Port());
    // The pairs cover both ways of naming a target: with --socks4 and --socks5 curl sends an
    // address, while --socks4a and --socks5-hostname pass the name on for the far side to resolve.
    const char* const flags[][2] = {{"--socks4", "127.0.0.1"},
                                    {"--socks4a", "localhost"},
                                    {"--socks5", "127.0.0.1"},
                                    {"--socks5-hostname", "localhost"}};
    for (const auto& flag : flags) {
        int status = -1;
        EXPECT_EQ(Curl(std::string(flag[0]) + " " + proxy + " http://" + flag[1] + ":" + http + "/hello.txt",
                       &status),
                  "hello")
            << flag[0];
        EXPECT_EQ(status, 0) << flag[0];
    }
    std::string out;
    EXPECT_EQ(RunCommand("echo ping | socat - SOCKS4:127.0.0.1:127.0.0.1:" + std::to_string(echo_->Port()) +
                             ",socksport=" + std::to_string(connection->LocalList().first->port.load()),
                         &out),
              0);
    EXPECT_EQ(out, "ping\n");
}

TEST_F(ForwardingTest, ASocksPairSetCannotBeSkipped) {
    auto connection = MakeConnection(*sshd_, account_, events_);
    // Set before the start, so that no client can be served without the pair.
    connection->SocksCredentials() = {"fwd", "s3cret"};
    ASSERT_NE(connection->LocalList().Add(nullptr, 0, nullptr, 0), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start(*connection));
    const std::string proxy = "127.0.0.1:" + std::to_string(connection->LocalList().first->port.load());
    const std::string url = " http://127.0.0.1:" + std::to_string(http_->Port()) + "/hello.txt";
    int status = -1;
    EXPECT_EQ(Curl("--socks5 " + proxy + " --proxy-user fwd:s3cret" + url, &status), "hello");
    EXPECT_EQ(status, 0);
    // The first offers no user name or password, and the SOCKS4 variants have no password field at
    // all, so each must fail once a pair is set.
    const char* const refused[] = {"--socks5 ", "--socks4 ", "--socks4a "};
    for (const char* flag : refused) {
        Curl(flag + proxy + url, &status);
        EXPECT_NE(status, 0) << flag;
    }
    Curl("--socks5 " + proxy + " --proxy-user fwd:wrong" + url, &status);
    EXPECT_NE(status, 0);
}

// A SOCKS5 CONNECT to 127.0.0.1:port; true when the server granted it.
bool SocksConnect(ws::SOCKET s, int port) {
    const char greeting[] = {5, 1, 0};
    // The port goes out high byte first: 8080 is 0x1F90, sent as 0x1F and then 0x90.
    const char request[] = {5, 1, 0, 1, 127, 0, 0, 1, char(port >> 8), char(port & 0xFF)};
    ws::send(s, greeting, 3, 0);
    // The explicit length is needed because the second byte is zero, which would otherwise end the
    // string after one character.
    if (ReadAll(s, 2) != std::string("\x05\x00", 2)) return false;
    ws::send(s, request, int(sizeof request), 0);
    // Reads the whole ten-byte reply, not just the two bytes it checks, so that the next read on
    // the socket starts with the target's data. A reply cut short compares unequal and gives
    // false.
    return ReadAll(s, 10).substr(0, 2) == std::string("\x05\x00", 2);
}

TEST_F(ForwardingTest, HundredClientsAtOnceThroughADynamicForwardGetTheirBytesBackAndLeaveNoDescriptor) {
    // Taken before the connection exists and compared after the inner scope has destroyed it, so
    // the listener, the session and all the client sockets must be gone by then.
    const int before = CountDescriptors();
    {
        auto connection = MakeConnection(*sshd_, account_, events_);
        ASSERT_NE(connection->LocalList().Add(nullptr, 0, nullptr, 0), nullptr);
        ASSERT_NO_FATAL_FAILURE(Start(*connection));
        const int port = connection->LocalList().first->port.load();
        std::vector<std::thread> clients;
        std::atomic<int> intact = 0;
        for (int i = 0; i < kLoadClients; ++i)
            clients.emplace_back([&, i] {
                const ws::SOCKET s = ConnectLocal(port);
                if (s == ws::INVALID_SOCKET) return;
                if (SocksConnect(s, echo_->Port())) {
                    // Seeding with the client's index gives each one different data, so bytes
                    // delivered to the wrong client would show up as a mismatch.
                    const std::string sent = RandomBytes(kLoadBytes, unsigned(i));
                    std::thread writer([&] { ws::send(s, sent.data(), int(sent.size()), 0); });
                    // A client that fails simply does not count itself, and the total checked
                    // after the joins reveals it.
                    if (ReadAll(s, sent.size()) == sent) ++intact;
                    writer.join();
                }
                ws::closesocket(s);
            });
        for (std::thread& t : clients) t.join();
        EXPECT_EQ(intact.load(), kLoadClients);
        EXPECT_TRUE(Eventually([&] { return events_.localBridges.load() == 0; }));
    }
    EXPECT_EQ(CountDescriptors(), before);
}

TEST_F(ForwardingTest, OpensTheServerRefusesCloseTheClientAndLeaveNothingBehind) {
    std::string error;
    const peers::Peer* strict = peers::Shared("sshd.sh", {"AllowTcpForwarding=no"}, &error);
    ASSERT_NE(strict, nullptr) << error;
    auto connection = MakeConnection(*strict, account_, events_);
    ASSERT_NE(connection->LocalList().Add(nullptr, 0, "127.0.0.1", http_->Port()), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start(*connection));
    const int port = connection->LocalList().first->port.load();
    // Counted after the start, so the session's socket and the forward's listener are part of the
    // baseline.
    const int before = CountDescriptors();
    for (int i = 0; i < 100; ++i) {
        // Connecting still succeeds because the listener is on this side. The refusal comes only
        // when the server answers the channel open, and the client sees it as the end of its
        // connection.
        const ws::SOCKET s = ConnectLocal(port);
        ASSERT_NE(s, ws::INVALID_SOCKET);
        EXPECT_TRUE(SeesEnd(s)) << i;
        ws::closesocket(s);
    }
    EXPECT_TRUE(Eventually([&] { return connection->Ssh2Forwarder()->Channels().IsEmpty(); }));
    EXPECT_TRUE(Eventually([&] { return CountDescriptors() == before; }));
}

TEST_F(ForwardingTest, FailedConnectsOfARemoteForwardLeaveTheChannelListEmpty) {
    // A port nothing listens on.
    int closed = 0;
    // Binding finds a free port number, and closing the socket at once leaves that port with no
    // listener, so connects to it are refused.
    ws::closesocket(BindLoopback(&closed));

    auto connection = MakeConnection(*sshd_, account_, events_);
    ASSERT_NE(connection->RemoteList().Add(nullptr, 0, "127.0.0.1", closed), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start(*connection));
    const int port = connection->RemoteList().first->port.load();
    for (int i = 0; i < 1000; ++i) {
        const ws::SOCKET s = ConnectLocal(port);
        ASSERT_NE(s, ws::INVALID_SOCKET);
        EXPECT_TRUE(SeesEnd(s)) << i;
        ws::closesocket(s);
    }
    EXPECT_TRUE(Eventually([&] { return connection->Ssh2Forwarder()->Channels().IsEmpty(); }));
    // A thousand failed connects may end only their own channels; the session itself must still be
    // up.
    EXPECT_FALSE(connection->Ssh2Forwarder()->IsClosed());
}

TEST_F(ForwardingTest, ASilentSocksClientDoesNotHoldUpTheEnd) {
    auto connection = MakeConnection(*sshd_, account_, events_);
    ASSERT_NE(connection->LocalList().Add(nullptr, 0, nullptr, 0), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start(*connection));
    const ws::SOCKET s = ConnectLocal(connection->LocalList().first->port.load());
    ASSERT_NE(s, ws::INVALID_SOCKET);
    // Gives the connection time to accept the client and begin waiting for its greeting, which is
    // the state the deletion has to interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    connection.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(SeesEnd(s));
    ws::closesocket(s);
}

TEST_F(ForwardingTest, AClientThatNeverReadsAFloodHoldsUpNoOtherForward) {
    // Declared before the connection so that it is destroyed after it, also when an ASSERT leaves
    // the test early.
    FloodTarget flood;
    auto connection = MakeConnection(*sshd_, account_, events_);
    IDvForwardSpec* flooding = connection->LocalList().Add(nullptr, 0, "127.0.0.1", flood.Port());
    IDvForwardSpec* web = connection->LocalList().Add(nullptr, 0, "127.0.0.1", http_->Port());
    ASSERT_NE(flooding, nullptr);
    ASSERT_NE(web, nullptr);
    ASSERT_NO_FATAL_FAILURE(Start(*connection));
    const ws::SOCKET stuck = ConnectLocal(flooding->port.load());
    ASSERT_NE(stuck, ws::INVALID_SOCKET);
    // The flood fills the client's socket buffers and then the channel's window.
    ASSERT_TRUE(Eventually([&] { return flood.Sent() > (1u << 20); })) << flood.Sent();
    const std::string copy = (host_ / "big.copy").string();
    int status = -1;
    Curl("-o " + copy + " http://127.0.0.1:" + std::to_string(web->port.load()) + "/big.bin", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RunCommand("cmp -s " + copy + " " + http_->Value("dir") + "/big.bin", nullptr), 0);
    // The stuck channel was held to what the buffers on its way and one window take.
    EXPECT_LT(flood.Sent(), size_t(16u << 20));
    const auto start = Clock::now();
    // Deleted while the stuck client is still connected with unread data, so the end must not wait
    // for that data to drain.
    connection.reset();
    EXPECT_LT(Clock::now() - start, kAtOnce);
    ws::closesocket(stuck);
}

TEST_F(ForwardingTest, IdleAndDribblingSocksClientsDoNotDelayAGoodOne) {
    std::unique_ptr<IDvForwardConnection> connection;
    int port = 0;
    std::vector<ws::SOCKET> idle;
    ASSERT_NO_FATAL_FAILURE(StartWithIdleSocksClients(kIdleSocksClients, &connection, &port, &idle));
    // One byte of a greeting, the rest never.
    const ws::SOCKET dribbler = ConnectLocal(port);
    ASSERT_NE(dribbler, ws::INVALID_SOCKET);
    // Only the version byte, so the negotiation has begun but can never complete.
    ws::send(dribbler, "\x05", 1, 0);
    const auto start = Clock::now();
    const ws::SOCKET good = ConnectLocal(port);
    ASSERT_NE(good, ws::INVALID_SOCKET);
    ASSERT_TRUE(SocksConnect(good, echo_->Port()));
    ws::send(good, "ping", 4, 0);
    EXPECT_EQ(ReadAll(good, 4), "ping");
    EXPECT_LT(Clock::now() - start, kAtOnce);
    ws::closesocket(good);
    const auto end = Clock::now();
    connection.reset();
    EXPECT_LT(Clock::now() - end, kAtOnce);
    // The idle sockets are closed only now, so the end each one sees was caused by deleting the
    // connection.
    for (const ws::SOCKET s : idle) {
        EXPECT_TRUE(SeesEnd(s));
        ws::closesocket(s);
    }
    EXPECT_TRUE(SeesEnd(dribbler));
    ws::closesocket(dribbler);
}

TEST_F(ForwardingTest, AClientPastTheBoundOfNegotiationsIsClosedAtOnce) {
    std::unique_ptr<IDvForwardConnection> connection;
    int port = 0;
    std::vector<ws::SOCKET> idle;
    ASSERT_NO_FATAL_FAILURE(StartWithIdleSocksClients(kMaxSocksNegotiations, &connection, &port, &idle));
    // Its greeting gets no answer: the connection ends.
    const ws::SOCKET over = ConnectLocal(port);
    ASSERT_NE(over, ws::INVALID_SOCKET);
    // The length is passed explicitly because the greeting's last byte is zero.
    ws::send(over, "\x05\x01\x00", 3, 0);
    EXPECT_TRUE(SeesEnd(over));
    ws::closesocket(over);
    // Once one of them has gone, a client is served again.
    ws::closesocket(idle.back());
    // Removed from the list so that the loop at the end does not close the same socket twice.
    idle.pop_back();
    // The place becomes free only when the connection notices the closed client, so early attempts
    // may still be cut off. Each attempt uses a new socket.
    EXPECT_TRUE(Eventually([&] {
        const ws::SOCKET s = ConnectLocal(port);
        const bool served = s != ws::INVALID_SOCKET && SocksConnect(s, echo_->Port());
        ws::closesocket(s);
        return served;
    }));
    for (const ws::SOCKET s : idle) ws::closesocket(s);
}

}  // namespace
