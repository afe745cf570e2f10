// The terminal window of the program, connected to a listener of the test: after each chunk of
// output the screen shows what a paint of the whole window from scratch shows, after a fresh
// page and a reset, while the transfer notice lies over the terminal and after it is gone.
#include <string>

#include "tests/app/connected_app_fixture.h"
#include "tests/app/screen_text.h"
#include "tests/platform/fresh_paint.h"
#include "transfer/dialogs/transfer_notification.h"

namespace {

class TerminalRepaintAppTest : public ConnectedAppTest {
  protected:
    void SendAndShow(const std::string& bytes, const std::string& marker) {
        ASSERT_EQ(ws::send(peer_, bytes.data(), int(bytes.size()), 0), int(bytes.size()));
        // A paint refused while the chunk was read leaves the link thread to invalidate the
        // window after the text is there: the chunk is shown once that paint has been made.
        const auto& screen = *static_cast<IDvScreenData_TextTerm*>(app_->host.session->screen);
        ASSERT_TRUE(ServeUntil(
            [&] { return ScreenText(*app_).find(marker) != std::string::npos && screen.repaintPending == 0; },
            kProcessPatience));
        platform::testing::RunUntilIdle();
    }
    // The first pixel of the terminal window that differs from a paint of the whole window
    // from scratch, named by its cell.
    void ExpectShownIsFresh(const std::string& step) {
        const auto& screen = *static_cast<IDvScreenData_TextTerm*>(app_->host.session->screen);
        fresh_paint::ExpectShownIsFresh(app_->host.session->window, {screen.originX, screen.originY},
                                        {screen.cellWidth, screen.cellHeight}, step);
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
    ASSERT_NO_FATAL_FAILURE(SendAndShow(Numbers(1, 40) + "\033cfresh state", "fresh state"));
    ExpectShownIsFresh("reset after 40 lines");
    ShowTransferNotification(app_->mainWindow, app_->host.session);
    platform::testing::RunUntilIdle();
    ExpectShownIsFresh("notice shown");
    ASSERT_NO_FATAL_FAILURE(SendAndShow(Numbers(61, 90) + "under", "under"));
    ExpectShownIsFresh("output under the notice");
    RemoveTransferNotification();
    ExpectShownIsFresh("notice removed");
    ASSERT_NO_FATAL_FAILURE(SendAndShow(
        "\x1b[?1049h\x1b[H\x1b[2J\x1b[1;20r" + Numbers(1, 30) + "\x1b[r\x1b[?1049l\x1b[H\x1b[2Jafter",
        "after"));
    ExpectShownIsFresh("alternate screen and region");
}

}  // namespace
