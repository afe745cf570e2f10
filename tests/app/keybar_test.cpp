// The keybar and the control-character picker on the headless device, connected to a listener
// of the test: every key and every control character reaches the link as its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/control_picker.h"
#include "app/keybar.h"
#include "app/menu_bars.h"
#include "app/sliding_keybar.h"
#include "platform/shell.h"
#include "platform/testing/device_input.h"
#include "tests/app/connected_app_fixture.h"
#include "tests/common/kit/window_test_support.h"

namespace {

using platform::testing::PressKey;
using platform::testing::RunUntilIdle;
using platform::testing::TypeText;

class KeybarTest : public ConnectedAppTest {
  protected:
    // The popup form: the sliding keybar is the default.
    void StartConnected() {
        Start();
        app_->options.defaults.block.optionFlags &= uint16_t(~OPTION_USE_SLIDING_KEYBAR);
        UseKeyMap();
        Connect();
    }
    // The next dialog runs `drive` once it is idle.
    void WhenShown(std::function<void(HWND dialog)> drive) {
        device_.Script().AnswerDialog(IDCANCEL, [drive = std::move(drive)](HWND dialog) {
            ASSERT_TRUE(RunUntilIdle());
            drive(dialog);
            RunUntilIdle();
        });
    }
    // Runs the popup keybar with `drive` inside it.
    void InKeybar(std::function<void(HWND keybar)> drive) {
        WhenShown(std::move(drive));
        Command(IDM_KEYBAR);
    }
    // The picker from the keybar's Ctrl key (second page, hot character 'a'), with `drive`.
    void InPicker(std::function<void(HWND picker)> drive) {
        app_->keybar.pageOffset = 0;
        device_.Script().AnswerDialog(IDCANCEL, [](HWND) {
            ASSERT_TRUE(RunUntilIdle());
            TypeText(u"da");
            RunUntilIdle();
        });
        WhenShown(std::move(drive));
        Command(IDM_KEYBAR);
    }
};

TEST_F(KeybarTest, EveryKeyReachesTheLinkAsItsBytes) {
    StartConnected();
    struct Case {
        const char16_t* typed;  // hot characters typed into the keybar ('d' turns the page)
        std::string bytes;
    };
    const Case cases[] = {
        {u"1", "\x1bOP"},       {u"w", "\x1bOQ"},     {u"3", "\x1bOR"},     {u"r", "\x1bOS"},
        {u"5", "\x1b[15~"},     {u"y", "\x1b[17~"},   {u"7", "\x1b[18~"},   {u"g", "\x1b[19~"},
        {u"9", "\x1b[20~"},     {u"0", "\x1b[21~"},   {u"-", "\x1b[23~"},   {u"=", "\x1b[24~"},
        {u"d1", "\x1b"},        {u"d2", "\t"},        {u"d4", "\x1b[2~"},   {u"d5", "\x1b[1~"},
        {u"d6", "\x1b[5~"},     {u"d7", "\x1b[3~"},   {u"d8", "\x1b[4~"},   {u"d9", "\x1b[6~"},
        {u"d0", "\x03"},
    };
    for (const Case& c : cases) {
        app_->keybar.pageOffset = 0;
        InKeybar([&](HWND) { TypeText(c.typed); });
        EXPECT_EQ(SentBeforeMarker(), Hex(c.bytes)) << std::string(c.typed, c.typed + 1);
    }
}

// The phone keys '*' and '#' hold their key until they are released; only then is it sent. Typed
// without a key (a soft keyboard's), they act at once like the other hot characters.
TEST_F(KeybarTest, StarAndHashPerformTheirKeysOnRelease) {
    StartConnected();
    const struct {
        int key;
        bool shift;
        std::string bytes;
    } cases[] = {
        {VK_MULTIPLY, false, "\x1b[23~"},  // '*': F11
        {'3', true, "\x1b[24~"},           // '#': F12
    };
    for (const auto& c : cases) {
        app_->keybar.pageOffset = 0;
        bool openWhileHeld = false;
        InKeybar([&](HWND keybar) {
            if (c.shift) platform::testing::KeyDown(VK_SHIFT);
            platform::testing::KeyDown(c.key);
            RunUntilIdle();
            openWhileHeld = IsWindowVisible(keybar);
            if (c.shift) platform::testing::KeyUp(VK_SHIFT);  // the key alone is the phone key
            platform::testing::KeyUp(c.key);
        });
        EXPECT_TRUE(openWhileHeld) << c.key;
        EXPECT_EQ(SentBeforeMarker(), Hex(c.bytes)) << c.key;
    }
    InKeybar([](HWND) { TypeText(u"#"); });
    EXPECT_EQ(SentBeforeMarker(), Hex("\x1b[24~"));
}

TEST_F(KeybarTest, EveryControlCharacterOfThePickerReachesTheLinkAsOneByte) {
    StartConnected();
    // Each cell, reached with Right from the first and chosen with Enter.
    for (int32_t cell = 0; cell < kPickerCellCount; ++cell) {
        app_->keybar.pickerChoice = 0;
        InPicker([cell](HWND) {
            for (int32_t i = 0; i < cell; ++i) PressKey(VK_RIGHT);
            PressKey(VK_RETURN);
        });
        EXPECT_EQ(SentBeforeMarker(), Hex(std::string(1, char(PickerCell(cell).code)))) << "cell " << cell;
    }
    struct Case {
        const char* name;
        int32_t start;          // the preselected cell
        std::vector<int> keys;  // pressed in order (down, character, up)
        std::string bytes;
    };
    const Case cases[] = {
        {"2 three times, then 0", 13, {'2', '2', '2', '0'}, "\x03"},
        {"1 from a letter selects '-'", 13, {'1', '0'}, std::string(1, '\0')},
        {"1 twice selects '!'", 13, {'1', '1', VK_SPACE}, "\x1b"},
        {"9 then 0", 13, {'9', '0'}, "\x17"},
        {"a typed key character chooses on release", 13, {'Z'}, "\x1a"},
        {"Left wraps to the last cell", 0, {VK_LEFT, VK_RETURN}, "\x1f"},
        {"Up wraps by four", 0, {VK_UP, VK_RETURN}, "\x1c"},
        {"Down moves by four", 0, {VK_DOWN, VK_DOWN, VK_RETURN}, "\x09"},
        {"Escape cancels", 0, {VK_DOWN, VK_ESCAPE}, ""},
        {"Backspace cancels", 0, {VK_BACK}, ""},
    };
    for (const Case& c : cases) {
        app_->keybar.pickerChoice = c.start;
        InPicker([&c](HWND) {
            for (int key : c.keys) PressKey(key);
        });
        EXPECT_EQ(SentBeforeMarker(), Hex(c.bytes)) << c.name;
    }
}

TEST_F(KeybarTest, ThePickerPreselectsItsLastChoiceAndTheKeybarItsPage) {
    StartConnected();
    InPicker([](HWND) { PressKey('5'); PressKey('0'); });  // 'j'
    EXPECT_EQ(SentBeforeMarker(), Hex("\x0a"));
    InPicker([](HWND) { PressKey(VK_RETURN); });
    EXPECT_EQ(SentBeforeMarker(), Hex("\x0a"));
    // The page stays where the last keybar left it: Esc is first on it.
    InKeybar([](HWND) { TypeText(u"1"); });
    EXPECT_EQ(SentBeforeMarker(), Hex("\x1b"));
}

TEST_F(KeybarTest, ATappedKeyIsSentAndThePageKeyTurnsThePage) {
    StartConnected();
    auto tapKey = [](HWND keybar, int position) {
        RECT r{};
        GetWindowRect(keybar, &r);
        const int keysWidth = (r.right - r.left) - (11 + 4 * std::max(1, GetSystemMetrics(SM_CYBORDER)));
        const int y = (r.top + r.bottom) / 2;
        if (position == 13)
            platform::testing::Tap(r.right - 3, y);
        else
            platform::testing::Tap(r.left + keysWidth * (2 * position - 1) / 24, y);
        RunUntilIdle();
    };
    InKeybar([&](HWND keybar) { tapKey(keybar, 5); });
    EXPECT_EQ(SentBeforeMarker(), Hex("\x1b[15~"));
    InKeybar([&](HWND keybar) {
        tapKey(keybar, 13);
        EXPECT_TRUE(IsWindowVisible(keybar)) << "the page key keeps the keybar open";
        tapKey(keybar, 2);
    });
    EXPECT_EQ(SentBeforeMarker(), Hex("\t"));
}

TEST_F(KeybarTest, PasteWithAnEmptyClipboardSaysSoAndSendsNothing) {
    StartConnected();
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    WhenShown([](HWND) { TypeText(u"d3"); });
    device_.Script().AnswerMessageBox(IDOK);
    Command(IDM_KEYBAR);
    EXPECT_EQ(SentBeforeMarker(), "");
    const std::vector<std::u16string> asked = device_.Script().Asked();
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().find(u"Clipboard is empty."), std::u16string::npos);
}

