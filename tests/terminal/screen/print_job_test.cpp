// Local print: the job swallows everything between ESC [ 5 i and ESC [ 4 i, announces itself
// to the terminal window, and ends at its end sequence wherever the chunks split it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/testing/message_pump.h"
#include "terminal/screen/print_job.h"
#include "tests/terminal/screen/interpreter_fixture.h"
#include "tests/terminal/screen/interpreter_window_fixture.h"

namespace {

TEST(PrintJobTest, EndSequenceIsFoundAcrossCallsAndAfterABrokenStart) {
    struct Case {
        std::string first;
        std::string second;
        int32_t takenFirst;
        int32_t takenSecond;
    };
    const Case cases[] = {
        {"data\033[4imore", "", 8, 0}, {"data\033[", "4imore", 6, 2}, {"\033\033[4i", "", 5, 0},
        {"\033[\033[4ix", "", 6, 0},   {"\033[5i\033[4", "i", 7, 1},  {"no end here", "\033[4", 11, 3},
    };
    ScriptedMessageBoxes boxes;
    for (const Case& c : cases) {
        IDvPrintJob job(nullptr, 1252);
        EXPECT_EQ(job.Consume(c.first.data(), int32_t(c.first.size())), c.takenFirst) << c.first;
        if (!c.second.empty()) {
            EXPECT_EQ(job.Consume(c.second.data(), int32_t(c.second.size())), c.takenSecond) << c.first;
        }
        EXPECT_EQ(job.ended != 0, c.first != "no end here") << c.first;
    }
}

using PrintJobWindowTest = TerminalWindowFixture;

// Feeds the chunks on a thread of its own, as a link does, while this thread serves the
// window's requests.
void FeedFromLinkThread(TestTerminal& t, const std::vector<std::string>& chunks) {
    std::atomic<bool> done{false};
    std::thread link([&] {
        for (const std::string& chunk : chunks) t.Feed(chunk);
        done = true;
    });
    while (!done) {
        platform::testing::RunUntilIdle();
        std::this_thread::yield();
    }
    link.join();
    platform::testing::RunUntilIdle();
}

TEST_F(PrintJobWindowTest, JobIsAnnouncedSwallowsItsDataAndEnds) {
    TestTerminal t(window);
    MessageBoxAnswers::Get().Take();
    FeedFromLinkThread(t, {"a\033[5iprinted", " data\033[", "4ib"});
    EXPECT_EQ(RequestLog::Get().Codes(), (std::vector<WPARAM>{TERMREQ_PRINT_START, TERMREQ_PRINT_RUN}));
    EXPECT_EQ(t.Rows(), u"ab");
    EXPECT_EQ(t.screen.printJob, nullptr);
    std::vector<std::u16string> boxes = MessageBoxAnswers::Get().Take();
    ASSERT_EQ(boxes.size(), 1u);  // once, when the end sequence arrives
    EXPECT_TRUE(boxes[0] == u"Local Print" || boxes[0] == u"Local printing is not supported.");
}

TEST_F(PrintJobWindowTest, JobStartedOnTheWindowThreadDoesNotWaitForItself) {
    TestTerminal t(window);
    t.Feed("\033[5i");  // local echo runs on the window's thread
    EXPECT_NE(t.screen.printJob, nullptr);
    EXPECT_EQ(RequestLog::Get().Codes(), (std::vector<WPARAM>{TERMREQ_PRINT_START, TERMREQ_PRINT_RUN}));
    t.Feed("\033[4ix");
    EXPECT_EQ(t.Rows(), u"x");
}

TEST_F(PrintJobWindowTest, DisconnectingEndsTheJobWithoutTheNotice) {
    TestTerminal t(window);
    MessageBoxAnswers::Get().Take();
    t.Feed("\033[5iswallowed");
    ASSERT_NE(t.screen.printJob, nullptr);
    t.screen.SetConnected(false);
    EXPECT_EQ(t.screen.printJob, nullptr);
    t.Feed("shown\033[4i");
    EXPECT_EQ(t.Rows(), u"shown");
    EXPECT_TRUE(MessageBoxAnswers::Get().Take().empty());
}

}  // namespace
