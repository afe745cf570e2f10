// Raw upload against a recording link: empty and missing files, a link that stops taking
// data, and a link that closes before or after the last block.
#include "transfer/protocols/raw_upload.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "net/link_events.h"
#include "tests/transfer/protocols/transfer_fixture.h"

namespace {

using transfer_test::TestBytes;

class RawUploadTest : public transfer_test::TransferFixture {};

TEST_F(RawUploadTest, AnEmptyFileFinishesAtOnce) {
    WriteHostFile("\\My Documents\\empty", "");
    IDvFileTransfer_RAW transfer(&session_, u"\\My Documents", u"empty");
    ASSERT_TRUE(Start(transfer));
    ASSERT_TRUE(window_.Run(10));
    EXPECT_TRUE(window_.finished);
    EXPECT_FALSE(window_.failed);
    EXPECT_EQ(link_.Take(), "");
    // A link closing after the end changes nothing.
    transfer.OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSED);
    window_.Serve(0);
    EXPECT_FALSE(window_.failed);
}

TEST_F(RawUploadTest, TheBytesGoOutUnchangedAndReceivedBytesAreSwallowed) {
    const std::string content = TestBytes(100000);
    WriteHostFile("\\My Documents\\f.bin", content);
    IDvFileTransfer_RAW transfer(&session_, u"\\My Documents", u"f.bin");
    ASSERT_TRUE(Start(transfer));
    EXPECT_EQ(Feed(transfer, "echo"), 4);
    ASSERT_TRUE(window_.Run(10));
    EXPECT_TRUE(window_.finished);
    EXPECT_TRUE(link_.Take() == content);
}

// Files that cannot be read, and links that fail or close early, are failures shown by the
// timer; none of them is reported as finished.
TEST_F(RawUploadTest, FailuresAreShownAndNeverFinished) {
    UseManualClock();
    const std::string content = TestBytes(1 << 20);
    WriteHostFile("\\My Documents\\big.bin", content);
    struct Case {
        const char* what;
        const char16_t* file;
        int failAfterSends;  // -1: the link takes everything
        bool closeEarly;
        std::u16string name;  // the file name the failure shows, when it replaces the text
        std::u16string status;
    };
    const Case cases[] = {
        {"missing file", u"none.bin", -1, false, u"", u"File read failed. - File transfer aborted."},
        {"link stops taking data", u"big.bin", 1, false, u"", u"File transfer aborted."},
        // The file was closed when the link went, so the text stands in for its name.
        {"link closes halfway", u"big.bin", -1, true, u"File transfer channel closed by peer.",
         u"File transfer aborted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.finished = window_.failed = false;
        window_.statuses.clear();
        link_.failAfterSends = c.failAfterSends;
        link_.sends = 0;
        link_.hold = c.closeEarly;
        IDvFileTransfer_RAW transfer(&session_, u"\\My Documents", c.file);
        const bool started = Start(transfer);
        EXPECT_EQ(started, c.file == std::u16string(u"big.bin"));
        if (c.closeEarly) {
            // The worker is inside its first send when the link goes.
            while (link_.sends.load() == 0) window_.Serve(1);
            std::thread release([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                link_.hold = false;
            });
            transfer.OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSED);
            release.join();
        } else if (started) {
            ASSERT_TRUE(window_.RunUntil([&] { return transfer.failed.load() != 0; }, 10));
        }
        platform::AdvanceManualClock(2000);
        transfer.OnTimer();
        window_.Serve(0);
        EXPECT_TRUE(window_.failed);
        EXPECT_FALSE(window_.finished);
        ASSERT_FALSE(window_.statuses.empty());
        EXPECT_TRUE(window_.statuses.back() == c.status);
        if (!c.name.empty()) {
            EXPECT_TRUE(window_.lastName == c.name);
        }
        link_.Take();
    }
}

}  // namespace
