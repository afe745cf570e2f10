// The macro runner in a terminal window: lines, comments, escapes and commands sent to the
// link; #waitfor armed before the line it answers and matched across blocks; the waits of
// #wait, #sendwait and quiet time on the device clock; stopping, deleting and the finish post.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/file_utils.h"
#include "terminal/screen/macro_runner.h"
#include "terminal/session/session_macro.h"
#include "tests/terminal/session/terminal_window_fixture.h"

namespace terminal_window_test {
namespace {

class MacroRunnerTest : public TerminalWindowTest {
  protected:
    void Queue(const std::vector<std::u16string>& lines) {
        for (const std::u16string& line : lines)
            ASSERT_TRUE(QueueMacroLine(*session, line.c_str(), int32_t(line.size())));
    }
    void Start() { ASSERT_TRUE(StartMacroRunner(*session)); }

    // Serves the window (and moves the device clock on by `tickMs` a round) until `done`
    // holds; false after 10 s of real time.
    bool RunUntil(const std::function<bool()>& done, uint64_t tickMs = 0) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            Pump();
            if (done()) return true;
            if (tickMs) device_.AdvanceClock(tickMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // `rounds` rounds of serving the window, moving the clock on and feeding `text` (when given).
    void Serve(int rounds, uint64_t tickMs, const std::string& text = {}) {
        for (int i = 0; i < rounds; ++i) {
            Pump();
            if (!text.empty()) Feed(text);
            device_.AdvanceClock(tickMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Feeds `text` again and again (the runner may not be waiting yet) until `bytes` were sent.
    bool FeedUntilSent(const std::string& text, const std::string& bytes) {
        return RunUntil(
            [&] {
                if (record.Sent() == bytes) return true;
                Feed(text);
                return false;
            },
            100);
    }
    bool Finished() { return RunUntil([&] { return session->macroRunner == nullptr; }, 100); }
    bool SentIs(const std::string& bytes, uint64_t tickMs = 0) {
        return RunUntil([&] { return record.Sent() == bytes; }, tickMs);
    }
};

TEST_F(MacroRunnerTest, LinesCommentsEscapesAndCommandsSendWhatTheyMean) {
    Queue({u"  abc   // a comment", u"// dropped", u"", u"#send \\x1b[A", u"##list", u"#nonsense x",
           u"#SEND \"quoted\\tand\"", u"\\x41\\\\"});
    Start();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(record.Sent(), "abc\r\r\x1b[A#list\rnonsense x\rquoted\tandA\\\r");
}

TEST_F(MacroRunnerTest, MacroFilesInUtf8AndUtf16AreLoadedLineByLine) {
    const std::string utf8 = "\xEF\xBB\xBF" "first // note\r\n// skipped\r\n#send caf\xC3\xA9\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("first // note\r\n// skipped\r\n#send caf")) utf16 += std::string{c, '\0'};
    utf16 += std::string("\xE9\0\n\0", 4);
    for (const std::string& file : {utf8, utf16}) {
        record.Clear();
        WriteDeviceFile(u"\\macro.txt", file);
        ASSERT_TRUE(QueueMacroLine(*session, u"#sendwait 1", -1));
        ASSERT_EQ(LoadTextFile(u"\\macro.txt", IDvMacroRunner::OnMacroFileLine, session->macroRunner), 1);
        EXPECT_EQ(session->macroRunner->LineCount(), 3u);
        Start();
        // The terminal's code page is 1252: the e-acute goes out as one byte.
        ASSERT_TRUE(SentIs("first\rcaf\xE9", 100)) << record.Sent();
        ASSERT_TRUE(Finished());
    }
}

TEST_F(MacroRunnerTest, WaitforIsArmedBeforeItsLineIsSent) {
    // The host answers inside the send of the line itself.
    link->onSend = [&](const std::string& bytes) {
        if (bytes != "\r" || record.Sent() != "user\r") return;
        Feed("Pass");
        Feed("word: ");
    };
    Queue({u"user", u"#waitfor \"Password:\"", u"secret"});
    Start();
    ASSERT_TRUE(SentIs("user\rsecret\r", 100));
    EXPECT_TRUE(Finished());
}

TEST_F(MacroRunnerTest, AnAnswerInsideTheSendEndsAWaitForAnyText) {
    // #sendwait 0: each line (the #sendwait line too) waits for any received text. The host
    // answers "one" before its send returns and then says nothing more.
    link->onSend = [&](const std::string& bytes) {
        if (bytes == "\r" && record.Sent() == "one\r") Feed("ok");
    };
    Queue({u"#sendwait 0", u"one", u"two"});
    Start();
    EXPECT_TRUE(RunUntil(
        [&] {
            if (record.Sent().empty()) Feed("go");
            return record.Sent() == "one\rtwo\r";
        },
        100))
        << record.Sent();
    session->macroRunner->RequestStop();  // "two" gets no answer
    EXPECT_TRUE(Finished());
}

TEST_F(MacroRunnerTest, PatternsAreFoundWhereverBlocksSplitThem) {
    Queue({u"#waitfor aab", u"one", u"#waitfor \"PaSS\"", u"two"});
    Start();
    ASSERT_TRUE(RunUntil([&] {
        Feed("xaa");
        Feed("ab");
        return record.Sent() == "one\r";
    }));
    ASSERT_TRUE(RunUntil(
        [&] {
            Feed("pa");
            Feed("ss");
            return record.Sent() == "one\rtwo\r";
        },
        100));
    EXPECT_TRUE(Finished());
}

TEST_F(MacroRunnerTest, LinesThatArmNothingWaitByTheirOwnRule) {
    struct Case {
        std::vector<std::u16string> lines;
        std::vector<std::string> feeds;  // fed one by one; "after" must come only after the last
    };
    const Case cases[] = {
        {{u"#wait 500", u"#waitfor x", u"after"}, {"x"}},
        {{u"#wait 0", u"#waitfor x", u"after"}, {"any", "x"}},
        {{u"#waitfor a", u"#waitfor b", u"after"}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        record.Clear();
        Queue(c.lines);
        Start();
        // Time passes and the earlier texts come again and again: still nothing is sent.
        Serve(60, 100);
        for (size_t i = 0; i + 1 < c.feeds.size(); ++i) Serve(60, 100, c.feeds[i]);
        EXPECT_EQ(record.Sent(), "");
        ASSERT_TRUE(FeedUntilSent(c.feeds.back(), "after\r")) << record.Sent();
        ASSERT_TRUE(Finished());
    }
}

TEST_F(MacroRunnerTest, QuietTimeWaitsUntilTheHostIsSilent) {
    Queue({u"one", u"two"});  // the default wait: 300 ms without received text
    Start();
    ASSERT_TRUE(SentIs("one\r"));
    for (int i = 0; i < 5; ++i) {
        device_.AdvanceClock(200);
        Feed("x");
        Pump();
    }
    EXPECT_EQ(record.Sent(), "one\r");
    ASSERT_TRUE(SentIs("one\rtwo\r", 100));
}

TEST_F(MacroRunnerTest, LiteralLinesAreSentExactlyAsGiven) {
    const std::u16string password = u"#wait 5 // \\x41 ";
    ASSERT_TRUE(QueueMacroLine(*session, u"#waitfor word:", -1));
    ASSERT_TRUE(QueueMacroLine(*session, password.c_str(), int32_t(password.size()), true));
    Start();
    ASSERT_TRUE(FeedUntilSent("Password:", "#wait 5 // \\x41 \r"));
}

TEST_F(MacroRunnerTest, CancellingAWaitingMacroEndsItAtOnce) {
    Queue({u"#waitfor never", u"after"});
    Start();
    Pump();
    macroAnswer = 1;
    EXPECT_TRUE(ConfirmMacroAbort(session));
    ASSERT_TRUE(RunUntil([&] { return session->macroRunner == nullptr; }));
    EXPECT_EQ(record.Sent(), "");
}

TEST_F(MacroRunnerTest, AStoppedRunnersLatePostLeavesItsSuccessorRunning) {
    Queue({u"#waitfor never"});
    Start();
    IDvMacroRunner* old = session->macroRunner;
    old->RequestStop();
    ASSERT_EQ(WaitForSingleObject(old->Thread(), 5000), WAIT_OBJECT_0);  // its post is queued
    // Replaced before the post is served.
    ASSERT_TRUE(DeleteMacroRunner(*session));
    Queue({u"#waitfor z", u"end"});
    Start();
    Pump();
    ASSERT_NE(session->macroRunner, nullptr);
    EXPECT_TRUE(FeedUntilSent("z", "end\r"));
}

TEST_F(MacroRunnerTest, DeletingARunnerBlockedInASendWaitsForItsThread) {
    Queue({u"blocked"});
    Start();
    // This thread serves nothing: the runner blocks in its first send until the deletion's
    // wait serves it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(DeleteMacroRunner(*session));
    EXPECT_EQ(session->macroRunner, nullptr);
}

TEST_F(MacroRunnerTest, ReceivedTextCompletingAWaitforRacesTheFinishPost) {
    // The receive thread keeps matching while the runner advances through its #waitfor lines,
    // ends, and its post deletes it.
    for (int lines : {1, 50}) {
        SCOPED_TRACE(lines);
        for (int i = 0; i < lines; ++i) Queue({u"#waitfor ok"});
        std::atomic<bool> stop{false};
        auto* streaming = new RecordingLink(&record);
        streaming->sink = session->processor;
        delete session->link;
        session->link = link = streaming;
        link->StartThread([&] {
            while (!stop) link->sink->OnReceive("ok", 2);
        });
        Start();
        // One message at a time: the stream keeps the queue from ever being idle.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (session->macroRunner != nullptr && std::chrono::steady_clock::now() < limit) {
            MSG message;
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        }
        EXPECT_EQ(session->macroRunner, nullptr);
        stop = true;
        EXPECT_TRUE(WaitForLinkThread(link->Thread(), INFINITE));
    }
}

}  // namespace
}  // namespace terminal_window_test
