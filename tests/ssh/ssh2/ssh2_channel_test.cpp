// The connection layer and the terminal session against a scripted server on a loopback pair:
// flow control both ways, requests and their replies, the terminal start, and servers that
// close, refuse or misbehave while the client works.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "net/link_events.h"
#include "platform/clock.h"
#include "ssh/ssh2/ssh2_terminal_session.h"
#include "tests/platform/net_test_support.h"
#include "tests/ssh/ssh2/ssh2_channel_peer.h"

namespace {

using channel_test::Bytes;
using channel_test::ChannelPeer;
using channel_test::FakeServer;
using channel_test::kServerNumberOffset;
using channel_test::PeerChannel;
using channel_test::PutString;
using channel_test::PutU32;

// A terminal session whose login is the service acceptance alone.
class TestTerminalSession : public IDvSsh2TerminalSession {
  protected:
    bool RunUserAuth() override { return true; }
};

struct Collected {
    std::mutex lock;
    std::string bytes;
    std::vector<uint32_t> extendedCodes;
    std::string Text() {
        std::lock_guard<std::mutex> hold(lock);
        return bytes;
    }
};

void CollectData(const uint8_t* bytes, int32_t length, void* context) {
    auto* collected = static_cast<Collected*>(context);
    std::lock_guard<std::mutex> hold(collected->lock);
    collected->bytes.append(reinterpret_cast<const char*>(bytes), size_t(length));
}

void CollectExtended(const uint8_t* bytes, int32_t length, uint32_t code, void* context) {
    auto* collected = static_cast<Collected*>(context);
    std::lock_guard<std::mutex> hold(collected->lock);
    collected->extendedCodes.push_back(code);
    collected->bytes.append(reinterpret_cast<const char*>(bytes), size_t(length));
}

struct Events {
    std::mutex lock;
    std::vector<int32_t> codes;
    std::vector<intptr_t> arguments;
    std::vector<std::string> texts;
    IDvSshTerminalSize size{80, 24, 640, 480};
};

int32_t RecordEvent(int32_t code, intptr_t argument, intptr_t userData) {
    auto* events = reinterpret_cast<Events*>(userData);
    std::lock_guard<std::mutex> hold(events->lock);
    events->codes.push_back(code);
    events->arguments.push_back(argument);
    if (code == LINKEVT_ERROR_TEXT || code == LINKEVT_TEXT)
        events->texts.emplace_back(reinterpret_cast<const char*>(argument));
    if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = 6;
    if (code == LINKEVT_GET_TERMINAL_SIZE) *reinterpret_cast<IDvSshTerminalSize*>(argument) = events->size;
    return 0;
}

class ChannelTest : public transport_test::ScriptedServerTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScriptedServerTest::SetUp());
        peer_ = std::make_unique<ChannelPeer>(*server_);
        options_.host.Assign("fixture", -1);
        options_.clientVersion.Assign(kClientVersion, -1);
        options_.serverVersion.Assign(server_->serverVersion.c_str(), -1);
        options_.callback = RecordEvent;
        options_.userData = intptr_t(&events_);
        session_ = std::make_unique<TestTerminalSession>();
        session_->Attach(pair_.client, methods_.ssh2Methods, &options_);
        session_->SetDataFolder(u"\\ssh");
    }
    void TearDown() override {
        ShutdownClient();
        if (loop_.joinable()) loop_.join();
        EndServer();
        session_.reset();
        peer_.reset();
        ScriptedServerTest::TearDown();
    }

    // The server: its version line, the key exchange and the service, then the peer (after
    // the script's own start, when given).
    void Serve(std::function<void(ChannelPeer&)> before = nullptr) {
        StartServer([this, before] {
            Bytes request;
            if (!server_->KeyExchange({}) || !server_->ReadUntil(SSH_MSG_SERVICE_REQUEST, &request) ||
                !server_->SendPayload(FakeServer::ServiceAccept()))
                return;
            if (before) before(*peer_);
            peer_->Serve();
        });
    }
    void StartWithChannel(IDvSsh2ChannelRef* channel) {
        ASSERT_TRUE(session_->StartTransport());
        *channel = session_->OpenSessionChannel();
        ASSERT_TRUE(*channel);
    }
    // Returns once the loop runs: from then on other threads' requests wait for its replies.
    void StartLoop() {
        loop_ = std::thread([this] { session_->RunLoop(); });
        while (!(session_->Flags() & kSsh2LoopRunning)) std::this_thread::yield();
    }
    // Ends the client as the driver would: the session closes, the socket goes.
    void Finish() {
        session_->Close(nullptr, -1);
        ws::shutdown(pair_.client, ws::SD_BOTH);
        if (loop_.joinable()) loop_.join();
        serverThread_.join();
    }
    bool HasEvent(int32_t code) { return EventArgument(code) != kNoEvent; }
    // The argument of the first event of this code.
    static constexpr intptr_t kNoEvent = -12345;
    intptr_t EventArgument(int32_t code) {
        std::lock_guard<std::mutex> hold(events_.lock);
        for (size_t i = 0; i < events_.codes.size(); ++i)
            if (events_.codes[i] == code) return events_.arguments[i];
        return kNoEvent;
    }

    std::unique_ptr<ChannelPeer> peer_;
    std::thread loop_;
    IDvSSH::OPT_BASE methods_;
    IDvSSH_CommonOptions options_;
    Events events_;
    std::unique_ptr<TestTerminalSession> session_;
};

