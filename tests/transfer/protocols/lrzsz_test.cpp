// ZMODEM, XMODEM and XMODEM-1K against lrzsz (sz, rz, sx, rx) on the far side of a socat
// pseudo-terminal pair: files go both ways and arrive byte for byte; a link cut halfway ends
// the transfer as failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/strings.h"
#include "net/link_events.h"
#include "tests/transfer/protocols/transfer_fixture.h"
#include "transfer/protocols/xmodem_download.h"
#include "transfer/protocols/xmodem_upload.h"
#include "transfer/protocols/zmodem_download.h"
#include "transfer/protocols/zmodem_upload.h"

namespace {

using transfer_test::PtyLink;
using transfer_test::ReadFile;
using transfer_test::TestBytes;
using transfer_test::WriteFile;

constexpr int kTransferSeconds = 120;

class LrzszTest : public transfer_test::TransferFixture {
  protected:
    void SetUp() override {
        TransferFixture::SetUp();
        remote_ = host_ / "remote";
        std::filesystem::create_directories(remote_);
        std::filesystem::create_directories(Host("\\My Documents\\in"));
    }

    // The program runs behind a second pseudo-terminal that socat opens: in raw mode as a
    // serial line would be, or (for the shell) with the line discipline of a login terminal.
    std::unique_ptr<PtyLink> Remote(const std::string& command) {
        auto link = std::make_unique<PtyLink>();
        const std::string mode = command == "sh" ? ",pty,echo=0,setsid,ctty" : ",pty,raw,echo=0,setsid,ctty";
        EXPECT_TRUE(link->Spawn({"socat", "-", "SYSTEM:" + command + mode}, remote_.string(), true));
        slot_ = link.get();
        return link;
    }

    // Runs the transfer on the link until it ends, then detaches it.
    bool Run(PtyLink& link, IDvFileTransfer& transfer, bool startsOk = true) {
        link.Attach(&transfer);
        EXPECT_EQ(Start(transfer), startsOk);
        const bool ended = window_.Run(kTransferSeconds);
        link.Detach();
        return ended;
    }

    void ExpectFinished() {
        EXPECT_TRUE(window_.finished);
        EXPECT_FALSE(window_.failed);
    }

    std::filesystem::path remote_;
};

TEST_F(LrzszTest, ZmodemDownloadFromSz) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.bin", TestBytes(300000, 1)}, {"empty.txt", ""}, {"small.txt", "hello\r\n"}};
    std::string names;
    for (const auto& [name, bytes] : files) {
        WriteFile(remote_ / name, bytes);
        names += " " + name;
    }
    std::unique_ptr<PtyLink> link = Remote("sz -q" + names);
    IDvFileTransfer_ZMODEM_DN transfer(&session_, TRANSFER_OVERWRITE, u"\\My Documents\\in");
    ASSERT_TRUE(Run(*link, transfer));
    ExpectFinished();
    for (const auto& [name, bytes] : files) {
        EXPECT_TRUE(ReadFile(Host("\\My Documents\\in\\" + name)) == bytes) << name;
    }
}

// The upload types "rz" and a return for the host's shell, which starts the receiver.
TEST_F(LrzszTest, ZmodemUploadToRzStartedFromTheShell) {
    WriteFile(Host("\\My Documents\\up.bin"), TestBytes(200000, 2));
    WriteFile(Host("\\My Documents\\sub\\two.txt"), "second file\n");
    WriteFile(Host("\\My Documents\\zero"), "");
    std::unique_ptr<PtyLink> link = Remote("sh");
    IDvStringArray files;
    files.Add(u"up.bin");
    files.Add(u"sub\\two.txt");
    files.Add(u"zero");
    IDvFileTransfer_ZMODEM_UP transfer(&session_, u"\\My Documents", files);
    ASSERT_TRUE(Run(*link, transfer));
    ExpectFinished();
    EXPECT_TRUE(ReadFile(remote_ / "up.bin") == ReadFile(Host("\\My Documents\\up.bin")));
    EXPECT_EQ(ReadFile(remote_ / "two.txt"), "second file\n");
    EXPECT_TRUE(std::filesystem::exists(remote_ / "zero"));
    EXPECT_EQ(std::filesystem::file_size(remote_ / "zero"), 0u);
}

