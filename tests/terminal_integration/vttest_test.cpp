// Debian's vttest driven through the interpreter on a pseudo-terminal: its output goes into the
// screen, the interpreter's answers (device attributes, status and cursor reports) go back to
// it, and the test steps through its menus with the keys it asks for, checking key lines of each
// test screen.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/terminal/screen/interpreter_window_fixture.h"

namespace {

constexpr const char* kVttest = "/usr/bin/vttest";
constexpr int kReadChunk = 4096;
// How long a screen may take to come up: vttest answers at once, so this only bounds a hang.
constexpr auto kScreenTimeout = std::chrono::seconds(10);
// The prompts vttest writes last before it reads the keyboard.
constexpr const char* kMainMenu = "Enter choice number (0 - 12):";
constexpr const char* kSubMenu = "Enter choice number (0 - 7):";
constexpr const char* kNextScreen = "Push <RETURN>";

class VttestTest : public TerminalWindowFixture {
  protected:
    void SetUp() override {
        TerminalWindowFixture::SetUp();
        if (::access(kVttest, X_OK) != 0) GTEST_SKIP() << "vttest is not installed";
        terminal_ = std::make_unique<TestTerminal>(window);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        child_ = ::forkpty(&master_, nullptr, nullptr, &size);
        ASSERT_GE(child_, 0) << "forkpty: " << errno;
        if (child_ == 0) {
            // Only async-signal-safe calls between fork and exec: the parent has threads.
            const char* argv[] = {kVttest, nullptr};
            const char* envp[] = {"TERM=vt100", "LINES=24", "COLUMNS=80", "PATH=/usr/bin:/bin", nullptr};
            ::execve(kVttest, const_cast<char* const*>(argv), const_cast<char* const*>(envp));
            ::_exit(127);
        }
    }

    void TearDown() override {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            int status = 0;
            ::waitpid(child_, &status, 0);
        }
        if (master_ >= 0) ::close(master_);
        terminal_.reset();
        TerminalWindowFixture::TearDown();
    }

    // A row as it shows, without the blanks at its end: a tab the screen keeps at the end of a
    // line spans to the next tab stop.
    std::string Row(int32_t row) const {
        const IDvScreenLine* line = terminal_->screen.LineAtRow(row);
        std::u16string cells;
        for (int32_t i = 0; line != nullptr && i < line->length; ++i) {
            if (line->text[i] == CHAR_TAB) {
                const int32_t column = int32_t(cells.size());
                cells.resize(size_t(std::max(terminal_->screen.tabStops.Next(column), column + 1)), u' ');
            } else {
                cells += line->text[i];
            }
        }
        std::string text = Utf8(cells);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    // The rows joined by '|'.
    std::string Screen() const {
        std::string all;
        for (int32_t r = 0; r < terminal_->screen.rows; ++r) all += Row(r) + "|";
        return all;
    }
    bool ScreenHas(const std::string& text) const { return Screen().find(text) != std::string::npos; }

    // Moves vttest's output into the interpreter and the interpreter's answers back, until
    // vttest has written `text` since the last keys typed (a prompt it writes last before it
    // reads); false once vttest stops writing for too long or exits, and from then on.
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kScreenTimeout;
        char buffer[kReadChunk];
        size_t from = typedAt_;
        while (!lost_ && transcript_.find(text, from) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{master_, POLLIN, 0};
            int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            ssize_t got = ready > 0 ? ::read(master_, buffer, sizeof buffer) : 0;
            if (got <= 0) {
                lost_ = true;
                break;
            }
            // Only the new bytes and the end of the old ones can complete `text`.
            from = std::max(typedAt_, transcript_.size() - std::min(transcript_.size(), text.size()));
            transcript_.append(buffer, size_t(got));
            terminal_->processor.OnReceive(buffer, int(got));
            SendAnswers();
        }
        return !lost_;
    }

    void SendAnswers() {
        std::string answers = RequestLog::Get().Answers();
        RequestLog::Get().Clear();
        if (!answers.empty()) Write(answers);
    }

