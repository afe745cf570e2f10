// The terminal window of the program, connected to a listener of the test: after each chunk of
// output the screen shows what a paint of the whole window shows, also while the transfer
// notice lies over the terminal and after it is gone.
#include <string>
#include <vector>

#include "platform/testing/screen_capture.h"
#include "tests/app/connected_app_fixture.h"
#include "tests/app/screen_text.h"
#include "transfer/dialogs/transfer_notification.h"

namespace {

class TerminalRepaintAppTest : public ConnectedAppTest {
  protected:
    void SendAndShow(const std::string& bytes, const std::string& marker) {
        ASSERT_EQ(ws::send(peer_, bytes.data(), int(bytes.size()), 0), int(bytes.size()));
        ASSERT_TRUE(ServeUntil([&] { return ScreenText(*app_).find(marker) != std::string::npos; },
                               kProcessPatience));
        platform::testing::RunUntilIdle();
    }
    void ExpectShownIsFresh(const std::string& step) {
        platform::testing::RunUntilIdle();
        int width = 0, height = 0;
        const std::vector<COLORREF> shown = platform::testing::ScreenPixels(&width, &height);
        InvalidateRect(app_->host.session->window, nullptr, FALSE);
        platform::testing::RunUntilIdle();
        const std::vector<COLORREF> fresh = platform::testing::ScreenPixels(&width, &height);
        ASSERT_EQ(shown.size(), fresh.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] != fresh[i]) {
                ADD_FAILURE() << step << ": pixel " << i % size_t(width) << ", " << i / size_t(width)
                              << " differs from a fresh paint";
                return;
            }
        }
    }
    static std::string Numbers(int from, int to) {
        std::string text;
        for (int i = from; i <= to; ++i) text += std::to_string(i) + "\r\n";
        return text;
    }
};

TEST_F(TerminalRepaintAppTest, OutputUnderTheTransferNoticeAndAfterIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(SendAndShow(Numbers(1, 60) + "\x1b[H\x1b[2Jcleared", "cleared"));
    ExpectShownIsFresh("clear after 60 lines");
    ShowTransferNotification(app_->mainWindow, app_->host.session);
    platform::testing::RunUntilIdle();
    ExpectShownIsFresh("notice shown");
    ASSERT_NO_FATAL_FAILURE(SendAndShow(Numbers(61, 90) + "under", "under"));
    ExpectShownIsFresh("output under the notice");
    RemoveTransferNotification();
    ExpectShownIsFresh("notice removed");
    ASSERT_NO_FATAL_FAILURE(SendAndShow("\x1b[?1049h\x1b[H\x1b[2J\x1b[1;20r" + Numbers(1, 30) +
                                            "\x1b[r\x1b[?1049l\x1b[H\x1b[2Jafter",
                                        "after"));
    ExpectShownIsFresh("alternate screen and region");
}

}  // namespace
