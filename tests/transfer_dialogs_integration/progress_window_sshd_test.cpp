// The progress window running transfers over a session with Debian's OpenSSH server: an SCP
// download whose figures it shows and whose end the completion notice announces once, an SCP
// download cancelled halfway that is announced by nothing, and a ZMODEM download from sz in
// the remote shell, whose bytes reach the transfer through the screen's transfer slot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/shell.h"
#include "terminal/screen/screen_data_textterm.h"
#include "tests/transfer_integration/ssh_transfer_fixture.h"
#include "transfer/dialogs/transfer_notification.h"
#include "transfer/dialogs/transfer_progress_window.h"
#include "transfer/protocols/scp_download.h"
#include "transfer/protocols/zmodem_download.h"

namespace {

namespace fs = std::filesystem;
using transfer_test::ReadFile;
using transfer_test::TestBytes;
using transfer_test::WriteFile;

class ProgressWindowSshdTest : public ssh_transfer::SshTransferTest {
  protected:
    void TearDown() override {
        RemoveTransferNotification();
        SshTransferTest::TearDown();
    }
    // The terminal's part: a screen for the window to attach the transfer to.
    void Attach() {
        session_.screen = new IDvScreenData_TextTerm(nullptr);
        session_.connected = 1;
        sink_->screen = session_.screen;
        sink_->progressSlot = &progressSlot_;
    }
    IDvFileTransfer* ScpDownload(const fs::path& remote) {
        IDvStringArray list;
        const std::string text = remote.string();
        const std::u16string wide(text.begin(), text.end());
        list.Add(wide.c_str());
        return IDvFileTransfer_SCP_DN::Create(&session_, u"\\My Documents\\in", TRANSFER_OVERWRITE, list);
    }
    void Type(const std::string& text) {
        link_->Send(reinterpret_cast<const BYTE*>(text.data()), int(text.size()));
    }

    HWND progressSlot_ = nullptr;
};

TEST_F(ProgressWindowSshdTest, ScpDownloadEndsWithOneCompletionNotice) {
    const std::string content = TestBytes(64 << 20, 21);
    WriteFile(remote_ / "big.bin", content);
    Connect();
    Attach();
    IDvFileTransfer* transfer = ScpDownload(remote_ / "big.bin");
    ASSERT_NE(transfer, nullptr);
    EXPECT_TRUE(RunTransferWithProgress(nullptr, transfer, &progressSlot_));
    EXPECT_EQ(progressSlot_, nullptr);
    EXPECT_EQ(session_.screen->Transfer(), nullptr);
    EXPECT_TRUE(ReadFile(Host("\\My Documents\\in\\big.bin")) == content);
    EXPECT_EQ(platform::Notifications().size(), 1u);
}

TEST_F(ProgressWindowSshdTest, ScpDownloadCancelledHalfwayIsNotAnnounced) {
    WriteFile(remote_ / "big.bin", TestBytes(256 << 20, 22));
    Connect();
    Attach();
    IDvFileTransfer* transfer = ScpDownload(remote_ / "big.bin");
    ASSERT_NE(transfer, nullptr);
    // The user presses Abort once a few megabytes are on disk.
    std::atomic<bool> stop = false;
    const fs::path local = Host("\\My Documents\\in\\big.bin");
    std::thread user([&] {
        std::error_code ignored;
        while (!stop && !(fs::exists(local, ignored) && fs::file_size(local, ignored) > (4u << 20)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!stop) PostMessageW(std::atomic_ref<HWND>(progressSlot_).load(), WM_COMMAND, IDCANCEL, 0);
    });
    const bool finished = RunTransferWithProgress(nullptr, transfer, &progressSlot_);
    stop = true;
    user.join();
    EXPECT_FALSE(finished);
    EXPECT_TRUE(platform::Notifications().empty());
    std::error_code ignored;
    EXPECT_LT(fs::file_size(local, ignored), uintmax_t(256) << 20);
}

TEST_F(ProgressWindowSshdTest, ZmodemDownloadFromSzThroughTheScreen) {
    const std::string content = TestBytes(3 << 20, 23);
    WriteFile(remote_ / "z.bin", content);
    Connect();
    Type("cd " + remote_.string() + " && echo ready-$((6*7))\n");
    ASSERT_TRUE(sink_->WaitForText("ready-42"));
    Attach();
    Type("sz -q z.bin\n");
    auto* transfer = new IDvFileTransfer_ZMODEM_DN(&session_, TRANSFER_OVERWRITE, u"\\My Documents\\in");
    EXPECT_TRUE(RunTransferWithProgress(nullptr, transfer, &progressSlot_));
    EXPECT_TRUE(ReadFile(Host("\\My Documents\\in\\z.bin")) == content);
    // The Enter pressed after ZMODEM gives the shell's next prompt; the shell goes on.
    Type("echo after-$((7*7))\n");
    EXPECT_TRUE(sink_->WaitForText("after-49"));
}

}  // namespace
