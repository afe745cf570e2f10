// The forwarding connection over protocol 1 against the SSH-1 server fixture
// (tests/peers/ssh1_server.sh), which greets every forwarded channel the moment it confirms
// it: a local and a dynamic forward carry data to an echo server, the SOCKS reply comes
// before the server's first bytes, and the remote forwards the fixture refuses are marked.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/portforward_integration/forwarding_peer.h"

namespace {

using namespace forwarding_peer;

const std::string kGreeting = "fixture-greeting";

class Ssh1ForwardingTest : public transport_peer::DataFolderTest {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        fixture_ =
            peers::Shared("ssh1_server.sh", {"--password", "tester:secret", "--greeting", kGreeting}, &error);
        ASSERT_NE(fixture_, nullptr) << error;
        echo_ = peers::Shared("echo_server.sh", {}, &error);
        ASSERT_NE(echo_, nullptr) << error;
    }
    void SetUp() override {
        ASSERT_NE(fixture_, nullptr);
        ASSERT_NE(echo_, nullptr);
        DataFolderTest::SetUp();
        connection_ = std::make_unique<IDvForwardConnection>(nullptr);
        IDvSSH::OPT_LINK& options = connection_->Options();
        options.host.Assign("127.0.0.1", -1);
        options.port = fixture_->Port();
        options.userName.Assign("tester", -1);
        options.password.Assign("secret", -1);
        options.protocol = kSshPreferSsh1Only;
        options.callback = Events::OnEvent;
        options.userData = intptr_t(&events_);
        connection_->SetDataFolder(u"\\ssh");
    }
    // A fixture of its own with the option, which the connection then uses.
    void UseFixture(const char* option, const peers::Peer** fixture) {
        std::string error;
        *fixture = peers::Shared("ssh1_server.sh", {"--password", "tester:secret", option}, &error);
        ASSERT_NE(*fixture, nullptr) << error;
        connection_->Options().port = (*fixture)->Port();
    }
    void Start() {
        ASSERT_TRUE(connection_->StartThread());
        ASSERT_TRUE(events_.Wait(&Events::started));
        ASSERT_NE(connection_->Ssh1Forwarder(), nullptr);
    }
    // Sends the text through the forwarded socket and expects it back after the greeting.
    static void ExpectEcho(ws::SOCKET s, const std::string& text) {
        EXPECT_EQ(ReadAll(s, kGreeting.size()), kGreeting);
        ASSERT_EQ(ws::send(s, text.data(), int(text.size()), 0), int(text.size()));
        EXPECT_EQ(ReadAll(s, text.size()), text);
    }

    static inline const peers::Peer* fixture_ = nullptr;
    static inline const peers::Peer* echo_ = nullptr;
    Events events_;
    std::unique_ptr<IDvForwardConnection> connection_;
};

