// Typing into the terminal window: each special key sends its key-map sequence (cursor and
// keypad modes, Shift and Ctrl alternatives, Break), the character that follows a sent key is
// not sent again, characters and composed text go out in the session's code page, and typing
// is dropped in view mode, without a connected link and while a macro runs.
#include <atomic>
#include <string>
#include <thread>

#include "tests/terminal/session/terminal_window_fixture.h"

namespace terminal_window_test {
namespace {

using platform::testing::KeyDown;
using platform::testing::KeyUp;

enum Modifier { kNone, kShift, kControl, kAlt };

struct KeyCase {
    const char* name;
    int key;
    Modifier modifier;
    const char* modes;  // bytes fed to the interpreter first (ESC [ ? 1 h, ESC =)
    std::string sent;
    bool breakWorks = false;
    int breaks = 0;
};

void PressWith(int key, Modifier modifier) {
    const int held = modifier == kShift ? VK_SHIFT : modifier == kControl ? VK_CONTROL : VK_MENU;
    if (modifier != kNone) KeyDown(held);
    KeyDown(key);
    KeyUp(key);
    if (modifier != kNone) KeyUp(held);
}

TEST_F(TerminalWindowTest, EachKeySendsItsSequenceOnce) {
    const KeyCase cases[] = {
        {"F1", VK_F1, kNone, "", "\x1bOP"},
        {"Shift F1", VK_F1, kShift, "", "\x1b[23~"},
        {"F12", VK_F12, kNone, "", "\x1b[24~"},
        {"F3 has no entry", VK_F3, kNone, "", ""},
        {"Up", VK_UP, kNone, "", "\x1b[A"},
        {"Up, cursor keys mode", VK_UP, kNone, "\x1b[?1h", "\x1bOA"},
        {"Left, cursor keys mode", VK_LEFT, kNone, "\x1b[?1h", "\x1bOD"},
        {"Right", VK_RIGHT, kNone, "", "\x1b[C"},
        // With Shift the arrows scroll the view.
        {"Shift Up", VK_UP, kShift, "", ""},
        {"Home", VK_HOME, kNone, "", "\x1b[1~"},
        {"Delete", VK_DELETE, kNone, "", "\x1b[3~"},
        // Editing keys have no alternative: the cursor keys mode leaves them alone.
        {"Page Down, cursor keys mode", VK_NEXT, kNone, "\x1b[?1h", "\x1b[6~"},
        {"Enter", VK_RETURN, kNone, "", "\r"},
        {"Enter, newline mode", VK_RETURN, kNone, "\x1b[20h", "\r\n"},
        // The file gives no alternative Enter or Backspace: the key sends nothing, and neither
        // does the LF or DEL that Ctrl makes of the key's character.
        {"Ctrl Enter", VK_RETURN, kControl, "", ""},
        {"Backspace", VK_BACK, kNone, "", "\x7f"},
        {"Ctrl Backspace", VK_BACK, kControl, "", ""},
        {"Keypad 5", VK_NUMPAD0 + 5, kNone, "", "5"},
        {"Keypad 5, application keypad", VK_NUMPAD0 + 5, kNone, "\x1b=", "\x1bOu"},
        {"Keypad +, application keypad", VK_ADD, kNone, "\x1b=", "\x1bOk"},
        // Keys without a sequence go out as their characters.
        {"letter", 'A', kNone, "", "a"},
        {"Shift letter", 'A', kShift, "", "A"},
        {"Ctrl C", 'C', kControl, "", "\x03"},
        {"Escape", VK_ESCAPE, kNone, "", "\x1b"},
        {"Tab", VK_TAB, kNone, "", "\t"},
        // Alt combinations belong to the host.
        {"Alt F1", VK_F1, kAlt, "", ""},
        {"Alt letter", 'A', kAlt, "", ""},
        // Break: the link's break alone; a link without one sends the key's character.
        {"Ctrl Break", VK_CANCEL, kControl, "", "", true, 1},
        {"Ctrl Break without break", VK_CANCEL, kControl, "", "\x03", false, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpScreen(1252);
        link->breakWorks = c.breakWorks;
        Feed(c.modes);
        Pump();
        record.Clear();
        PressWith(c.key, c.modifier);
        Pump();
        EXPECT_EQ(record.Sent(), c.sent);
        EXPECT_EQ(record.breaks, c.breaks);
        EXPECT_EQ(session->suppressedChar, 0) << "a character was left to drop";
    }
}

TEST_F(TerminalWindowTest, KeypadEnterSendsItsOwnSequenceInApplicationKeypadMode) {
    // The keypad's Enter is Enter with the extended-key bit.
    const LPARAM keypadEnter = 1 | LPARAM(0x1C) << 16 | LPARAM(1) << 24;
    Feed("\x1b=");
    Pump();
    record.Clear();
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, keypadEnter);
    Pump();
    EXPECT_EQ(record.Sent(), "\x1bOM");
    Feed("\x1b>");
    record.Clear();
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, keypadEnter);
    Pump();
    EXPECT_EQ(record.Sent(), "\r");
}

TEST_F(TerminalWindowTest, LocalEchoShowsBackspaceAndEnterButNotOtherSequences) {
    Screen().mode |= MODE_LOCAL_ECHO;
    Screen().SetKeySequence(KEYMAP_BACKSPACE, false, "\b", 1);
    Feed("x\r\nab");
    platform::testing::PressKey(VK_BACK);
    platform::testing::PressKey(VK_UP);
    platform::testing::PressKey(VK_RETURN);
    platform::testing::TypeText(u"c");
    Pump();
    EXPECT_EQ(record.Sent(), "\b\x1b[A\rc");
    // BS and CR were echoed, the arrow was not (the cursor stayed on the second line), and the
    // typed character was.
    const std::vector<std::u16string> lines = ScreenLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"x");
    EXPECT_EQ(lines[1], u"cb");
}

