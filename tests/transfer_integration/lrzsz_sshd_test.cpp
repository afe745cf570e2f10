// ZMODEM, XMODEM and XMODEM-1K with lrzsz run in the shell of an SSH session with Debian's
// OpenSSH server: the terminal channel carries the protocol; what is left over reaches the
// screen. A session cut halfway ends the transfer as failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/transfer_integration/ssh_transfer_fixture.h"
#include "transfer/protocols/xmodem_download.h"
#include "transfer/protocols/xmodem_upload.h"
#include "transfer/protocols/zmodem_download.h"
#include "transfer/protocols/zmodem_upload.h"

namespace {

using transfer_test::ReadFile;
using transfer_test::TestBytes;
using transfer_test::WriteFile;

class LrzszShellTest : public ssh_transfer::SshTransferTest {
  protected:
    // Logs in and types the command in the remote folder; the transfer then takes the bytes.
    void Shell(const std::string& command) {
        Connect();
        Type("cd " + remote_.string() + " && echo ready-$((6*7))\n");
        ASSERT_TRUE(sink_->WaitForText("ready-42"));
        if (!command.empty()) Type(command + "\n");
    }
    void Type(const std::string& text) {
        link_->Send(reinterpret_cast<const BYTE*>(text.data()), int(text.size()));
    }
    // Waits until the remote program has exited: one still ending reads the terminal, and would
    // swallow the next command typed.
    bool WaitForExit(const char* program) {
        const std::string probe = "pgrep -u " + account_.user + " -x " + program + " >/dev/null";
        return window_.RunUntil([&] { return std::system(probe.c_str()) != 0; }, 10);
    }
    // Runs the transfer with the terminal's bytes going to it first.
    bool RunAttached(IDvFileTransfer& transfer) {
        sink_->transfer = &transfer;
        const bool ended = Run(transfer);
        sink_->Detach(window_);
        return ended;
    }
};

TEST_F(LrzszShellTest, ZmodemBothWays) {
    const std::string content = TestBytes(3 << 20, 11);
    WriteFile(remote_ / "down.bin", content);
    Shell("sz -q down.bin");
    IDvFileTransfer_ZMODEM_DN down(&session_, TRANSFER_OVERWRITE, u"\\My Documents\\in");
    ASSERT_TRUE(RunAttached(down));
    ExpectFinished();
    EXPECT_TRUE(ReadFile(Host("\\My Documents\\in\\down.bin")) == content);

    // The upload types "rz" for the shell itself.
    window_.finished = false;
    WriteFile(Host("\\My Documents\\up.bin"), TestBytes(2 << 20, 12));
    WriteFile(Host("\\My Documents\\empty"), "");
    IDvStringArray files;
    files.Add(u"up.bin");
    files.Add(u"empty");
    IDvFileTransfer_ZMODEM_UP up(&session_, u"\\My Documents", files);
    ASSERT_TRUE(RunAttached(up));
    ExpectFinished();
    EXPECT_TRUE(ReadFile(remote_ / "up.bin") == ReadFile(Host("\\My Documents\\up.bin")));
    EXPECT_TRUE(std::filesystem::exists(remote_ / "empty"));
    // The shell goes on afterwards.
    Type("echo after-$((7*7))\n");
    EXPECT_TRUE(sink_->WaitForText("after-49"));
}

TEST_F(LrzszShellTest, XmodemAndXmodem1KBothWays) {
    const std::string content = TestBytes(1024 * 64 + 128 * 2, 13);
    WriteFile(remote_ / "x.bin", content);
    Shell("sx -k -q x.bin");
    IDvFileTransfer_XMODEM_DN down(&session_, u"\\My Documents\\in", u"x.bin");
    ASSERT_TRUE(RunAttached(down));
    ExpectFinished();
    EXPECT_TRUE(ReadFile(Host("\\My Documents\\in\\x.bin")) == content);
    ASSERT_TRUE(WaitForExit("sx"));

    for (bool oneK : {false, true}) {
        SCOPED_TRACE(oneK);
        window_.finished = false;
        window_.failed = false;
        WriteFile(Host("\\My Documents\\u.bin"), TestBytes(1024 * 20, oneK ? 14 : 15));
        std::filesystem::remove(remote_ / "u.bin");
        // The sender runs before rx starts, so that rx's first 'C' reaches it and not the terminal.
        IDvFileTransfer_XMODEM_UP up(&session_, u"\\My Documents", u"u.bin", oneK);
        sink_->transfer = &up;
        window_.transfer = &up;
        ASSERT_TRUE(up.Start(window_.Window()));
        Type("rx -q u.bin\n");
        const bool ended = window_.Run(ssh_transfer::kTransferSeconds);
        sink_->Detach(window_);
        ASSERT_TRUE(ended);
        ExpectFinished();
        EXPECT_TRUE(window_.RunUntil(
            [&] { return ReadFile(remote_ / "u.bin") == ReadFile(Host("\\My Documents\\u.bin")); }, 10));
        ASSERT_TRUE(WaitForExit("rx"));
    }
}

// The session ends while the data flow (the server side is killed): failed, never finished.
TEST_F(LrzszShellTest, ASessionCutHalfwayFails) {
    WriteFile(remote_ / "big.bin", TestBytes(64 << 20, 16));
    Shell("sz -q big.bin");
    IDvFileTransfer_ZMODEM_DN down(&session_, TRANSFER_OVERWRITE, u"\\My Documents\\in");
    sink_->transfer = &down;
    window_.transfer = &down;
    ASSERT_TRUE(down.Start(window_.Window()));
    ASSERT_TRUE(
        window_.RunUntil([&] { return down.done.load() > (1 << 20); }, ssh_transfer::kTransferSeconds));
    // The link drops as a cut network would end it: the session goes, the link reports closed.
    link_->Close(0);
    window_.Run(30);
    sink_->Detach(window_);
    ExpectFailed();
}

}  // namespace
