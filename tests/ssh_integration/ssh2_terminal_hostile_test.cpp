// The SSH2 terminal session against servers whose session channel misbehaves
// (tests/peers/hostile_ssh.sh): channels it never asked for, data past its window, the terminal
// closed under a paste, a shell request never answered. Each time the client keeps to its
// limits, refuses what it did not ask for, and its run ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "tests/peers/peer.h"
#include "tests/ssh_integration/ssh2_terminal_peer.h"

namespace {

constexpr char kUser[] = "hostile";
constexpr char kPassword[] = "let me in";
constexpr int kFloodBytes = 4 * 1024 * 1024;
// What "at once" and "promptly" allow on a loaded machine; a thread that waits for a window
// that never opens takes for ever.
constexpr auto kAtOnce = std::chrono::seconds(5);
constexpr auto kPromptly = std::chrono::seconds(1);

class HostileServerTest : public terminal_peer::TerminalRunTest {
  protected:
    // The server of this behaviour, started once per program.
    const peers::Peer* Server(const std::string& behaviour) {
        std::string error;
        const peers::Peer* server =
            peers::Shared("hostile_ssh.sh",
                          {"--password", std::string(kUser) + ":" + kPassword, "--behaviour", behaviour,
                           "--flood-bytes", std::to_string(kFloodBytes)},
                          &error);
        EXPECT_NE(server, nullptr) << error;
        return server;
    }
    static std::string Log(const peers::Peer& server) {
        std::ifstream file(server.Folder() + "/peer.log");
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    static size_t Count(const std::string& text, const std::string& piece) {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    }
};

TEST_F(HostileServerTest, ChannelsNobodyAskedForAreRefused) {
    const peers::Peer* server = Server("unasked-channels");
    ASSERT_NE(server, nullptr);
    // A display the session names, whose X11 request the server does not grant: its X11 open
    // must not reach it.
    const ws::SOCKET display = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    ws::sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    address.sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
    ASSERT_EQ(ws::bind(display, reinterpret_cast<const ws::sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(ws::listen(display, 4), 0);
    int length = int(sizeof address);
    ws::getsockname(display, reinterpret_cast<ws::sockaddr*>(&address), &length);
    const std::string text = "127.0.0.1:" + std::to_string(ws::ntohs(address.sin_port) - kX11BasePort);
    beforeRun_ = [&] { options_.SetString(kSshKeyX11Display, text.c_str()); };
    Start(server->Port(), kUser, kPassword);
    EXPECT_TRUE(terminal_.WaitFor("after-refusals"));
    EXPECT_TRUE(WaitRun());
    // Both forwarded connections got SSH_OPEN_UNKNOWN_CHANNEL_TYPE (RFC 4254 §5.1), the X11
    // open without its request SSH_OPEN_CONNECT_FAILED, and the session went on.
    const std::string log = Log(*server);
    EXPECT_EQ(Count(log, "refused: 3"), 2u) << log;
    EXPECT_EQ(Count(log, "refused: 2"), 1u) << log;
    EXPECT_FALSE(session_->X11Granted());
    ws::fd_set pending;
    FD_ZERO(&pending);
    FD_SET(display, &pending);
    ws::timeval now{0, 0};
    EXPECT_EQ(ws::select(int(display) + 1, &pending, nullptr, nullptr, &now), 0);
    ws::closesocket(display);
    EXPECT_EQ(Count(log, "accepted"), 0u);
}

TEST_F(HostileServerTest, FloodThatIgnoresTheWindowIsTakenWhileWithinWhatWasGranted) {
    // The client cannot tell this flood from a server that waits for each adjustment: every
    // message fits in the windows it has granted by the time it reads it.
    const peers::Peer* server = Server("past-window");
    ASSERT_NE(server, nullptr);
    Start(server->Port(), kUser, kPassword);
    EXPECT_TRUE(terminal_.WaitFor("flood-done"));
    EXPECT_TRUE(WaitRun());
    // Every byte of the flood reached the terminal, in order before the marker.
    std::lock_guard guard(terminal_.lock);
    EXPECT_EQ(terminal_.text.find("flood-done"), size_t(kFloodBytes));
}

TEST_F(HostileServerTest, DataPastTheGrantedWindowEndsTheSession) {
    // The window the open offered, and one byte more, in one message.
    const peers::Peer* server = Server("over-window");
    ASSERT_NE(server, nullptr);
    Start(server->Port(), kUser, kPassword);
    WaitRun();
    EXPECT_TRUE(session_->IsClosed());
    // Nothing of that message, nor the marker after it, reached the terminal.
    std::lock_guard guard(terminal_.lock);
    EXPECT_EQ(terminal_.text, "");
}

TEST_F(HostileServerTest, TerminalClosedUnderAPasteFailsTheWriteAndTheNextKey) {
    const peers::Peer* server = Server("close-on-input");
    ASSERT_NE(server, nullptr);
    Start(server->Port(), kUser, kPassword);
    ASSERT_TRUE(WaitLoop());
    EXPECT_TRUE(terminal_.WaitFor("ready"));
    // Far more than the server's window and the channel's queue: the write is cut short at
    // once rather than waiting for window, and once the channel has gone keys fail.
    const std::string paste(8 * 1024 * 1024, 'p');
    const int32_t taken =
        session_->Send(reinterpret_cast<const uint8_t*>(paste.data()), int32_t(paste.size()));
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, int32_t(paste.size()));
    EXPECT_TRUE(WaitRun());
    EXPECT_FALSE(session_->TerminalChannel());
    EXPECT_FALSE(Type("k"));
}

TEST_F(HostileServerTest, UnansweredShellRequestEndsWithTheDisconnect) {
    const peers::Peer* server = Server("silent-shell");
    ASSERT_NE(server, nullptr);
    Start(server->Port(), kUser, kPassword);
    const auto until = std::chrono::steady_clock::now() + terminal_peer::kWait;
    while (Log(*server).find("shell request withheld") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The user disconnects: the wait for the reply ends with the connection.
    session_->Close(nullptr, -1);
    EXPECT_FALSE(WaitRun());
    EXPECT_FALSE(session_->Flags() & kSsh2TerminalGranted);
}

TEST_F(HostileServerTest, KeysTypedIntoAWindowThatNeverOpensAreQueuedAndDisconnectIsPrompt) {
    const peers::Peer* server = Server("tiny-window");
    ASSERT_NE(server, nullptr);
    Start(server->Port(), kUser, kPassword);
    ASSERT_TRUE(WaitLoop());
    EXPECT_TRUE(terminal_.WaitFor("ready"));
    // Forty keys into a window of 16 bytes: every one is taken at once.
    std::atomic<int> typed = 0;
    auto typing = std::async(std::launch::async, [&] {
        for (int i = 0; i < 40; ++i) typed += Type("k") ? 1 : 0;
    });
    if (typing.wait_for(kAtOnce) != std::future_status::ready) {
        // A writer that waits for the window: only the end of the session frees it.
        session_->Close(nullptr, -1);
        FAIL() << "typing waits after " << typed.load() << " keys";
    }
    EXPECT_EQ(typed.load(), 40);
    IDvSsh2ChannelRef terminal = session_->TerminalChannel();
    ASSERT_TRUE(terminal);
    // 16 went out; the rest waits for a window adjustment.
    EXPECT_EQ(session_->QueuedForServer(*terminal), 24u);
    EXPECT_EQ(terminal->remoteWindow.load(), 0u);
    terminal = {};
    const auto start = std::chrono::steady_clock::now();
    session_->Close(nullptr, -1);
    EXPECT_TRUE(WaitRun());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
}

TEST_F(HostileServerTest, AnAgentChannelWithAZeroWindowLeavesTheTerminalWorking) {
    const peers::Peer* server = Server("agent-zero-window");
    ASSERT_NE(server, nullptr);
    beforeRun_ = [&] { session_->EnableAgentForwarding(); };
    Start(server->Port(), kUser, kPassword);
    ASSERT_TRUE(WaitLoop());
    ASSERT_TRUE(terminal_.WaitFor("agent-asked"));
    // The answer to the agent request waits for a window that never opens; the reading thread
    // goes on with the terminal.
    EXPECT_TRUE(Type("ping"));
    EXPECT_TRUE(terminal_.WaitFor("echo:ping"));
    EXPECT_TRUE(session_->AgentForwarding());
    const auto start = std::chrono::steady_clock::now();
    session_->Close(nullptr, -1);
    EXPECT_TRUE(WaitRun());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
}

}  // namespace
