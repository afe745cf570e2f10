// The SSH2 terminal session against Debian's OpenSSH server (tests/peers/sshd.sh), logged in with
// the test account's password: a shell whose output reaches the sink and which takes typed
// input, window changes seen by `stty size`, an exec channel beside the terminal, and a paste of
// several megabytes that has to wait for the server's window (sshd re-keys during it, too).
#include <gtest/gtest.h>

#include <string>

#include "tests/peers/peer.h"
#include "tests/ssh_integration/ssh2_terminal_peer.h"

namespace {

using terminal_peer::Output;

class SshdTerminalTest : public terminal_peer::TerminalRunTest {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
        server_ = peers::Shared("sshd.sh", {}, &error);
        ASSERT_NE(server_, nullptr) << error;
    }
    void StartShell() {
        ASSERT_NE(server_, nullptr);
        Start(server_->Port(), account_.user, account_.password);
        ASSERT_TRUE(WaitLoop());
        ASSERT_TRUE(session_->Flags() & kSsh2TerminalGranted);
    }
    // The shell's exit ends the terminal channel, the loop and the run.
    void ExitShell() {
        EXPECT_TRUE(Type("exit\n"));
        EXPECT_TRUE(WaitRun());
        EXPECT_FALSE(session_->TerminalChannel());
    }

    static inline peers::TestAccount account_;
    static inline const peers::Peer* server_ = nullptr;
};

TEST_F(SshdTerminalTest, ShellTakesInputAndFollowsWindowChanges) {
    StartShell();
    // The marker is split in the command so that only the shell's output holds it whole.
    EXPECT_TRUE(Type("echo mark''er-$((6*7))\n"));
    EXPECT_TRUE(terminal_.WaitFor("marker-42"));
    EXPECT_TRUE(Type("stty size\n"));
    EXPECT_TRUE(terminal_.WaitFor("24 80"));
    EXPECT_TRUE(session_->ResizeTerminal(132, 50, 0, 0));
    EXPECT_TRUE(Type("stty size\n"));
    EXPECT_TRUE(terminal_.WaitFor("50 132"));
    // The login has forgotten the password.
    EXPECT_EQ(options_.password.length, 0);
    ExitShell();
}

TEST_F(SshdTerminalTest, PasteIntoTheTerminalArrivesWhole) {
    StartShell();
    // In raw mode the pseudo-terminal passes every byte on; sshd stops reading the channel while
    // the terminal's input queue is full, so the paste moves only as the window is refilled.
    constexpr size_t kPasteBytes = 3 * 1024 * 1024;
    std::string paste(kPasteBytes, '\0');
    for (size_t i = 0; i < paste.size(); ++i) paste[i] = char('a' + i * 7 % 26);
    EXPECT_TRUE(Type("stty raw -echo; echo go''-on; head -c " + std::to_string(kPasteBytes) +
                     " | sha1sum; stty sane\n"));
    ASSERT_TRUE(terminal_.WaitFor("go-on"));
    // Far more than the channel's send queue: sent as a transfer's worker sends, waiting.
    EXPECT_EQ(session_->Send(reinterpret_cast<const uint8_t*>(paste.data()), int32_t(paste.size()), true),
              int32_t(paste.size()));
    EXPECT_TRUE(terminal_.WaitFor(transport_peer::Sha1Hex(paste)));
    ExitShell();
}

TEST_F(SshdTerminalTest, ExecChannelBesideTheTerminalAndAPasteBeyondTheWindow) {
    StartShell();
    Output exec;
    IDvSsh2ChannelRef channel = session_->OpenSessionChannel();
    ASSERT_TRUE(channel);
    channel->sinkContext.store(&exec);
    channel->dataSink.store(Output::Sink);
    channel->exitStatus.store(-1);
    // Several times the server's window, so the writer must wait for its adjustments.
    constexpr size_t kPasteBytes = 6 * 1024 * 1024;
    std::string paste(kPasteBytes, '\0');
    for (size_t i = 0; i < paste.size(); ++i) paste[i] = char(i * 131 % 251);

    ASSERT_TRUE(session_->SendExec(*channel, "sha1sum"));
    EXPECT_TRUE(session_->WriteChannel(*channel, reinterpret_cast<const uint8_t*>(paste.data()),
                                       int32_t(paste.size())));
    EXPECT_TRUE(session_->SendChannelEof(*channel));
    EXPECT_TRUE(exec.WaitFor(transport_peer::Sha1Hex(paste)));
    // sshd sends the exit status and closes; the channel leaves the list, the terminal stays.
    EXPECT_EQ(WaitForSingleObject(channel->closedEvent, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(channel->exitStatus.load(), 0);
    EXPECT_TRUE(Type("echo still''-here\n"));
    EXPECT_TRUE(terminal_.WaitFor("still-here"));
    ExitShell();
}

}  // namespace
