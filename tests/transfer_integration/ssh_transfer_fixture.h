// What the transfer tests over an SSH session with Debian's OpenSSH server share: the
// terminal window's part for the link (it hands the bytes of the terminal channel to an
// attached transfer first, as the terminal's receive path does, and the link events a transfer
// needs to the progress window, or to the real one through its slot), logging in, and a remote folder the
// test account may write.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "net/link_events.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_ssh.h"
#include "terminal/screen/screen_data.h"
#include "terminal/session/terminal_session.h"
#include "tests/ssh_integration/transport_peer.h"
#include "tests/terminal/links/tcp_link_sink.h"
#include "tests/transfer/protocols/transfer_harness.h"

namespace ssh_transfer {

constexpr int kTransferSeconds = 120;
const std::string kConnected = "100/10";

// The terminal window's part for the link: accepts the host key, reports a terminal size, and
// hands the events a transfer needs to the progress window, as the terminal window does.
class SessionSink : public link_test::RecordingSink {
  public:
    void OnReceive(const char* bytes, int length) override {
        int taken = 0;
        ++inside_;
        IDvTransferReceiver* attached = screen != nullptr ? screen->Transfer() : transfer.load();
        if (attached != nullptr) taken = attached->Receive(reinterpret_cast<const BYTE*>(bytes), length);
        --inside_;
        if (taken < length) RecordingSink::OnReceive(bytes + taken, length - taken);
    }
    // No more bytes to the transfer; returns once the link thread is out of it.
    void Detach(transfer_test::ProgressStandIn& window) {
        if (IDvFileTransfer* attached = transfer.exchange(nullptr)) attached->DetachReceiver();
        window.RunUntil([this] { return inside_.load() == 0; }, 10);
    }
    int OnLinkEvent(int code, LPARAM detail, bool post) override {
        RecordingSink::OnLinkEvent(code, detail, post);
        if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(detail)->result = 6;
        if (code == LINKEVT_GET_TERMINAL_SIZE) {
            auto* size = reinterpret_cast<IDvSshTerminalSize*>(detail);
            size->columns = 80;
            size->rows = 24;
        }
        const bool forTransfer =
            code == LINKEVT_CHANNEL_CLOSED || (code == LINKEVT_STATE && detail == LINKSTATE_CLOSED);
        HWND target = progressSlot != nullptr ? std::atomic_ref<HWND>(*progressSlot).load() : progress;
        if (forTransfer && target != nullptr)
            PostMessageW(target, WM_TRANSFER_LINK_EVENT, WPARAM(code), detail);
        return 0;
    }
    HWND progress = nullptr;
    std::atomic<IDvFileTransfer*> transfer = nullptr;
    // Set when a real progress window runs the transfer: it attaches the transfer to this
    // screen and keeps its handle in the slot.
    IDvScreenData* screen = nullptr;
    HWND* progressSlot = nullptr;

  private:
    std::atomic<int> inside_ = 0;
};

class SshTransferTest : public transport_peer::SshdTest {
  protected:
    void SetUp() override {
        SshdTest::SetUp();
        std::filesystem::create_directories(Host("\\My Documents\\in"));
        // The remote side's folder, which the test account may write.
        char pattern[] = "/tmp/pelican-scp-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        remote_ = pattern;
        std::filesystem::permissions(remote_, std::filesystem::perms::all);
        const passwd* account = ::getpwnam(account_.user.c_str());
        ASSERT_NE(account, nullptr);
        home_ = account->pw_dir;
    }
    void TearDown() override {
        if (link_) {
            link_->Close(1);
            link_.reset();
        }
        std::error_code ignored;
        std::filesystem::remove_all(remote_, ignored);
        SshdTest::TearDown();
    }

    // Logs in; with a copy command, it stands in for "scp" on the remote side.
    void Connect(const std::string& copyCommand = "") {
        ConnectTo(sshd_->Port(), account_.user, account_.password, copyCommand);
    }
    // The same with another server and account.
    void ConnectTo(int port, const std::string& user, const std::string& password,
                   const std::string& copyCommand = "") {
        // A sink of its own for each connection, so that the wait sees this one's events.
        sink_ = std::make_unique<SessionSink>();
        link_ = std::make_unique<IDvLink_SSH>();
        link_->sink = sink_.get();
        sink_->progress = window_.Window();
        link_->Client().SetDataFolder(u"\\ssh");
        auto* options = new IDvLinkOptions_SSH;
        options->host.Assign("127.0.0.1", -1);
        options->port = port;
        options->userName.Assign(user.c_str(), -1);
        options->password.Assign(password.c_str(), -1);
        if (!copyCommand.empty()) options->SetString(kSshKeyRemoteCopyCommand, copyCommand.c_str());
        ASSERT_TRUE(link_->Open(options));
        ASSERT_EQ(sink_->WaitForFirstOf({kConnected, "100/12p"}), kConnected);
        // Transfers open their channels once the session's packet loop runs.
        ASSERT_TRUE(
            window_.RunUntil([&] { return (link_->Client().SessionFlags() & kSsh2LoopRunning) != 0; }, 30));
        slot_ = link_.get();
        session_.linkSlot = &slot_;
        session_.linkType = LINK_SSH;
    }

    // Runs the transfer until it finishes or fails.
    bool Run(IDvFileTransfer& transfer) {
        window_.transfer = &transfer;
        if (!transfer.Start(window_.Window())) return false;
        return window_.Run(kTransferSeconds);
    }
    void ExpectFinished() {
        EXPECT_TRUE(window_.finished);
        EXPECT_FALSE(window_.failed);
    }
    void ExpectFailed() {
        EXPECT_TRUE(window_.failed);
        EXPECT_FALSE(window_.finished);
    }

    transfer_test::ProgressStandIn window_;
    std::unique_ptr<SessionSink> sink_;
    std::unique_ptr<IDvLink_SSH> link_;
    IDvLink* slot_ = nullptr;
    IDvTerminalSession session_;
    std::filesystem::path remote_;
    std::filesystem::path home_;
};

}  // namespace ssh_transfer