    void Type(const std::string& keys) {
        typedAt_ = transcript_.size();
        Write(keys);
    }

    void Write(const std::string& keys) {
        size_t done = 0;
        while (done < keys.size()) {
            ssize_t put = ::write(master_, keys.data() + done, keys.size() - done);
            if (put < 0 && errno == EINTR) continue;
            ASSERT_GT(put, 0) << "write to vttest: " << errno;
            done += size_t(put);
        }
    }

    // Picks a main-menu item once vttest asks for one.
    void Choose(const std::string& item) {
        ASSERT_TRUE(WaitFor(kMainMenu)) << Dump();
        Type(item + "\r");
    }

    // Goes on to the next test screen: the first after a menu choice, else RETURN past this one.
    void Next() {
        if (transcript_.find(kNextScreen, typedAt_) != std::string::npos) Type("\r");
        ASSERT_TRUE(WaitFor(kNextScreen)) << Dump();
    }

    std::string Dump() const {
        std::string all;
        for (int32_t r = 0; r < terminal_->screen.rows; ++r) all += Row(r) + "\n";
        return all;
    }

    std::unique_ptr<TestTerminal> terminal_;
    int master_ = -1;
    pid_t child_ = -1;
    std::string transcript_;  // all vttest wrote
    size_t typedAt_ = 0;      // the transcript's length when keys were last typed
    bool lost_ = false;       // a wait ran out: later ones fail at once
};

// Menu 1: the frames of *'s and +'s and of E's, autowrap with control characters mixed in,
// control characters inside sequences and leading zeros in parameters. The second frame is
// drawn in 132 columns, which the screen does not have; it is passed over.
TEST_F(VttestTest, CursorMovements) {
    Choose("1");
    Next();
    const std::string stars(80, '*');
    const std::string pluses = "*" + std::string(78, '+') + "*";
    EXPECT_EQ(Row(0), stars);
    EXPECT_EQ(Row(1), pluses);
    EXPECT_EQ(Row(2), "*+" + std::string(76, ' ') + "+*");
    EXPECT_EQ(Row(8), "*+" + std::string(8, ' ') + std::string(60, 'E') + std::string(8, ' ') + "+*");
    EXPECT_EQ(Row(9), "*+        E" + std::string(58, ' ') + "E        +*");
    EXPECT_EQ(Row(10), "*+        E The screen should be cleared,  and have an unbroken bor- E        +*");
    EXPECT_EQ(Row(13), "*+        E with  one (1) free position around it.    Push <RETURN>  E        +*");
    EXPECT_EQ(Row(15), Row(8));
    EXPECT_EQ(Row(22), pluses);
    EXPECT_EQ(Row(23), stars);

    Next();                                 // the 132-column frame
    for (int pass = 0; pass < 2; ++pass) {  // autowrap, then again after the column switch
        Next();
        SCOPED_TRACE(pass);
        EXPECT_EQ(Row(0), "Test of autowrap, mixing control and print characters.");
        for (int r = 2; r <= 19; ++r) {
            EXPECT_EQ(Row(r), char('I' + r - 2) + std::string(78, ' ') + char('i' + r - 2)) << "row " << r;
        }
    }
    Next();
    for (int r = 3; r <= 6; ++r) EXPECT_EQ(Row(r), "A B C D E F G H I") << "row " << r;
    Next();
    EXPECT_EQ(Row(0), "Test of leading zeros in ESC sequences.");
    EXPECT_EQ(Row(3), "This is a correct sentence");
    Type("\r");
    EXPECT_TRUE(WaitFor(kMainMenu)) << Dump();
}