TEST_F(KeybarTest, TheTextKeySendsAnEntryOfTheHistoryWithEnter) {
    StartConnected();
    // No history yet: one greyed entry, nothing sent.
    WhenShown([](HWND) { TypeText(u"ds"); });
    device_.Script().CancelPopupMenu();
    Command(IDM_KEYBAR);
    EXPECT_EQ(device_.Script().Asked().back(), u"No Items");
    EXPECT_EQ(SentBeforeMarker(), "");
    // The history of an earlier run, read from its file although the text bar was never shown.
    MakeFile(u"\\My Documents\\Pelicanterm\\options\\text.windows.inx",
             "<?xml version=\"1.0\"?>\r\n<PelicantermTextWindows><Textbar Item1=\"uptime\" "
             "Item2=\"df -h\"/></PelicantermTextWindows>");
    app_->keybar.pageOffset = 0;
    WhenShown([](HWND) { TypeText(u"ds"); });
    device_.Script().AnswerPopupMenu(2);
    Command(IDM_KEYBAR);
    EXPECT_EQ(device_.Script().Asked().back(), u"uptime | df -h");
    EXPECT_EQ(SentBeforeMarker(), Hex("df -h\r"));
}

// Another window that comes up, or a change of a panel's place in the window order, closes the
// keybar and the picker; the program and its session go on.
void ActivateForeignWindow(HWND) {
    HWND other = CreateWindowExW(0, u"STATIC", u"call", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(other);
    SetActiveWindow(other);
    RunUntilIdle();
    DestroyWindow(other);
}
void SendToTheBack(HWND panel) {
    SetWindowPos(panel, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TEST_F(KeybarTest, AForeignWindowOrANewWindowOrderClosesThePanelsAndTheSessionGoesOn) {
    StartConnected();
    HWND main = app_->mainWindow;
    const struct {
        const char* name;
        void (*cause)(HWND panel);
    } causes[] = {{"foreign window", ActivateForeignWindow}, {"window order", SendToTheBack}};
    for (const auto& c : causes) {
        for (bool picker : {false, true}) {
            bool closed = false;
            auto drive = [&](HWND panel) {
                c.cause(panel);
                RunUntilIdle();
                closed = !IsWindowVisible(panel);
            };
            if (picker)
                InPicker(drive);
            else
                InKeybar(drive);
            RunUntilIdle();
            EXPECT_TRUE(closed) << c.name << (picker ? " picker" : " keybar");
            EXPECT_TRUE(IsWindow(main)) << c.name;
            ASSERT_TRUE(app_->host.session->link) << c.name;
            EXPECT_TRUE(app_->host.session->link->IsConnected()) << c.name;
            EXPECT_EQ(SentBeforeMarker(), "") << c.name;
        }
    }
}

// The right soft key pins the keybar open and unpins and closes it again; the left one closes
// it. In the picker both cancel, and the input panel's button is hidden while it is up.
TEST_F(KeybarTest, TheSoftKeysOfTheKeybarAndThePicker) {
    StartConnected();
    app_->keybar.pageOffset = 0;
    bool pinned = false, openAfterKey = false, openAfterUnpin = true;
    InKeybar([&](HWND keybar) {
        platform::PressSoftKey(1);
        RunUntilIdle();
        pinned = app_->keybar.stayOpen;
        TypeText(u"1");
        RunUntilIdle();
        openAfterKey = IsWindowVisible(keybar);
        platform::PressSoftKey(1);
        RunUntilIdle();
        openAfterUnpin = IsWindowVisible(keybar);
    });
    EXPECT_TRUE(pinned);
    EXPECT_TRUE(openAfterKey);
    EXPECT_FALSE(openAfterUnpin);
    EXPECT_FALSE(app_->keybar.stayOpen);
    EXPECT_EQ(SentBeforeMarker(), Hex("\x1bOP"));

    bool closed = false;
    InKeybar([&](HWND keybar) {
        platform::PressSoftKey(0);
        RunUntilIdle();
        closed = !IsWindowVisible(keybar);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(SentBeforeMarker(), "");

    for (int key : {0, 1}) {
        bool buttonWhileUp = true;
        InPicker([&](HWND) {
            buttonWhileUp = platform::CurrentShellChrome().sipButton;
            platform::PressSoftKey(key);
        });
        EXPECT_FALSE(buttonWhileUp) << key;
        EXPECT_TRUE(platform::CurrentShellChrome().sipButton) << key;
        EXPECT_EQ(SentBeforeMarker(), "") << key;
    }
}

// The reference pictures of the keybar and the picker, upright and turned.
TEST_F(KeybarTest, Pictures) {
    StartConnected();
    Command(IDM_RESET_TERMINAL);  // the connection report names a port that changes
    for (const char* orientation : {"portrait", "landscape"}) {
        if (std::string(orientation) == "landscape") {
            platform::RotateScreen();
            RunUntilIdle();
        }
        app_->keybar.pageOffset = 0;
        InKeybar([&](HWND) { ExpectScreenMatchesPicture(device_, std::string("keybar_") + orientation, "app"); });
        app_->keybar.pickerChoice = 2;
        InPicker([&](HWND) { ExpectScreenMatchesPicture(device_, std::string("picker_") + orientation, "app"); });
    }
}

class SlidingKeybarTest : public ConnectedAppTest {
  protected:
    HWND Strip() const { return app_->slidingKeybar ? app_->slidingKeybar->window : nullptr; }
    RECT StripRect() const {
        RECT r{};
        GetWindowRect(Strip(), &r);
        return r;
    }
    // Taps the strip at x pixels from its left edge.
    void TapStrip(int x) {
        const RECT r = StripRect();
        platform::testing::Tap(r.left + x, (r.top + r.bottom) / 2);
        RunUntilIdle();
    }
    int CellWidth() const { return app_->slidingKeybar->cellWidth; }
};

TEST_F(SlidingKeybarTest, ATappedCellSendsItsKeyAndASwipeTurnsThePage) {
    StartConnected();
    Command(IDM_KEYBAR);
    ASSERT_TRUE(Strip() && IsWindowVisible(Strip()));
    EXPECT_EQ(GetFocus(), app_->host.terminalWindow) << "the strip leaves the focus to the terminal";
    TapStrip(CellWidth() * 2 + CellWidth() / 2);  // F3
    EXPECT_FALSE(IsWindowVisible(Strip())) << "unpinned, the strip hides after a key";
    EXPECT_EQ(SentBeforeMarker(), Hex("\x1bOR"));

    Command(IDM_KEYBAR);
    const RECT r = StripRect();
    const int y = (r.top + r.bottom) / 2;
    platform::testing::PenDown(r.left + 3 * CellWidth(), y);
    platform::testing::PenMove(r.left + CellWidth(), y);
    platform::testing::PenUp(r.left + CellWidth(), y);
    RunUntilIdle();
    EXPECT_EQ(app_->keybar.pageOffset, kKeybarPageKeys);
    EXPECT_TRUE(IsWindowVisible(Strip()));
    TapStrip(CellWidth() / 2);  // Esc
    EXPECT_EQ(SentBeforeMarker(), Hex("\x1b"));
}

TEST_F(SlidingKeybarTest, ThePinKeepsTheStripAndASecondTapHidesIt) {
    StartConnected();
    Command(IDM_KEYBAR);
    const RECT r = StripRect();
    const int pinX = (r.right - r.left) - (r.bottom - r.top) / 2;
    TapStrip(pinX);
    EXPECT_TRUE(app_->keybar.stayOpen);
    TapStrip(CellWidth() / 2);  // F1
    EXPECT_TRUE(IsWindowVisible(Strip()));
    EXPECT_EQ(SentBeforeMarker(), Hex("\x1bOP"));
    TapStrip(pinX);
    EXPECT_FALSE(app_->keybar.stayOpen);
    EXPECT_FALSE(IsWindowVisible(Strip()));
}

TEST_F(SlidingKeybarTest, AForeignWindowOrANewWindowOrderHidesTheStripAndTheSessionGoesOn) {
    StartConnected();
    HWND main = app_->mainWindow;
    for (auto cause : {ActivateForeignWindow, SendToTheBack}) {
        Command(IDM_KEYBAR);
        ASSERT_TRUE(IsWindowVisible(Strip()));
        cause(Strip());
        RunUntilIdle();
        EXPECT_FALSE(IsWindowVisible(Strip()));
        EXPECT_TRUE(IsWindow(main));
        ASSERT_TRUE(app_->host.session->link);
        EXPECT_TRUE(app_->host.session->link->IsConnected());
    }
    // Turning the screen places the strip anew; that is no change of the window order.
    Command(IDM_KEYBAR);
    platform::RotateScreen();
    RunUntilIdle();
    EXPECT_TRUE(IsWindowVisible(Strip()));
}

TEST_F(SlidingKeybarTest, Pictures) {
    StartConnected();
    Command(IDM_RESET_TERMINAL);
    for (const char* orientation : {"portrait", "landscape"}) {
        if (std::string(orientation) == "landscape") {
            platform::RotateScreen();
            RunUntilIdle();
        }
        Command(IDM_KEYBAR);
        ASSERT_TRUE(IsWindowVisible(Strip()));
        ExpectScreenMatchesPicture(device_, std::string("sliding_keybar_") + orientation, "app");
        Command(IDM_KEYBAR);
    }
}

}  // namespace
