// A running file transfer on the receive path: it sees every received block first, and only
// the bytes it leaves reach the raw capture and the screen.
#include <gtest/gtest.h>

#include <string>

#include "terminal/screen/data_capture.h"
#include "terminal/screen/transfer_receiver.h"
#include "tests/platform/files_fixture.h"
#include "tests/terminal/screen/interpreter_fixture.h"

namespace {

// Takes the first `take` bytes of each block (all with -1) and keeps what it saw.
class TakingTransfer : public IDvTransferReceiver {
  public:
    int Receive(const BYTE* data, int length) override {
        seen.append(reinterpret_cast<const char*>(data), size_t(length));
        return take < 0 ? length : std::min(take, length);
    }
    int take = 0;
    std::string seen;
};

class TransferReceiveTest : public DeviceRootTest {
  protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        terminal_ = std::make_unique<TestTerminal>();
        terminal_->screen.captureSlot = &captureSlot_;
        terminal_->screen.transferSlot = &transferSlot_;
        ASSERT_TRUE(capture_.Open(u"\\My Documents\\capture.txt", true, false));
    }
    void TearDown() override {
        terminal_.reset();
        DeviceRootTest::TearDown();
    }
    std::string Captured() const { return ReadHost(Host("My Documents/capture.txt")); }

    HWND window_ = nullptr;
    IDvDataCapture capture_{&window_};
    IDvDataCapture* captureSlot_ = &capture_;
    TakingTransfer transfer_;
    IDvTransferReceiver* transferSlot_ = nullptr;
    std::unique_ptr<TestTerminal> terminal_;
};

TEST_F(TransferReceiveTest, TransferConsumesTheLeadingBytesBeforeCaptureAndScreen) {
    struct Case {
        int take;
        std::string passedOn;
    };
    const Case cases[] = {
        {-1, ""},         // all of it: nothing else sees the block
        {5, "row"},       // the transfer's end: the rest is the host's prompt
        {0, "12345row"},  // nothing taken
        {99, ""},         // a claim past the block's end takes just the block
    };
    transferSlot_ = &transfer_;
    std::string captured;
    for (const Case& c : cases) {
        transfer_.take = c.take;
        transfer_.seen.clear();
        terminal_->Feed("12345row");
        EXPECT_EQ(transfer_.seen, "12345row") << c.take;
        captured += c.passedOn;
        EXPECT_EQ(Captured(), captured) << c.take;
    }
    EXPECT_EQ(terminal_->Row(0), u"row12345row");
}

TEST_F(TransferReceiveTest, WithoutTransferEveryByteGoesOn) {
    terminal_->Feed("plain");
    EXPECT_TRUE(transfer_.seen.empty());
    EXPECT_EQ(terminal_->Row(0), u"plain");
    EXPECT_EQ(Captured(), "plain");
}

}  // namespace
