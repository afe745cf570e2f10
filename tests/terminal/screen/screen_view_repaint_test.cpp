// What the window shows after each chunk of output equals the same screen painted from scratch:
// scrolls, a fresh page, the reset sequence, an alternate screen and its exit, scroll regions,
// a notice over the terminal, and many small writes from the link thread between paints.
#include <atomic>
#include <string>
#include <thread>

#include "platform/shell.h"
#include "tests/platform/fresh_paint.h"
#include "tests/terminal/screen/screen_view_fixture.h"

namespace {

class ScreenViewRepaintTest : public ScreenViewTest {
  protected:
    // The pixels after the pending paints, compared with a paint of the whole window from
    // scratch; the first differing pixel is named by its cell.
    void ExpectShownIsFresh(const std::string& step) {
        fresh_paint::ExpectShownIsFresh(window, {screen->originX, screen->originY},
                                        {screen->cellWidth, screen->cellHeight}, step);
    }

    static std::string Numbers(int from, int to) {
        std::string text;
        for (int i = from; i <= to; ++i) text += std::to_string(i) + "\r\n";
        return text;
    }
};

TEST_F(ScreenViewRepaintTest, EachStepShowsWhatAFreshPaintShows) {
    struct Step {
        const char* name;
        std::string bytes;
    };
    const Step steps[] = {
        {"seq 1 60", Numbers(1, 60)},
        {"clear", "\x1b[H\x1b[2J"},
        {"text after clear", "$ ls\r\nfile\r\n$ "},
        {"reset sequence", Numbers(1, 30) + "\033c"},
        {"erase below after scrolling", Numbers(1, 40) + "\x1b[5;1H\x1b[J"},
        {"alternate screen",
         "\x1b[?1049h\x1b[H\x1b[2J" + Numbers(1, 18) + "\x1b[20;1H\x1b[7m[0] status\x1b[m"},
        {"region scroll", "\x1b[1;19r\x1b[19;1H" + Numbers(100, 108) + "\x1b[r"},
        {"lines deleted and inserted", "\x1b[3;1H\x1b[4M\x1b[6;1H\x1b[2L"},
        {"reverse index at the top", "\x1b[H\x1bM\x1bM"},
        {"alternate screen exit", "\x1b[?1049l\x1b[r\x1b[H\x1b[2J$ "},
        {"deleted lines at the end of the list", "a\r\nb\r\nc\x1b[1;1H\x1b[3M"},
    };
    for (const Step& step : steps) {
        Feed(step.bytes);
        ExpectShownIsFresh(step.name);
    }
}

TEST_F(ScreenViewRepaintTest, ANoticeOverTheTerminalAndItsRemoval) {
    Feed(Numbers(1, 30));
    SHNOTIFICATIONDATA data{};
    data.cbStruct = sizeof data;
    data.dwID = 1;
    data.npPriority = SHNP_INFORM;
    data.csDuration = DWORD(-1);
    data.hwndSink = window;
    data.pszTitle = u"Notice";
    data.pszHTML = u"File transfer completed.";
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    ExpectShownIsFresh("notice shown");
    Feed(Numbers(31, 45));
    ExpectShownIsFresh("output under the notice");
    ASSERT_EQ(SHNotificationRemove(&data.clsid, 1), S_OK);
    ExpectShownIsFresh("notice removed");
    Feed(Numbers(46, 50));
    ExpectShownIsFresh("output after the notice");
}

// The link thread writes while the window paints: a paint that finds the lock taken must not
// leave a chunk unshown.
TEST_F(ScreenViewRepaintTest, SmallWritesFromTheLinkThreadBetweenPaints) {
    std::atomic<bool> done{false};
    std::thread link([&] {
        for (int i = 0; i < 400; ++i) {
            const std::string chunk = i % 40 == 39 ? "\r\n" : std::string(1, char('a' + i % 26));
            Feed(chunk);
        }
        done = true;
    });
    while (!done) Pump();
    link.join();
    ExpectShownIsFresh("after the writes");
}

}  // namespace
