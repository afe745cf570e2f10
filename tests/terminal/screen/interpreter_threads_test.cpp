// The receive path on a link thread against the UI thread: local echo never waits for held
// output nor blocks while the link thread holds the screen and sends to the window, and the
// two threads together keep the screen consistent (run under the thread sanitizer as well).
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "platform/testing/message_pump.h"
#include "tests/terminal/screen/interpreter_window_fixture.h"
#include "tests/terminal/screen/screen_fixture.h"

namespace {

using InterpreterThreadsTest = TerminalWindowFixture;

TEST_F(InterpreterThreadsTest, LocalEchoIgnoresHeldOutput) {
    TestTerminal t(window);
    ASSERT_TRUE(t.screen.HoldOutput(true, false));
    t.Feed("echoed");  // on the window's thread, as local echo is
    EXPECT_EQ(t.Rows(), u"echoed");
}

TEST_F(InterpreterThreadsTest, LocalEchoWaitsForTheLinkThreadWhileServingItsRequest) {
    TestTerminal t(window);
    HANDLE locked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread link([&] {
        EnterCriticalSection(&t.screen.lock);
        SetEvent(locked);
        // The link thread asks the window for something while it holds the screen.
        SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_SET_TITLE, reinterpret_cast<LPARAM>(u"title"));
        t.screen.WriteText("link ", 5);
        LeaveCriticalSection(&t.screen.lock);
    });
    WaitForSingleObject(locked, INFINITE);
    t.Feed("echo");
    link.join();
    CloseHandle(locked);
    EXPECT_EQ(t.Rows(), u"link echo");
    EXPECT_EQ(RequestLog::Get().Codes(), std::vector<WPARAM>{TERMREQ_SET_TITLE});
}

TEST_F(InterpreterThreadsTest, LinkThreadAndWindowThreadShareTheScreen) {
    TestTerminal t(window);
    t.screen.SetLineLimit(200);
    std::atomic<bool> done{false};
    std::thread link([&] {
        std::mt19937 random(99);
        const std::string pieces[] = {
            "text ",        "\r\n",   "\033[5;5H",  "\033[2J", "\033[1;31mred\033[m", "\033[6n",
            "\033]2;t\007", "\033[L", "\033[3;10r", "\033[r",  std::string(100, 'w')};
        for (int i = 0; i < 3000; ++i) t.Feed(pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))]);
        done = true;
    });
    int rounds = 0;
    while (!done) {
        t.Feed("local\r\n");
        t.processor.SetModeBits(MODE_LOCAL_ECHO, rounds % 2 == 0);
        if (++rounds % 50 == 0) t.screen.Reset(rounds % 100 == 0);
        platform::testing::RunUntilIdle();
    }
    link.join();
    platform::testing::RunUntilIdle();
    ScreenFixture::ExpectScreenConsistent(t.screen);
    EXPECT_GT(rounds, 0);
}

}  // namespace
