// Random and escape-heavy byte streams never leave the screen inconsistent: the cursor stays
// inside the terminal area, the scroll region stays valid and the line list stays whole.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/terminal/screen/interpreter_fixture.h"
#include "tests/terminal/screen/screen_fixture.h"

namespace {

// 1,048,576 bytes is the least that a stream feeds; its last chunk may go past it.
constexpr size_t kStreamBytes = 1 << 20;

// Pieces that make random streams reach deep into the parser.
const char* const kFragments[] = {"\033",
                                  "\033[",
                                  "[",
                                  ";",
                                  "?",
                                  "0",
                                  "1",
                                  "2",
                                  "5",
                                  "7",
                                  "10",
                                  "24",
                                  "80",
                                  "999",
                                  "m",
                                  "H",
                                  "J",
                                  "K",
                                  "r",
                                  "L",
                                  "M",
                                  "P",
                                  "@",
                                  "h",
                                  "l",
                                  "A",
                                  "B",
                                  "C",
                                  "D",
                                  "g",
                                  "\033]0;",
                                  "\007",
                                  "\033\\",
                                  "\033(0",
                                  "\016",
                                  "\017",
                                  "\r",
                                  "\n",
                                  "\b",
                                  "\t",
                                  "\xe4\xb8\x80",
                                  "\xc3",
                                  "abc",
                                  "\033#8",
                                  "\033Y",
                                  "\0337",
                                  "\0338",
                                  "\033[?2l",
                                  "\033<",
                                  "\033[5i",
                                  "\033[4i",
                                  "\033c"};

// Feeds random chunks until the byte count is reached and checks the screen after each. Chunks end
// anywhere, so the checks also see the screen in the middle of sequences and characters. With
// fragments, about half of the pieces come from the list and the rest are single random bytes.
void FeedStream(TestTerminal& t, std::mt19937& random, bool fragments) {
    t.screen.SetLineLimit(300);
    std::uniform_int_distribution<int> byte(0, 255);
    // This is a target, not a limit: the longest fragment has 5 bytes, so a chunk aimed at 4096
    // can reach 4100.
    std::uniform_int_distribution<size_t> chunkSize(1, 4096);
    // The upper bound is inclusive, hence the 1 taken off the number of fragments.
    std::uniform_int_distribution<size_t> fragment(0, sizeof(kFragments) / sizeof(kFragments[0]) - 1);
    size_t fed = 0;
    while (fed < kStreamBytes) {
        std::string chunk;
        size_t size = chunkSize(random);
        while (chunk.size() < size) {
            if (fragments && random() % 2 == 0) {
                chunk += kFragments[fragment(random)];
            } else {
                // The standard does not define the distribution for char types, so an int from 0
                // to 255 is drawn and narrowed.
                chunk += char(byte(random));
            }
        }
        t.Feed(chunk);
        // Counts the real size, which can be above the one drawn.
        fed += chunk.size();
        ScreenFixture::ExpectScreenConsistent(t.screen);
        // Stops at the first inconsistent screen. Later chunks would only repeat the failure and
        // bury the one that caused it.
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(InterpreterRandomTest, RandomBytesKeepTheScreenConsistent) {
    // A fixed seed gives the same stream on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(12345);
    TestTerminal t;
    FeedStream(t, random, false);
}

TEST(InterpreterRandomTest, EscapeHeavyStreamsKeepTheScreenConsistent) {
    std::mt19937 random(54321);
    TestTerminal t;
    FeedStream(t, random, true);
}

TEST(InterpreterRandomTest, SmallScreensWithWideTextStayConsistent) {
    std::mt19937 random(777);
    TestTerminal t;
    // Replaces the 80 x 24 cells of the fixture with 3 columns and 2 rows. A wide character needs
    // two of the three columns, and parameters such as 24 or 999 lie far outside, so wrapping and
    // clamping happen all the time.
    t.screen.SetTerminalSize(3, 2);
    FeedStream(t, random, true);
}

}  // namespace