TEST_F(Ssh1ForwardingTest, ALocalForwardCarriesDataAndARefusedRemoteForwardIsMarked) {
    ASSERT_NE(connection_->LocalList().Add(nullptr, 0, "127.0.0.1", echo_->Port()), nullptr);
    ASSERT_NE(connection_->RemoteList().Add(nullptr, 0, "127.0.0.1", echo_->Port()), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(connection_->RemoteList().first->error.load(), kForwardRefusedError);
    const int port = connection_->LocalList().first->port.load();
    ASSERT_NE(port, 0);
    for (int round = 0; round < 2; ++round) {
        const ws::SOCKET s = ConnectLocal(port);
        ASSERT_NE(s, ws::INVALID_SOCKET);
        ExpectEcho(s, "local round " + std::to_string(round));
        // A client that ends its half first still gets the rest, then the end.
        const std::string last = "after the end of input";
        ASSERT_EQ(ws::send(s, last.data(), int(last.size()), 0), int(last.size()));
        ws::shutdown(s, ws::SD_SEND);
        EXPECT_EQ(ReadAll(s, last.size()), last);
        EXPECT_TRUE(SeesEnd(s));
        ws::closesocket(s);
    }
    IDvSsh1ChannelList& channels = connection_->Ssh1Forwarder()->Channels();
    for (int i = 0; i < 500 && channels.Count() > 0; ++i) Sleep(20);
    EXPECT_EQ(channels.Count(), 0);
}

TEST_F(Ssh1ForwardingTest, ADynamicForwardAnswersSocksBeforeTheServersFirstBytes) {
    ASSERT_NE(connection_->LocalList().Add(nullptr, 0, nullptr, 0), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start());
    const ws::SOCKET s = ConnectLocal(connection_->LocalList().first->port.load());
    ASSERT_NE(s, ws::INVALID_SOCKET);
    const int target = echo_->Port();
    const char request[] = {5, 1, 0, 5, 1, 0, 1, 127, 0, 0, 1, char(target >> 8), char(target & 0xFF)};
    ASSERT_EQ(ws::send(s, request, int(sizeof request), 0), int(sizeof request));
    EXPECT_EQ(ReadAll(s, 2), std::string("\x05\x00", 2));
    const std::string reply = ReadAll(s, 10);
    ASSERT_EQ(reply.size(), 10u);
    EXPECT_EQ(reply.substr(0, 2), std::string("\x05\x00", 2)) << reply;
    ExpectEcho(s, "through socks");
    ws::closesocket(s);
}

TEST_F(Ssh1ForwardingTest, ARemoteForwardReachesItsTargetWhenTheServerNamesItInOtherLetters) {
    const peers::Peer* granting = nullptr;
    ASSERT_NO_FATAL_FAILURE(UseFixture("--remote-forwards", &granting));
    int port = 0;
    ws::closesocket(BindLoopback(&port));
    ASSERT_NE(connection_->RemoteList().Add(nullptr, port, "localhost", echo_->Port()), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start());
    const IDvForwardSpec& spec = *connection_->RemoteList().first;
    EXPECT_EQ(spec.error.load(), 0);
    EXPECT_EQ(spec.port.load(), port);
    const ws::SOCKET s = ConnectLocal(port);
    ASSERT_NE(s, ws::INVALID_SOCKET);
    const std::string text = "to the remote forward's target";
    ASSERT_EQ(ws::send(s, text.data(), int(text.size()), 0), int(text.size()));
    EXPECT_EQ(ReadAll(s, text.size()), text);
    EXPECT_EQ(events_.remoteBridges.load(), 1);
    ws::shutdown(s, ws::SD_SEND);
    EXPECT_TRUE(SeesEnd(s));
    ws::closesocket(s);
    IDvSsh1ChannelList& channels = connection_->Ssh1Forwarder()->Channels();
    for (int i = 0; i < 500 && channels.Count() > 0; ++i) Sleep(20);
    EXPECT_EQ(channels.Count(), 0);
}

TEST_F(Ssh1ForwardingTest, ARemoteForwardsTargetThatDropsConnectsHoldsNoOtherForward) {
    const DroppingListener target;
    const peers::Peer* granting = nullptr;
    ASSERT_NO_FATAL_FAILURE(UseFixture("--remote-forwards", &granting));
    int port = 0;
    ws::closesocket(BindLoopback(&port));
    ASSERT_NE(connection_->RemoteList().Add(nullptr, port, "127.0.0.1", target.Port()), nullptr);
    IDvForwardSpec* echo = connection_->LocalList().Add(nullptr, 0, "127.0.0.1", echo_->Port());
    ASSERT_NE(echo, nullptr);
    ASSERT_NO_FATAL_FAILURE(Start());
    const ws::SOCKET waiting = ConnectLocal(port);
    ASSERT_NE(waiting, ws::INVALID_SOCKET);
    IDvSsh1ChannelList& channels = connection_->Ssh1Forwarder()->Channels();
    ASSERT_TRUE(Eventually([&] { return channels.Count() == 1; }));
    const ws::SOCKET s = ConnectLocal(echo->port.load());
    ASSERT_NE(s, ws::INVALID_SOCKET);
    const DWORD limit = 1000;
    ws::setsockopt(s, ws::SOL_SOCKET, ws::SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                   int(sizeof limit));
    const std::string text = "while a connect waits";
    ASSERT_EQ(ws::send(s, text.data(), int(text.size()), 0), int(text.size()));
    EXPECT_EQ(ReadAll(s, text.size()), text);
    ws::closesocket(s);
    // Ending the session wakes the connect that still waits.
    connection_.reset();
    ws::closesocket(waiting);
}

TEST_F(Ssh1ForwardingTest, ChannelsTheServerOpensWithoutAForwardAreRefused) {
    const peers::Peer* opening = nullptr;
    ASSERT_NO_FATAL_FAILURE(UseFixture("--server-opens", &opening));
    ASSERT_NE(connection_->LocalList().Add(nullptr, 0, "127.0.0.1", echo_->Port()), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start());
    std::string log;
    for (int i = 0; i < 400 && log.find("open refused: 9003") == std::string::npos; ++i) {
        Sleep(25);
        std::ifstream in(opening->Folder() + "/peer.log");
        log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const char* refused : {"open refused: 9001", "open refused: 9002", "open refused: 9003"})
        EXPECT_NE(log.find(refused), std::string::npos) << refused << "\n" << log;
    EXPECT_EQ(log.find("open confirmed"), std::string::npos) << log;
    EXPECT_EQ(connection_->Ssh1Forwarder()->Channels().Count(), 0);
}

TEST_F(Ssh1ForwardingTest, AClientThatNeverReadsAFloodIsCutOffAndTheOtherForwardsGoOn) {
    FloodTarget flood;
    IDvForwardSpec* flooding = connection_->LocalList().Add(nullptr, 0, "127.0.0.1", flood.Port());
    IDvForwardSpec* echo = connection_->LocalList().Add(nullptr, 0, "127.0.0.1", echo_->Port());
    ASSERT_NE(flooding, nullptr);
    ASSERT_NE(echo, nullptr);
    ASSERT_NO_FATAL_FAILURE(Start());
    const ws::SOCKET stuck = ConnectLocal(flooding->port.load());
    ASSERT_NE(stuck, ws::INVALID_SOCKET);
    // Far more than the socket buffers on the way hold: what the client does not take waits in
    // the channel, which is cut off past its bound (protocol 1 cannot slow the server for one
    // channel), and what the server goes on sending for it is dropped as the session reads on.
    // The bound is on progress, not speed: under a sanitizer on a busy machine the session moves
    // about 5 MB a second.
    ASSERT_TRUE(Eventually([&] { return flood.Sent() > (64u << 20); }, std::chrono::seconds(120)))
        << flood.Sent();
    const ws::SOCKET s = ConnectLocal(echo->port.load());
    ASSERT_NE(s, ws::INVALID_SOCKET);
    // A session that waits for the stuck client would never answer.
    const DWORD limit = 10000;
    ws::setsockopt(s, ws::SOL_SOCKET, ws::SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                   int(sizeof limit));
    ExpectEcho(s, "still served");
    ws::closesocket(s);
    ws::closesocket(stuck);
}

}  // namespace