TEST_F(LrzszTest, XmodemBothBlockSizesBothWays) {
    struct Case {
        const char* what;
        std::string send;     // the sender's command, or empty for an upload
        std::string receive;  // the receiver's command, or empty for a download
        bool oneK;
        size_t size;
    };
    // Sizes that fill their last block exactly, so that the padding does not show.
    const Case cases[] = {
        {"sx 128", "sx -q f.bin", "", false, 128 * 77},
        {"sx -k", "sx -k -q f.bin", "", true, 1024 * 40 + 128 * 3},
        {"rx 128", "", "rx -q f.bin", false, 128 * 90},
        {"rx 1K", "", "rx -q f.bin", true, 1024 * 50 + 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.finished = window_.failed = false;
        const std::string content = TestBytes(c.size, unsigned(c.size));
        std::filesystem::remove(remote_ / "f.bin");
        std::unique_ptr<PtyLink> link;
        if (!c.send.empty()) {
            WriteFile(remote_ / "f.bin", content);
            link = Remote(c.send);
            IDvFileTransfer_XMODEM_DN transfer(&session_, u"\\My Documents\\in", u"f.bin");
            ASSERT_TRUE(Run(*link, transfer));
            ExpectFinished();
            EXPECT_TRUE(ReadFile(Host("\\My Documents\\in\\f.bin")) == content);
        } else {
            WriteFile(Host("\\My Documents\\f.bin"), content);
            link = Remote(c.receive);
            IDvFileTransfer_XMODEM_UP transfer(&session_, u"\\My Documents", u"f.bin", c.oneK);
            ASSERT_TRUE(Run(*link, transfer));
            ExpectFinished();
            // rx has written its last block by the time it acknowledges the EOT.
            EXPECT_TRUE(ReadFile(remote_ / "f.bin") == content);
        }
    }
}

// The link drops while data flow: each engine ends as failed, never as finished.
TEST_F(LrzszTest, ALinkCutHalfwayFails) {
    WriteFile(remote_ / "big.bin", TestBytes(4 << 20, 5));
    // Uploads go under another name, so that a receiver cut off mid-file leaves nothing in
    // the way of the downloads.
    WriteFile(Host("\\My Documents\\up.bin"), TestBytes(4 << 20, 6));
    struct Case {
        const char* what;
        std::string command;
        std::function<IDvFileTransfer*()> make;
        bool upload;
    };
    IDvStringArray files;
    files.Add(u"up.bin");
    const Case cases[] = {
        {"zmodem download", "sz -q big.bin",
         [&] { return new IDvFileTransfer_ZMODEM_DN(&session_, TRANSFER_OVERWRITE, u"\\My Documents\\in"); },
         false},
        {"zmodem upload", "sh",
         [&] { return new IDvFileTransfer_ZMODEM_UP(&session_, u"\\My Documents", files); }, true},
        {"xmodem download", "sx -k -q big.bin",
         [&] { return new IDvFileTransfer_XMODEM_DN(&session_, u"\\My Documents\\in", u"big.bin"); }, false},
        {"xmodem upload", "rx -q up.bin",
         [&] { return new IDvFileTransfer_XMODEM_UP(&session_, u"\\My Documents", u"up.bin", true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.finished = window_.failed = false;
        std::unique_ptr<PtyLink> link = Remote(c.command);
        std::unique_ptr<IDvFileTransfer> transfer(c.make());
        link->Attach(transfer.get());
        ASSERT_TRUE(Start(*transfer));
        // Wait until a good part of the file is on its way.
        ASSERT_TRUE(window_.RunUntil([&] { return transfer->done.load() > (256 << 10); }, kTransferSeconds));
        link->Cut();
        window_.Serve(50);
        transfer->OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSED);
        window_.Run(10);
        link->Detach();
        EXPECT_TRUE(window_.failed);
        EXPECT_FALSE(window_.finished);
        transfer.reset();
        window_.transfer = nullptr;
    }
}

}  // namespace