// Menu 2 up to the save/restore screen: wrap-around, tab stops, the 80-column screens of the
// column-mode test, scrolling regions, origin mode, renditions and the saved cursor.
TEST_F(VttestTest, ScreenFeatures) {
    Choose("2");
    Next();
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Row(r), std::string(80, '*')) << "row " << r;
    EXPECT_EQ(Row(3), "");
    EXPECT_EQ(Row(4), "This should be three identical lines of *'s completely filling");

    Next();
    EXPECT_EQ(Row(0), Row(1)) << "tab stops set one by one against those set every sixth column";
    EXPECT_EQ(Row(1), "      *     *     *     *     *     *     *     *     *     *     *     *     *");

    for (const char* background : {"light", "dark"}) {
        Next();  // 132 columns
        Next();
        EXPECT_EQ(Row(2), std::string("  This is 80 column mode, ") + background + " background.");
        EXPECT_EQ(Row(19), std::string(19, ' ') + "This is 80 column mode, " + background +
                               " background.Push <RETURN>");
    }
    for (int scroll = 0; scroll < 4; ++scroll) Next();  // soft and jump scrolling

    Next();
    EXPECT_EQ(Row(22), "This line should be the one above the bottom of the screen. Push <RETURN>");
    EXPECT_EQ(Row(23), "Origin mode test. This line should be at the bottom of the screen.");
    Next();
    EXPECT_EQ(Row(0), "This line should be at the top of the screen. Push <RETURN>");
    EXPECT_EQ(Row(23), "Origin mode test. This line should be at the bottom of the screen.");

    for (const char* background : {"Dark", "Light"}) {
        Next();
        EXPECT_TRUE(ScreenHas("Graphic rendition test pattern:")) << Dump();
        EXPECT_TRUE(ScreenHas("     underline blink negative               bold underline blink negative"));
        EXPECT_TRUE(ScreenHas(std::string(background) + " background. Push <RETURN>"));
    }

    Next();
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Row(r), "AAAAA") << "row " << r;
    EXPECT_TRUE(ScreenHas("stars:     **********  **********  **********  **********  **********"));
    EXPECT_TRUE(ScreenHas("x'es:      xxxxxxxxxx  xxxxxxxxxx  xxxxxxxxxx  xxxxxxxxxx  xxxxxxxxxx"));
}

// Menu 8 in 80 columns: the insert/delete line accordion, insert mode, delete character, the
// staggered right column and insert character.
TEST_F(VttestTest, InsertAndDelete) {
    Choose("8");
    Next();
    for (int r = 0; r < 24; ++r) {
        if (r == 3) continue;  // the prompt
        EXPECT_EQ(Row(r), std::string(80, char('A' + r))) << "row " << r;
    }
    EXPECT_EQ(Row(3).substr(0, 59), "Screen accordion test (Insert & Delete Line). Push <RETURN>");
    Next();
    EXPECT_EQ(Row(0), std::string(80, 'A'));
    EXPECT_EQ(Row(23), std::string(80, 'X'));
    EXPECT_TRUE(ScreenHas("|Top line: A's, bottom line: X's, this line, nothing more. Push <RETURN>|"))
        << Dump();
    Next();
    EXPECT_EQ(Row(0), "A" + std::string(78, '*') + "B");
    Next();
    EXPECT_EQ(Row(0), "AB");
    Next();
    for (int r = 0; r < 24; ++r) {
        if (r == 3 || r == 4) continue;  // the prompt
        EXPECT_EQ(Row(r), std::string(size_t(79 - r), char('A' + r))) << "row " << r;
    }
    Next();  // and then each row shortened by 40 characters more
    for (int r = 0; r < 24; ++r) {
        if (r == 3 || r == 4) continue;
        EXPECT_EQ(Row(r), std::string(size_t(39 - r), char('A' + r))) << "row " << r;
    }
    Next();
    const std::string letters = "  A B C D E F G H I J K L M N O P Q R S T U V W X Y Z";
    EXPECT_EQ(Row(2), letters);
    EXPECT_EQ(Row(3), "below:");
    EXPECT_EQ(Row(5), letters) << Dump();
}

