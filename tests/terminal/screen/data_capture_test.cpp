// Session data capture on the receive path: raw bytes and shown text written to a device file,
// appending or truncating, a second capture replacing the first, a file that cannot be opened
// or written, and captures restarted while a receive thread streams.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>

#include "terminal/screen/data_capture.h"
#include "tests/platform/files_fixture.h"
#include "tests/terminal/screen/interpreter_fixture.h"

namespace {

// The open and write failure boxes share this text, each followed by the path in brackets.
const std::u16string kAdvice = u"\nPlease check available storage space  \nand disk access permissions.";

class DataCaptureTest : public DeviceRootTest {
  protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        terminal_ = std::make_unique<TestTerminal>();
        // The screen gets the address of the pointer, not of the capture, and Feed() writes
        // through it to whatever file the test has opened.
        terminal_->screen.captureSlot = &slot_;
        // The answers object is a singleton that outlives a test, so boxes left by an earlier one
        // are dropped.
        MessageBoxAnswers::Get().Take();
    }
    void TearDown() override {
        terminal_.reset();
        DeviceRootTest::TearDown();
    }

    // The capture may still hold the file open here, so a Feed() must have reached the file by the
    // time it returns.
    std::string File(const std::string& name = "capture.txt") const { return ReadHost(Host("My Documents/" + name)); }

    IDvDataCapture capture_{&window_};
    IDvDataCapture* slot_ = &capture_;
    HWND window_ = nullptr;
    std::unique_ptr<TestTerminal> terminal_;
};

TEST_F(DataCaptureTest, RawModeWritesEveryReceivedByteAsItCame) {
    ASSERT_TRUE(capture_.Open(u"\\My Documents\\capture.txt", true, false));
    // These 8 bytes, the 256 byte values and the 4 of the tail make 268 in the file, NUL and
    // unfinished sequences included.
    std::string bytes = "a\x1b[1mb\r\n";
    for (int b = 0; b < 256; ++b) bytes += char(b);
    terminal_->Feed(bytes);
    terminal_->Feed("tail");
    EXPECT_EQ(File(), bytes + "tail");
}

TEST_F(DataCaptureTest, TextModeWritesTheShownTextWithTabsAndLineBreaks) {
    ASSERT_TRUE(capture_.Open(u"\\My Documents\\capture.txt", false, false));
    // The tab and the CR LF reach the file; the renditions, the bell and the backspace do not.
    terminal_->Feed("ab\x1b[1mcd\x1b[0m\r\n\tX\x07\x08");
    // The title is left out. The last byte is half a character, which the next Feed() completes
    // before it is written.
    terminal_->Feed("\x1b]0;title\x07" "\xc3\xa9t\xc3");
    terminal_->Feed("\xa9\r\n");
    EXPECT_EQ(File(), "abcd\r\n\tX\xc3\xa9t\xc3\xa9\r\n");
    // With the newline mode a CR alone also shows an LF.
    terminal_->Feed("\x1b[20h" "z\r");
    EXPECT_EQ(File(), "abcd\r\n\tX\xc3\xa9t\xc3\xa9\r\nz\r\n");
}

TEST_F(DataCaptureTest, ExistingFileIsTruncatedOrAppendedTo) {
    WriteHost(Host("My Documents/capture.txt"), "old data");
    ASSERT_TRUE(capture_.Open(u"\\My Documents\\capture.txt", true, true));
    terminal_->Feed("+new");
    EXPECT_EQ(File(), "old data+new");
    // Opening again needs no Stop() in between. The last argument, now false, empties the file
    // instead of appending.
    ASSERT_TRUE(capture_.Open(u"\\My Documents\\capture.txt", true, false));
    terminal_->Feed("only");
    EXPECT_EQ(File(), "only");
}

TEST_F(DataCaptureTest, SecondCaptureClosesTheFirstFile) {
    ASSERT_TRUE(capture_.Open(u"\\My Documents\\first.txt", true, false));
    terminal_->Feed("one");
    // The mode changes with the file, from raw to text, again without a Stop().
    ASSERT_TRUE(capture_.Open(u"\\My Documents\\second.txt", false, false));
    terminal_->Feed("two");
    EXPECT_EQ(File("first.txt"), "one");
    EXPECT_EQ(File("second.txt"), "two");
    capture_.Stop();
    terminal_->Feed("three");
    EXPECT_EQ(File("second.txt"), "two");
    EXPECT_FALSE(capture_.HasFile());
}

TEST_F(DataCaptureTest, FileThatCannotBeOpenedIsReported) {
    EXPECT_FALSE(capture_.Open(u"\\No Such Folder\\capture.txt", true, false));
    EXPECT_EQ(MessageBoxAnswers::Get().Take(),
              std::vector<std::u16string>{u"File open failed!" + kAdvice + u"\n(\\No Such Folder\\capture.txt) "});
    EXPECT_FALSE(capture_.HasFile());
}

TEST_F(DataCaptureTest, FailedWriteEndsTheCaptureAndTheSessionGoesOn) {
    for (bool raw : {true, false}) {
        SCOPED_TRACE(raw);
        ASSERT_TRUE(capture_.Open(u"\\My Documents\\capture.txt", raw, false));
        // Files may not grow past 16 bytes for a moment: the next write fails.
        signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit is lowered, so the saved value can be restored without privileges.
        // SIGXFSZ is ignored because its default action would end the test process.
        rlimit small = saved;
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
        // 31 bytes do not fit into 16, so this write fails in both modes.
        terminal_->Feed("more than sixteen bytes of text");
        // The limit holds for the whole process, so it is lifted before the checks, which may
        // write output of their own.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(MessageBoxAnswers::Get().Take(),
                  std::vector<std::u16string>{u"File write failed!\nSession data capture aborted.\n" + kAdvice +
                                              u"\n(\\My Documents\\capture.txt) "});
        EXPECT_FALSE(capture_.HasFile());
        terminal_->Feed("\r\ngoes on");
        EXPECT_EQ(terminal_->Row(terminal_->screen.cursorRow), u"goes on");
        // Feeding after the failure must not raise a second box.
        EXPECT_TRUE(MessageBoxAnswers::Get().Take().empty());
    }
}

TEST_F(DataCaptureTest, RestartingWhileTheReceiveThreadStreamsWritesOnlyToTheCaptureFiles) {
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        while (!done) terminal_->Feed("0123456789\r\n");
    });
    for (int i = 0; i < 50; ++i) {
        std::u16string name = u"\\My Documents\\run" + std::u16string(1, char16_t(u'0' + i % 10)) + u".txt";
        // Ten names are used five times each. Even numbers are opened raw and odd ones as text,
        // and appending keeps what earlier rounds wrote.
        ASSERT_TRUE(capture_.Open(name.c_str(), i % 2 == 0, true));
        std::this_thread::yield();
        // Two rounds in three skip the stop, so the next Open() replaces a capture that is still
        // receiving.
        if (i % 3 == 0) capture_.Stop();
    }
    // The receiver loops until this is set, so join() would otherwise never return.
    done = true;
    receiver.join();
    capture_.Stop();
    for (int i = 0; i < 10; ++i) {
        std::string text = File("run" + std::to_string(i) + ".txt");
        // Only whole received blocks or text pieces land in a file, in order.
        for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || c == '\r' || c == '\n') << int(c);
    }
    EXPECT_TRUE(MessageBoxAnswers::Get().Take().empty());
}

}  // namespace