TEST(ChannelListTest, NumbersFindsAndOutlivesRemovalWhileUsed) {
    IDvSsh2ChannelList list;
    IDvSsh2ChannelRef first = list.Add(100, 10);
    IDvSsh2ChannelRef second = list.Add(200, 20);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->localNumber, 1u);
    EXPECT_EQ(second->localNumber, 2u);
    EXPECT_EQ(second->localWindow, 200);
    EXPECT_FALSE(second->IsConfirmed());
    EXPECT_EQ(list.Find(1).get(), first.get());
    EXPECT_FALSE(list.Find(3));

    // Removed while a user holds it: unlinked, closed, its waiters woken, the record still there.
    EXPECT_TRUE(list.Remove(first.get()));
    EXPECT_FALSE(list.Remove(first.get()));
    EXPECT_FALSE(list.Find(1));
    EXPECT_TRUE(first->IsClosedLocally());
    EXPECT_EQ(WaitForSingleObject(first->closedEvent, 0), WAIT_OBJECT_0);

    // A marked channel goes at the next Find; Purge tells whether any is left.
    list.MarkForRemoval(second.get());
    EXPECT_FALSE(list.Find(2));
    EXPECT_FALSE(list.Purge());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Add(1, 1)->localNumber, 3u);
}

TEST(ChannelListTest, RemoteWindowIsSummedUnsignedAndCapped) {
    IDvSsh2ChannelList list;
    IDvSsh2ChannelRef channel = list.Add(0, 0);
    channel->AddRemoteWindow(0x80000000u);
    channel->AddRemoteWindow(0x7FFFFFFFu);
    EXPECT_EQ(channel->remoteWindow.load(), 0xFFFFFFFFu);
    channel->AddRemoteWindow(5);
    EXPECT_EQ(channel->remoteWindow.load(), 0xFFFFFFFFu);
}

struct FragmentCase {
    uint32_t window;
    uint32_t maxPacket;
    int32_t length;
    bool written;
    uint32_t largestPiece;
};

class ChannelWriteTest : public ChannelTest, public ::testing::WithParamInterface<FragmentCase> {};