// Menu 6: the status, cursor position and device attributes reports reach vttest through the
// pty and it finds them correct.
TEST_F(VttestTest, TerminalReports) {
    Choose("6");
    ASSERT_TRUE(WaitFor(kSubMenu)) << Dump();
    Type("3\r");
    Next();
    EXPECT_TRUE(ScreenHas("Report is: <27> [ 0 n  -- means \"TERMINAL OK\"")) << Dump();
    EXPECT_TRUE(ScreenHas("Report is: <27> [ 5 ; 1 R  -- OK")) << Dump();
    Type("\r");
    ASSERT_TRUE(WaitFor(kSubMenu)) << Dump();
    Type("4\r");
    Next();
    EXPECT_TRUE(ScreenHas("Report is: <27> [ ? 1 ; 2 c  -- means VT100 with AVO")) << Dump();
    Type("\r");
    ASSERT_TRUE(WaitFor(kSubMenu)) << Dump();
    Type("0\r");
    EXPECT_TRUE(WaitFor(kMainMenu)) << Dump();
}

// Menu 6 items 5 and 6: the secondary and tertiary attribute requests, which this terminal does
// not answer, leave nothing of themselves on the screen. vttest waits for an answer; a RETURN
// stands for one, as a user would type it, and vttest reports it at row 3, column 10.
TEST_F(VttestTest, UnansweredAttributeRequestsLeaveNoTrace) {
    struct Item {
        const char* choice;
        std::string heading;
        std::string request;
    };
    const Item items[] = {{"5", "Testing Secondary Device Attributes (Firmware version)", "\033[>c"},
                          {"6", "Testing Tertiary Device Attributes (unit ID)", "\033[=c"}};
    auto screenOf = [](const std::vector<std::pair<int, std::string>>& rows) {
        std::string all;
        for (int r = 0; r < 24; ++r) {
            for (const auto& [at, text] : rows) {
                if (at == r) all += text;
            }
            all += "|";
        }
        return all;
    };
    Choose("6");
    for (const Item& item : items) {
        SCOPED_TRACE(item.choice);
        ASSERT_TRUE(WaitFor(kSubMenu)) << Dump();
        Type(std::string(item.choice) + "\r");
        ASSERT_TRUE(WaitFor(item.request)) << Dump();
        EXPECT_EQ(Screen(), screenOf({{0, item.heading}})) << Dump();
        Type("\r");
        ASSERT_TRUE(WaitFor(kNextScreen)) << Dump();
        EXPECT_EQ(
            Screen(),
            screenOf({{0, item.heading}, {2, std::string(10, ' ') + "<13>  failed"}, {22, "Push <RETURN>"}}))
            << Dump();
        Type("\r");
    }
    ASSERT_TRUE(WaitFor(kSubMenu)) << Dump();
    Type("0\r");
    EXPECT_TRUE(WaitFor(kMainMenu)) << Dump();
}

// Menu 7: cursor movement and erasing in VT52 mode draw the framed box, and the identify
// request is answered as a VT100 emulating a VT52; the terminal is back in ANSI mode after.
TEST_F(VttestTest, Vt52Mode) {
    Choose("7");
    Next();
    const std::string indent(9, ' ');
    EXPECT_EQ(Row(0), indent + std::string(61, '*'));
    for (int r = 1; r <= 22; ++r) EXPECT_EQ(Row(r).substr(0, 11), indent + "*!") << "row " << r;
    EXPECT_EQ(Row(1), indent + "*!" + std::string(57, ' ') + "!*");
    EXPECT_EQ(Row(9), indent + "*!    The screen should be cleared, and have a centered    !*");
    EXPECT_EQ(Row(23), Row(0));
    Next();
    EXPECT_TRUE(ScreenHas("This is the special graphics character set:")) << Dump();
    Next();
    EXPECT_TRUE(ScreenHas("Response was  <27> / Z   -- OK (means VT100 emulating VT52)")) << Dump();
    Type("\r");
    EXPECT_TRUE(WaitFor(kMainMenu)) << Dump();
}

}  // namespace