TEST_F(TerminalWindowTest, EnterTypedWhileTheReceiveThreadChangesTheModesIsSentOnce) {
    // The key handler asks whether local echo is on while the interpreter rewrites the mode
    // bits on the receive thread: the thread sanitizer holds both to the screen's lock.
    std::atomic<bool> done = false;
    std::thread host([&] {
        for (int i = 0; i < 500; ++i) Feed("a\x1b[?25l\x1b[?25h\r\n");
        done = true;
    });
    size_t presses = 0;
    while (!done) {
        platform::testing::PressKey(VK_RETURN);
        Pump();
        ++presses;
    }
    host.join();
    EXPECT_EQ(record.Sent(), std::string(presses, '\r'));
}

struct CodePageCase {
    int32_t codePage;
    std::u16string typed;
    std::string sent;
};

TEST_F(TerminalWindowTest, CharactersAndComposedTextGoOutInTheSessionCodePage) {
    const CodePageCase cases[] = {
        {1252, u"\u00e9\u20ac", "\xe9\x80"},
        {65001, u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
        {437, u"\u00e9", "\x82"},
        {932, u"\u65e5\u672c", "\x93\xfa\x96\x7b"},
    };
    for (const CodePageCase& c : cases) {
        SCOPED_TRACE(c.codePage);
        SetUpScreen(c.codePage);
        platform::testing::TypeText(c.typed);
        Pump();
        EXPECT_EQ(record.Sent(), c.sent);
        record.Clear();
        platform::testing::ComposeText(c.typed);
        Pump();
        EXPECT_EQ(record.Sent(), c.sent);
    }
}

TEST_F(TerminalWindowTest, TypingIsDroppedWhereItMustNotReachTheHost) {
    struct DropCase {
        const char* name;
        std::function<void()> arrange;
        bool keysDropped;  // view mode drops text only: keys still send their sequences
    };
    const DropCase cases[] = {
        {"view mode", [&] { Screen().SetViewFlags(VIEW_BROWSE_MODE, true); }, false},
        {"link not connected", [&] { link->connected = false; }, true},
        {"session closing", [&] { session->processor->OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSING, false); },
         true},
        {"no link",
         [&] {
             delete session->link;
             session->link = nullptr;
         },
         true},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpScreen(1252);
        c.arrange();
        Pump();
        passedOn.clear();
        platform::testing::TypeText(u"x");
        platform::testing::ComposeText(u"y");
        platform::testing::PressKey(VK_F1);
        Pump();
        EXPECT_EQ(record.Sent(), c.keysDropped ? "" : "\x1bOP");
        EXPECT_FALSE(WasPassedOn(WM_CHAR, 'x')) << "a dropped character reached the host";
    }
}

TEST_F(TerminalWindowTest, TypingWhileAMacroRunsAsksWhetherToStopIt) {
    // The window only asks whether a runner is there; this one is never touched.
    IDvMacroRunner* runner = reinterpret_cast<IDvMacroRunner*>(&record);
    Screen().macroSlot = &runner;
    macroAnswer = 0;
    platform::testing::PressKey(VK_F1);
    platform::testing::TypeText(u"x");
    platform::testing::ComposeText(u"y");
    Pump();
    EXPECT_EQ(macroQuestions, 3);
    EXPECT_EQ(record.Sent(), "") << "a key typed during a macro was sent";
    Screen().macroSlot = nullptr;
    platform::testing::TypeText(u"x");
    Pump();
    EXPECT_EQ(record.Sent(), "x");
    EXPECT_EQ(macroQuestions, 3);
}

}  // namespace
}  // namespace terminal_window_test