TEST_P(ChannelWriteTest, FragmentsByWindowAndMaximumPacket) {
    const FragmentCase c = GetParam();
    peer_->window = c.window;
    peer_->maxPacket = c.maxPacket;
    Serve();
    IDvSsh2ChannelRef channel;
    StartWithChannel(&channel);
    StartLoop();
    std::string data(size_t(c.length), '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    EXPECT_EQ(session_->WriteChannel(*channel, reinterpret_cast<const uint8_t*>(data.data()), c.length),
              c.written);
    EXPECT_TRUE(session_->CloseChannel(*channel));
    loop_.join();  // ends once the server's CLOSE removed the last channel
    Finish();
    const PeerChannel& seen = peer_->channels[channel->localNumber];
    EXPECT_EQ(seen.data, c.written ? data : "");
    uint32_t largest = 0;
    for (uint32_t piece : seen.pieces) largest = std::max(largest, piece);
    EXPECT_EQ(largest, c.largestPiece);
    EXPECT_EQ(peer_->windowViolations, 0u);
    EXPECT_EQ(peer_->packetViolations, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pieces, ChannelWriteTest,
                         ::testing::Values(
                             // Values of 2^31 and more are unsigned: the whole write goes out.
                             FragmentCase{0xFFFFFFFFu, 0x80000000u, 100 * 1024, true, 32768 - 9},
                             FragmentCase{0x200000, 1000, 5000, true, 991},
                             // No room for data in a data message: the write fails rather than spin.
                             FragmentCase{0x200000, 9, 10, false, 0},
                             FragmentCase{0x200000, 0x8000, 0, true, 0}));

TEST_F(ChannelTest, WriterWaitsForWindowAdjustments) {
    // The server offers 1000 bytes and grants 700 more each time it has taken 700.
    peer_->window = 1000;
    peer_->onData = [](ChannelPeer& peer, PeerChannel& channel, uint32_t) {
        if (channel.windowLeft < 300) peer.SendAdjust(channel, 700);
        return true;
    };
    Serve();
    IDvSsh2ChannelRef channel;
    StartWithChannel(&channel);
    StartLoop();
    const std::string data(20000, 'w');
    EXPECT_TRUE(session_->WriteChannel(*channel, reinterpret_cast<const uint8_t*>(data.data()),
                                       int32_t(data.size())));
    session_->CloseChannel(*channel);
    loop_.join();
    Finish();
    EXPECT_EQ(peer_->channels[1].data, data);
    EXPECT_EQ(peer_->windowViolations, 0u);
}

struct ReceiveCase {
    int messages;
    size_t bytes;  // of each message's data
    std::vector<uint32_t> adjustments;
    int32_t localWindowAfter;
};

class ChannelReceiveTest : public ChannelTest, public ::testing::WithParamInterface<ReceiveCase> {};

// The local window counts each message whole (9 bytes of header besides the data) and is
// refilled at 4/5 of the maximum packet; the adjustment brings what the server may send back to
// the window of 131,072 and no further, however many headers were counted.
TEST_P(ChannelReceiveTest, RefillsOnTheHeadersCountedAndGrantsTheServerNoMoreThanTheWindow) {
    const ReceiveCase c = GetParam();
    Collected collected;
    peer_->onOpen = [&](ChannelPeer& peer, PeerChannel& channel) {
        for (int i = 0; i < c.messages; ++i) peer.SendData(channel.client, std::string(c.bytes, char('0' + i % 10)));
        peer.SendClose(channel);
        return true;
    };
    Serve();
    ASSERT_TRUE(session_->StartTransport());
    IDvSsh2ChannelRef channel = session_->OpenSessionChannel();
    ASSERT_TRUE(channel);
    channel->sinkContext.store(&collected);
    channel->dataSink.store(CollectData);
    session_->RunLoop();  // until the server's CLOSE
    Finish();
    EXPECT_EQ(collected.Text().size(), size_t(c.messages) * c.bytes);
    EXPECT_EQ(peer_->adjustments, c.adjustments);
    EXPECT_EQ(channel->localWindow, c.localWindowAfter);
}

INSTANTIATE_TEST_SUITE_P(Window, ChannelReceiveTest,
                         ::testing::Values(ReceiveCase{3, 32768, {}, 131072 - 3 * 32777},
                                           ReceiveCase{4, 32768, {131072}, 131072},
                                           // Refilled after the 962nd message, when 96,200
                                           // bytes of data had come.
                                           ReceiveCase{1000, 100, {96200}, 131072 - 38 * 109},
                                           // Messages without data grant nothing; the local
                                           // window starts again after 11,651 and 23,302.
                                           ReceiveCase{30000, 0, {}, 131072 - 6698 * 9}));

TEST_F(ChannelTest, AnswersServerRequestsAndRoutesExtendedData) {
    Collected plain, extended;
    IDvSsh2ChannelRef channel, second;
    // The server's messages for both channels, once the client has set its sinks and says "go".
    peer_->onRequest = [&](ChannelPeer& peer, PeerChannel& opened, const std::string& type) {
        if (type != "go") return true;
        const auto request = [&](uint32_t client, const char* name, uint8_t wantReply, bool status) {
            Bytes message = ChannelPeer::Numbered(SSH_MSG_CHANNEL_REQUEST, client);
            PutString(message, name);
            message.push_back(wantReply);
            if (status) PutU32(message, 7);
            peer.Send(message);
        };
        const auto extendedData = [&](uint32_t client, uint32_t code, const char* text) {
            Bytes message = ChannelPeer::Numbered(SSH_MSG_CHANNEL_EXTENDED_DATA, client);
            PutU32(message, code);
            PutString(message, text);
            peer.Send(message);
        };
        request(1, "EXIT-STATUS", 0, true);
        request(2, "exit-status", 1, false);  // too short for the code: 0
        request(1, "keepalive@example.org", 1, false);
        request(1, "keepalive@example.org", 0, false);
        extendedData(1, 1, "err1 ");
        extendedData(1, 2, "dropped ");
        extendedData(2, 2, "other ");
        peer.SendData(1, "out");
        // Nobody has this number; a second CLOSE for the same channel changes nothing.
        peer.SendData(77, "lost");
        peer.SendClose(opened);
        peer.SendClose(opened);
        return true;
    };
    Serve();
    ASSERT_TRUE(session_->StartTransport());
    channel = session_->OpenSessionChannel();
    ASSERT_TRUE(channel);
    channel->exitStatus.store(-1);
    channel->sinkContext.store(&plain);
    channel->dataSink.store(CollectData);
    // The loop runs before the second open; its reply comes through the events.
    StartLoop();
    second = session_->OpenSessionChannel();
    ASSERT_TRUE(second);
    second->exitStatus.store(-1);
    second->sinkContext.store(&extended);
    second->extendedSink.store(CollectExtended);
    second->dataSink.store(CollectData);
    ASSERT_TRUE(session_->SendChannelRequest(*second, "go", 2, false, nullptr, 0));
    WaitForSingleObject(second->closedEvent, INFINITE);
    session_->CloseChannel(*channel);
    loop_.join();
    Finish();
    EXPECT_EQ(channel->exitStatus.load(), 7);
    EXPECT_EQ(second->exitStatus.load(), 0);
    EXPECT_EQ(plain.Text(), "err1 out");
    EXPECT_EQ(extended.Text(), "other ");
    EXPECT_EQ(extended.extendedCodes, std::vector<uint32_t>{2});
    // SUCCESS for the exit status that asked, FAILURE for the unknown request that asked.
    ASSERT_EQ(peer_->others.size(), 2u);
    EXPECT_EQ(peer_->others[0], ChannelPeer::Numbered(SSH_MSG_CHANNEL_SUCCESS, 2 + kServerNumberOffset));
    EXPECT_EQ(peer_->others[1], ChannelPeer::Numbered(SSH_MSG_CHANNEL_FAILURE, 1 + kServerNumberOffset));
    EXPECT_TRUE(HasEvent(LINKEVT_CHANNEL_CLOSED));
}

TEST_F(ChannelTest, RefusedOpenAndRequestsAndUnaskedChannels) {
    peer_->refusedRequests = {"exec"};
    Serve([](ChannelPeer& peer) {
        // Channels nobody asked for are refused: X11 and agent channels as not connected
        // (RFC 4254 §5.1 reason 2), the rest as unknown kinds (reason 3).
        for (const char* kind : {"x11", "auth-agent@openssh.com", "forwarded-tcpip", "session"}) {
            Bytes open{SSH_MSG_CHANNEL_OPEN};
            PutString(open, kind);
            PutU32(open, 55);
            PutU32(open, 0x10000);
            PutU32(open, 0x4000);
            peer.Send(open);
        }
    });
    ASSERT_TRUE(session_->StartTransport());
    IDvSsh2ChannelRef channel = session_->OpenSessionChannel();
    ASSERT_TRUE(channel);
    EXPECT_FALSE(session_->SendExec(*channel, "false"));
    EXPECT_FALSE(session_->SendExec(*channel, ""));
    EXPECT_TRUE(session_->SendChannelEof(*channel));
    EXPECT_TRUE(session_->SendChannelEof(*channel));  // once on the wire
    session_->CloseChannel(*channel);
    session_->RunLoop();
    peer_->refuseOpens = true;
    EXPECT_FALSE(session_->OpenSessionChannel());
    EXPECT_TRUE(session_->Channels().IsEmpty());
    // The answers to opens the server asks for, as the forwarding layers send them.
    IDvSsh2ChannelRef accepted = session_->Channels().Add(0x10000, 0x4000);
    accepted->remoteNumber = 57;
    EXPECT_TRUE(session_->SendOpenConfirmation(*accepted));
    EXPECT_TRUE(session_->SendOpenFailure(58, 2));
    Finish();
    EXPECT_EQ(peer_->requests, std::vector<std::string>{"exec"});
    EXPECT_TRUE(peer_->channels[1].eofReceived);
    ASSERT_EQ(peer_->others.size(), 6u);
    const uint32_t reasons[] = {2, 2, 3, 3};
    for (size_t i = 0; i < 4; ++i) {
        Bytes refusal = ChannelPeer::Numbered(SSH_MSG_CHANNEL_OPEN_FAILURE, 55);
        for (uint32_t v : {reasons[i], 0u, 0u}) PutU32(refusal, v);
        EXPECT_EQ(peer_->others[i], refusal) << i;
    }
    EXPECT_EQ(peer_->others[4], ChannelPeer::Confirmation(57, accepted->localNumber, 0x10000, 0x4000));
    Bytes failure = ChannelPeer::Numbered(SSH_MSG_CHANNEL_OPEN_FAILURE, 58);
    for (uint32_t v : {2u, 0u, 0u}) PutU32(failure, v);
    EXPECT_EQ(peer_->others[5], failure);
}

TEST_F(ChannelTest, TerminalStartsShellAndOutputReachesTheSink) {
    Collected output;
    options_.SetString(kSshKeyTerminalType, "vt100");
    peer_->onRequest = [](ChannelPeer& peer, PeerChannel& channel, const std::string& type) {
        if (type == "shell") peer.SendData(channel.client, "$ ");
        if (type == "window-change") peer.SendClose(channel);
        return true;
    };
    peer_->onData = [](ChannelPeer& peer, PeerChannel& channel, uint32_t) {
        if (channel.data == "ls\r") peer.SendData(channel.client, "file\r\n");
        return true;
    };
    Serve();
    ASSERT_TRUE(session_->StartTransport());
    ASSERT_TRUE(session_->OpenTerminal(CollectData, &output));
    EXPECT_TRUE(session_->Flags() & kSsh2TerminalGranted);
    EXPECT_EQ(session_->Send(nullptr, 0), 0);
    EXPECT_EQ(session_->Send(reinterpret_cast<const uint8_t*>("ls\r"), 3), 3);
    StartLoop();
    while (output.Text() != "$ file\r\n") std::this_thread::yield();
    EXPECT_TRUE(session_->ResizeTerminal(132, 50, 1056, 800));
    loop_.join();  // the server closes the terminal after the window change
    EXPECT_FALSE(session_->TerminalChannel());
    EXPECT_EQ(session_->Send(reinterpret_cast<const uint8_t*>("x"), 1), -1);
    Finish();
    EXPECT_EQ(peer_->requests, (std::vector<std::string>{"pty-req", "shell", "window-change"}));
    // pty-req: TERM, 80 x 24 characters, 640 x 480 pixels, no modes.
    Bytes pty = ChannelPeer::Numbered(SSH_MSG_CHANNEL_REQUEST, 1 + kServerNumberOffset);
    PutString(pty, "pty-req");
    pty.push_back(1);
    PutString(pty, "vt100");
    for (uint32_t v : {80u, 24u, 640u, 480u, 0u}) PutU32(pty, v);
    EXPECT_EQ(peer_->requestLog[0], pty);
    Bytes change = ChannelPeer::Numbered(SSH_MSG_CHANNEL_REQUEST, 1 + kServerNumberOffset);
    PutString(change, "window-change");
    change.push_back(0);
    for (uint32_t v : {132u, 50u, 1056u, 800u}) PutU32(change, v);
    EXPECT_EQ(peer_->requestLog[2], change);
    std::lock_guard<std::mutex> hold(events_.lock);
    const auto ready = std::find(events_.codes.begin(), events_.codes.end(), LINKEVT_SSH_READY);
    ASSERT_NE(ready, events_.codes.end());
    EXPECT_EQ(*(ready + 1), LINKEVT_SSH_STARTED);
}

struct RefusalCase {
    const char* refused;
    const char* text;
};

class TerminalRefusalTest : public ChannelTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TerminalRefusalTest, ClosesTheSessionWithTheReason) {
    const RefusalCase c = GetParam();
    if (std::string(c.refused) == "open")
        peer_->refuseOpens = true;
    else
        peer_->refusedRequests = {c.refused};
    Serve();
    ASSERT_TRUE(session_->StartTransport());
    EXPECT_FALSE(session_->OpenTerminal(CollectData, nullptr));
    EXPECT_TRUE(session_->IsClosed());
    EXPECT_FALSE(session_->Flags() & kSsh2TerminalGranted);
    Finish();
    std::lock_guard<std::mutex> hold(events_.lock);
    ASSERT_FALSE(events_.texts.empty());
    EXPECT_EQ(events_.texts.back(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Refusals, TerminalRefusalTest,
                         ::testing::Values(RefusalCase{"open", kOpenChannelFailedText},
                                           RefusalCase{"pty-req", kPtyDeniedText},
                                           RefusalCase{"shell", kShellFailedText}));

TEST_F(ChannelTest, ForwardingRequestsComeBeforeThePseudoTerminal) {
    // X11 granted, agent refused: the refusal turns agent forwarding off.
    peer_->refusedRequests = {"auth-agent-req@openssh.com"};
    options_.SetString(kSshKeyX11Display, "myhost:2.1");
    Serve();
    session_->EnableAgentForwarding();
    ASSERT_TRUE(session_->StartTransport());
    ASSERT_TRUE(session_->OpenTerminal(CollectData, nullptr));
    EXPECT_TRUE(session_->X11Granted());
    EXPECT_FALSE(session_->AgentForwarding());
    Finish();
    EXPECT_EQ(peer_->requests,
              (std::vector<std::string>{"x11-req", "auth-agent-req@openssh.com", "pty-req", "shell"}));
    EXPECT_EQ(EventArgument(LINKEVT_X11_FORWARDING), 1);
    EXPECT_EQ(EventArgument(LINKEVT_AGENT_FORWARDING), 0);
    // Single connection off, the protocol, 32 lower-case hexadecimal digits, screen 1.
    const Bytes& x11 = peer_->requestLog[0];
    SshReader reader(x11.data(), x11.size());
    reader.Byte();
    reader.Uint32();
    reader.String();
    reader.Bool();
    EXPECT_EQ(reader.Remaining(), 63u);
    EXPECT_EQ(reader.Byte(), 0);
    EXPECT_TRUE(reader.StringEqualsIgnoringCase("MIT-MAGIC-COOKIE-1"));
    const auto cookie = reader.String();
    ASSERT_EQ(cookie.size(), 32u);
    for (uint8_t c : cookie) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
    EXPECT_EQ(reader.Uint32(), 1u);
    EXPECT_TRUE(reader.Ok());
}

// The X11 connection setup a client sends with the fake cookie (least significant byte first),
// then bytes that follow it.
std::string X11Setup(const std::string& cookie, const std::string& after) {
    std::string setup = {'l', 0, 11, 0, 0, 0, 18, 0, char(cookie.size()), 0, 0, 0};
    setup += "MIT-MAGIC-COOKIE-1";
    setup.append(2, '\0');
    return setup + cookie + after;
}

// The 16 bytes of the hexadecimal cookie of an "x11-req" message.
std::string CookieOf(const Bytes& request) {
    SshReader reader(request.data(), request.size());
    reader.Byte();
    reader.Uint32();
    reader.String();
    reader.Bool();
    reader.Byte();
    reader.String();
    const auto hex = reader.String();
    std::string cookie;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        cookie += char(
            std::stoi(std::string(hex.begin() + ptrdiff_t(i), hex.begin() + ptrdiff_t(i) + 2), nullptr, 16));
    return cookie;
}

// A server that opens 1,000 X11 channels at once: the session confirms as many as it holds at
// once and refuses the rest; none reaches the display before its setup checks out, a wrong
// cookie closes its channel at once, and setups that never complete end when their time is up.
// A later open with the right setup reaches the display without the fake authorisation.
TEST_F(ChannelTest, X11ChannelsAreCappedAndReachTheDisplayOnlyWithACheckedSetup) {
    platform::UseManualClock(1000, 0);
    struct RealClockAtEnd {
        ~RealClockAtEnd() { platform::UseRealClock(); }
    } realClockAtEnd;
    const ws::SOCKET display = net_test::Listener();
    const std::string name = "127.0.0.1:" + std::to_string(net_test::PortOf(display) - kX11BasePort);
    options_.SetString(kSshKeyX11Display, name.c_str());
    constexpr uint32_t kOpens = 1000;
    constexpr uint32_t kFirstSender = kServerNumberOffset + 5000;
    constexpr uint32_t kLastSender = kServerNumberOffset + 7000;
    std::atomic<bool> refusedAtOnce = false;
    std::atomic<bool> allClosed = false;
    std::vector<uint32_t> confirmed;  // the client's numbers, in order
    Serve([&](ChannelPeer& peer) {
        Bytes payload;
        auto handleUntil = [&](auto done) {
            while (!done())
                if (!server_->ReadPayload(&payload) || !peer.Handle(payload)) return false;
            return true;
        };
        if (!handleUntil([&] { return peer.requests.size() == 3; })) return;
        const std::string cookie = CookieOf(peer.requestLog[0]);
        auto open = [&](uint32_t sender) {
            Bytes message{SSH_MSG_CHANNEL_OPEN};
            PutString(message, "x11");
            PutU32(message, sender);
            PutU32(message, 0x10000);
            PutU32(message, 0x4000);
            PutString(message, "127.0.0.1");
            PutU32(message, 40000);
            return peer.Send(message);
        };
        // Each answer names the server's number; a confirmation also the client's.
        auto takeAnswers = [&](size_t count) {
            return handleUntil([&] { return peer.others.size() == count; });
        };
        for (uint32_t i = 0; i < kOpens; ++i)
            if (!open(kFirstSender + i)) return;
        if (!takeAnswers(kOpens)) return;
        for (const Bytes& answer : peer.others) {
            SshReader reader(answer.data(), answer.size());
            if (reader.Byte() != SSH_MSG_CHANNEL_OPEN_CONFIRMATION) continue;
            const uint32_t sender = reader.Uint32();
            const uint32_t client = reader.Uint32();
            peer.channels[sender - kServerNumberOffset].client = client;
            confirmed.push_back(client);
        }
        if (confirmed.size() < 2) return;
        PeerChannel& wrong = peer.channels[kFirstSender - kServerNumberOffset];
        peer.SendData(wrong.client, X11Setup(std::string(16, 'x'), ""));
        peer.SendData(confirmed[1], X11Setup(cookie, "").substr(0, 20));
        if (!handleUntil([&] { return wrong.closeReceived; })) return;
        refusedAtOnce = true;
        if (!handleUntil([&] {
                return std::all_of(confirmed.begin(), confirmed.end(), [&](uint32_t client) {
                    for (const auto& [number, channel] : peer.channels)
                        if (channel.client == client) return channel.closeReceived;
                    return false;
                });
            }))
            return;
        allClosed = true;
        if (!open(kLastSender) || !takeAnswers(kOpens + 1)) return;
        SshReader reader(peer.others.back().data(), peer.others.back().size());
        reader.Byte();
        reader.Uint32();
        peer.SendData(reader.Uint32(), X11Setup(cookie, "request"));
    });
    ASSERT_TRUE(session_->StartTransport());
    ASSERT_TRUE(session_->OpenTerminal(CollectData, nullptr));
    ASSERT_TRUE(session_->X11Granted());
    StartLoop();
    while (!refusedAtOnce && !session_->IsClosed()) std::this_thread::yield();
    ws::fd_set ready;
    FD_ZERO(&ready);
    FD_SET(display, &ready);
    ws::timeval now{0, 0};
    EXPECT_EQ(ws::select(int(display) + 1, &ready, nullptr, nullptr, &now), 0);
    // The setups that never complete: nothing ends them but the time.
    while (!allClosed && !session_->IsClosed()) {
        platform::AdvanceManualClock(kX11SetupMilliseconds);
        std::this_thread::yield();
    }
    ASSERT_TRUE(allClosed);
    const ws::SOCKET connection = ws::accept(display, nullptr, nullptr);
    ASSERT_NE(connection, ws::INVALID_SOCKET);
    const std::string expected = std::string{'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0} + "request";
    std::string received;
    char buffer[64];
    while (received.size() < expected.size()) {
        const int n = ws::recv(connection, buffer, int(sizeof buffer), 0);
        if (n <= 0) break;
        received.append(buffer, size_t(n));
    }
    EXPECT_EQ(received, expected);
    ws::closesocket(connection);
    Finish();
    ws::closesocket(display);
    EXPECT_EQ(confirmed.size(), kMaxX11Channels);
    size_t refused = 0;
    for (size_t i = 0; i < kOpens; ++i) refused += peer_->others[i][0] == SSH_MSG_CHANNEL_OPEN_FAILURE;
    EXPECT_EQ(refused, kOpens - kMaxX11Channels);
}

TEST_F(ChannelTest, NoForwardingRequestsUnlessAsked) {
    Serve();
    ASSERT_TRUE(session_->StartTransport());
    ASSERT_TRUE(session_->OpenTerminal(CollectData, nullptr));
    Finish();
    EXPECT_EQ(peer_->requests, (std::vector<std::string>{"pty-req", "shell"}));
    EXPECT_FALSE(HasEvent(LINKEVT_X11_FORWARDING));
    EXPECT_FALSE(HasEvent(LINKEVT_AGENT_FORWARDING));
}

TEST(X11DisplayTest, HostPortAndScreen) {
    struct Case {
        const char* text;
        const char* host;
        int32_t port;
        int32_t screen;
    };
    const Case cases[] = {
        {":0", "localhost", 6000, 0},
        {"myhost:2.1", "myhost", 6002, 1},
        {"10.0.0.1", "10.0.0.1", 6000, 0},
        {"h:3.-1", "h", 6003, 0},
        {"h:-3", "h", 6000, 0},
        {":99999999999", "localhost", 65535, 0},
        {"", "localhost", 6000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IDvByteString host;
        int32_t screen = -1;
        EXPECT_EQ(ParseX11Display(&host, &screen, c.text), c.port);
        EXPECT_STREQ(host.Text(), c.host);
        EXPECT_EQ(screen, c.screen);
    }
}

TEST_F(ChannelTest, ServerClosingTheTerminalWakesABlockedWriterAndFailsTypedKeys) {
    // The terminal channel takes 100 bytes and no more; the server then closes it while an exec
    // channel stays open.
    std::atomic<pid_t> writerThread = 0;
    HANDLE writerBlocked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    peer_->windows[1] = 100;
    peer_->onData = [&](ChannelPeer& peer, PeerChannel& channel, uint32_t) {
        if (channel.client != 1 || channel.windowLeft > 0) return true;
        // The writer waits for window space before the channel goes.
        net_test::WaitUntilSleeping(writerThread.load());
        SetEvent(writerBlocked);
        return peer.SendClose(channel);
    };
    Serve();
    ASSERT_TRUE(session_->StartTransport());
    ASSERT_TRUE(session_->OpenTerminal(CollectData, nullptr));
    IDvSsh2ChannelRef exec = session_->OpenSessionChannel();
    ASSERT_TRUE(exec);
    StartLoop();
    IDvSsh2ChannelRef terminal = session_->TerminalChannel();
    ASSERT_TRUE(terminal);
    std::atomic<int> written = -1;
    std::thread writer([&] {
        writerThread = net_test::ThreadId();
        // A worker thread waits for window space.
        const std::string paste(5000, 'p');
        written = session_->WriteChannel(*terminal, reinterpret_cast<const uint8_t*>(paste.data()),
                                         int32_t(paste.size()));
    });
    writer.join();
    EXPECT_EQ(written.load(), 0);
    terminal = {};  // the last use of the removed channel: the record goes now
    EXPECT_EQ(session_->Send(reinterpret_cast<const uint8_t*>("k"), 1), -1);
    EXPECT_FALSE(session_->ResizeTerminal(1, 1, 0, 0));
    // The session goes on with the exec channel.
    EXPECT_FALSE(session_->IsClosed());
    EXPECT_TRUE(session_->WriteChannel(*exec, reinterpret_cast<const uint8_t*>("still"), 5));
    session_->CloseChannel(*exec);
    loop_.join();
    Finish();
    EXPECT_EQ(WaitForSingleObject(writerBlocked, 0), WAIT_OBJECT_0);
    EXPECT_EQ(peer_->channels[2].data, "still");
    CloseHandle(writerBlocked);
}

}  // namespace

namespace {

TEST_F(ChannelTest, ThreadsOpenAndCloseChannelsWhileTheServerClosesOthers) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    // Every third channel the server closes itself right after confirming it.
    peer_->onOpen = [](ChannelPeer& peer, PeerChannel& channel) {
        return channel.client % 3 != 0 || peer.SendClose(channel);
    };
    Serve();
    IDvSsh2ChannelRef keeper;
    StartWithChannel(&keeper);
    StartLoop();
    std::atomic<int> opened = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            const std::string data(300, 'd');
            for (int round = 0; round < kRounds; ++round) {
                IDvSsh2ChannelRef channel = session_->OpenSessionChannel();
                if (!channel) continue;
                ++opened;
                session_->WriteChannel(*channel, reinterpret_cast<const uint8_t*>(data.data()),
                                       int32_t(data.size()));
                session_->CloseChannel(*channel);
            }
        });
    }
    // The terminal's own writer and a walker of the list run at the same time.
    workers.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            session_->WriteChannel(*keeper, reinterpret_cast<const uint8_t*>("k"), 1);
    });
    workers.emplace_back([&] {
        for (int i = 0; i < kRounds * 4; ++i) {
            int count = 0;
            session_->Channels().ForEach([&](IDvSsh2Channel&) { ++count; });
            EXPECT_GE(count, 1);
        }
    });
    for (std::thread& worker : workers) worker.join();
    session_->CloseChannel(*keeper);
    loop_.join();
    Finish();
    EXPECT_EQ(opened.load(), kThreads * kRounds);
    EXPECT_EQ(peer_->channels[1].data, std::string(kRounds, 'k'));
    EXPECT_TRUE(session_->Channels().IsEmpty());
}

}  // namespace

namespace {

// Every channel message the server can send, cut at every length and with bytes flipped, goes
// through the dispatch of a session with one open channel: nothing is read past the message
// (the sanitizer run checks), and the sinks never get more than the message holds.
TEST(ChannelMessageMutationTest, TruncatedAndFlippedMessagesStayInBounds) {
    const auto numbered = [](uint8_t type) { return ChannelPeer::Numbered(type, 1); };
    std::vector<Bytes> messages;
    Bytes data = numbered(SSH_MSG_CHANNEL_DATA);
    PutString(data, "payload");
    messages.push_back(data);
    Bytes extended = numbered(SSH_MSG_CHANNEL_EXTENDED_DATA);
    PutU32(extended, 1);
    PutString(extended, "standard error");
    messages.push_back(extended);
    Bytes adjust = numbered(SSH_MSG_CHANNEL_WINDOW_ADJUST);
    PutU32(adjust, 0x1000);
    messages.push_back(adjust);
    Bytes status = numbered(SSH_MSG_CHANNEL_REQUEST);
    PutString(status, "exit-status");
    status.push_back(1);
    PutU32(status, 3);
    messages.push_back(status);
    messages.push_back(ChannelPeer::Confirmation(1, 9, 0x1000, 0x100));
    messages.push_back(numbered(SSH_MSG_CHANNEL_EOF));
    messages.push_back(numbered(SSH_MSG_CHANNEL_SUCCESS));
    messages.push_back(numbered(SSH_MSG_CHANNEL_CLOSE));

    std::vector<Bytes> variants;
    for (const Bytes& message : messages) {
        for (size_t n = 0; n <= message.size(); ++n)
            variants.emplace_back(message.begin(), message.begin() + n);
        for (size_t i = 0; i < message.size(); ++i)
            for (uint8_t bit : {0x01, 0x80}) {
                Bytes flipped = message;
                flipped[i] ^= bit;
                variants.push_back(flipped);
            }
    }
    struct Limit {
        size_t most = 0;
        size_t seen = 0;
    };
    for (const Bytes& variant : variants) {
        TestTerminalSession session;  // no socket: whatever it answers goes nowhere
        IDvSsh2ChannelRef channel = session.Channels().Add(kSessionChannelWindow, kSessionChannelMaxPacket);
        channel->remoteNumber = 9;
        channel->remoteMaxPacket = 0x8000;
        channel->peerFlags.store(0);
        Limit limit;
        limit.most = variant.size();
        channel->sinkContext.store(&limit);
        channel->dataSink.store([](const uint8_t*, int32_t length, void* context) {
            static_cast<Limit*>(context)->seen += size_t(length);
        });
        // An exact-size copy, so that any read past the end is caught.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(variant.size(), 1)]);
        if (!variant.empty()) std::memcpy(copy.get(), variant.data(), variant.size());
        session.Dispatch(copy.get(), int32_t(variant.size()));
        EXPECT_LE(limit.seen, limit.most);
    }
}

}  // namespace
