// The key lookup, the Enter key's sequence and the view keys.
#include <string>

#include "tests/terminal/screen/screen_view_fixture.h"

namespace {

using platform::testing::KeyDown;
using platform::testing::KeyUp;

std::string Sequence(IDvScreenData_TextTerm* screen, UINT key, bool extended, int* length) {
    const char* bytes = screen->GetKeySequence(key, extended, length);
    if (bytes == nullptr) return "<none>";
    return std::string(bytes, size_t(*length));
}

class ScreenViewKeysTest : public ScreenViewTest {
  protected:
    // Every key gets "n<index>" in the normal set and "a<index>" in the alternative set.
    void NumberAllKeys() {
        // The text names both the set and the index, so a wrong result shows which entry was
        // picked: "a20" is entry 20 of the alternative set.
        for (int key = 0; key < kKeyMapKeyCount; ++key) {
            std::string normal = "n" + std::to_string(key);
            std::string alternative = "a" + std::to_string(key);
            screen->SetKeySequence(key, false, normal.data(), int(normal.size()));
            screen->SetKeySequence(key, true, alternative.data(), int(alternative.size()));
        }
    }
    // GetKeySequence has no parameter for Shift or Control, so the modifiers are pressed on the
    // test device, and the pump lets the key state take effect before the lookup.
    void Hold(int key, bool down) {
        if (down) {
            KeyDown(key);
        } else {
            KeyUp(key);
        }
        Pump();
    }
};

TEST_F(ScreenViewKeysTest, KeyLookupTable) {
    NumberAllKeys();
    struct Case {
        UINT key;
        bool extended;
        bool shift;
        bool control;
        uint16_t mode;
        bool emulation;
        const char* expected;
    };
    // Entries 0 to 11 are F1 to F12, where Shift picks the alternative set and Control does not.
    // For Enter and Backspace Control picks it. Cursor keys follow MODE_CURSOR_APP and give
    // nothing with Shift or Control. Keypad keys need the emulation flag, and MODE_KEYPAD_APP then
    // picks the set: digit 5 is entry 31 + 5 = 36. The extended Enter reaches entry 29 only with
    // both the mode and the flag; with either missing it is the ordinary Enter, entry 12.
    const Case cases[] = {
        {VK_F1, false, false, false, 0, false, "n0"},
        {VK_F12, false, true, false, 0, false, "a11"},
        {VK_F3, false, false, true, 0, false, "n2"},
        {VK_RETURN, false, false, false, 0, false, "n12"},
        {VK_RETURN, false, false, true, 0, false, "a12"},
        {VK_RETURN, true, false, false, MODE_KEYPAD_APP, true, "a29"},
        {VK_RETURN, true, false, false, 0, true, "n12"},
        {VK_RETURN, true, false, false, MODE_KEYPAD_APP, false, "n12"},
        {VK_RETURN, false, false, false, MODE_KEYPAD_APP, true, "n12"},
        {VK_BACK, false, false, false, 0, false, "n13"},
        {VK_BACK, false, false, true, 0, false, "a13"},
        {VK_INSERT, false, false, false, MODE_CURSOR_APP, false, "n14"},
        {VK_DELETE, false, false, false, 0, false, "n15"},
        {VK_NEXT, false, false, false, 0, false, "n19"},
        {VK_HOME, false, true, false, 0, false, "<none>"},
        {VK_PRIOR, false, false, true, 0, false, "<none>"},
        {VK_UP, false, false, false, 0, false, "n20"},
        {VK_UP, false, false, false, MODE_CURSOR_APP, false, "a20"},
        {VK_RIGHT, false, false, false, MODE_CURSOR_APP, false, "a23"},
        {VK_LEFT, false, true, false, MODE_CURSOR_APP, false, "<none>"},
        {VK_DOWN, false, false, true, 0, false, "<none>"},
        {VK_NUMPAD0 + 5, false, false, false, 0, false, "<none>"},
        {VK_NUMPAD0 + 5, false, false, false, MODE_KEYPAD_APP, false, "<none>"},
        {VK_NUMPAD0 + 5, false, false, false, 0, true, "n36"},
        {VK_NUMPAD0, false, false, false, MODE_KEYPAD_APP, true, "a31"},
        {VK_NUMLOCK, false, false, false, 0, true, "n24"},
        {VK_DIVIDE, false, false, false, 0, true, "n25"},
        {VK_MULTIPLY, false, false, false, MODE_KEYPAD_APP, true, "a26"},
        {VK_SUBTRACT, false, false, false, 0, true, "n27"},
        {VK_ADD, false, false, false, 0, true, "n28"},
        {VK_DECIMAL, false, false, false, 0, true, "n30"},
        {'A', false, false, false, 0, true, "<none>"},
        {VK_ESCAPE, false, false, false, 0, false, "<none>"},
        {VK_F1 + 12, false, false, false, 0, false, "<none>"},  // F13
    };
    for (const Case& c : cases) {
        // Mode and flags are assigned whole for each case, so nothing carries over from the one
        // before.
        screen->mode = uint16_t(MODE_AUTOWRAP | c.mode);
        screen->keyMap.flags = c.emulation ? IDvKeyMap::kKeypadEmulation : 0;
        if (c.shift) Hold(VK_SHIFT, true);
        if (c.control) Hold(VK_CONTROL, true);
        // A value the lookup would not return, so the check for -1 below proves that the call
        // wrote the length even when it found no sequence.
        int length = 99;
        std::string got = Sequence(screen, c.key, c.extended, &length);
        // The modifiers are released before the next case, which would otherwise look up its key
        // with them still down.
        if (c.shift) Hold(VK_SHIFT, false);
        if (c.control) Hold(VK_CONTROL, false);
        EXPECT_EQ(got, c.expected) << "key " << c.key << " shift " << c.shift << " control " << c.control
                                   << " mode " << c.mode << " emulation " << c.emulation;
        if (got == "<none>") {
            EXPECT_EQ(length, -1) << "key " << c.key;
        }
    }
}

TEST_F(ScreenViewKeysTest, EmptyEntryIsTakenAndSendsNothing) {
    NumberAllKeys();
    // Stores an empty sequence for F5, entry 4 of the normal set.
    screen->SetKeySequence(KEYMAP_F1 + 4, false, nullptr, 0);
    int length = 99;
    const char* bytes = screen->GetKeySequence(VK_F5, false, &length);
    // A pointer with length 0 says that the key is taken but has nothing to send, unlike the null
    // and -1 of a key without an entry.
    EXPECT_NE(bytes, nullptr);
    EXPECT_EQ(length, 0);
    // The other set of the same key still has its sequence.
    Hold(VK_SHIFT, true);
    EXPECT_EQ(Sequence(screen, VK_F5, false, &length), "a4");
    Hold(VK_SHIFT, false);
}

TEST_F(ScreenViewKeysTest, BuiltInKeys) {
    int length = 0;
    // NumberAllKeys is not called here, so these are the sequences the screen starts with.
    EXPECT_EQ(Sequence(screen, VK_BACK, false, &length), "\b");
    Hold(VK_CONTROL, true);
    EXPECT_EQ(Sequence(screen, VK_BACK, false, &length), "\x7F");
    EXPECT_EQ(Sequence(screen, VK_RETURN, false, &length), "\r\n");
    Hold(VK_CONTROL, false);
    EXPECT_EQ(Sequence(screen, VK_RETURN, false, &length), "\r");
    // Without a key-map file the cursor keys follow the cursor-key mode.
    EXPECT_EQ(Sequence(screen, VK_UP, false, &length), "\x1b[A");
    Feed("\x1b[?1h");
    EXPECT_EQ(Sequence(screen, VK_UP, false, &length), "\x1bOA");
    // Home is outside the cursor-key mode: its sequence stays the same although the mode was just
    // switched on.
    EXPECT_EQ(Sequence(screen, VK_HOME, false, &length), "\x1b[1~");
}

TEST_F(ScreenViewKeysTest, EnterFollowsNewlineSettingsWithoutNul) {
    struct Case {
        uint16_t newline;
        const char* expected;
        bool fixed;
    };
    const Case cases[] = {
        {0, "\r", false},
        {NEWLINE_LOCAL_SET | NEWLINE_LOCAL_CR, "\r", true},
        {NEWLINE_LOCAL_SET | NEWLINE_LOCAL_LF, "\n", true},
        {NEWLINE_LOCAL_SET | NEWLINE_LOCAL_CR | NEWLINE_LOCAL_LF, "\r\n", true},
        // A local choice of neither leaves the mode's default.
        {NEWLINE_LOCAL_SET, "\r", false},
        // The remote choice does not change what Enter sends.
        {NEWLINE_REMOTE_SET | NEWLINE_REMOTE_CR | NEWLINE_REMOTE_LF, "\r", false},
    };
    for (const Case& c : cases) {
        screen->newlineMode = c.newline;
        // Works out the Enter entry and MODE_ENTER_FIXED from newlineMode, so it has to follow the
        // assignment. The mode bit is set just where the local choice names at least one
        // character.
        screen->UpdateEnterKey();
        int length = 0;
        EXPECT_EQ(Sequence(screen, VK_RETURN, false, &length), c.expected) << "newline " << c.newline;
        EXPECT_EQ((screen->mode & MODE_ENTER_FIXED) != 0, c.fixed) << "newline " << c.newline;
    }
}

TEST_F(ScreenViewKeysTest, LineFeedModeGivesExactlyCrLf) {
    int length = 0;
    Feed("\x1b[20h");
    // Makes sure the sequence really switched the mode; without this a wrong Enter below could
    // come from either the interpreter or the lookup.
    ASSERT_NE(screen->mode & MODE_NEWLINE, 0);
    EXPECT_EQ(Sequence(screen, VK_RETURN, false, &length), "\r\n");
    EXPECT_EQ(length, 2);
    Feed("\x1b[20l");
    EXPECT_EQ(Sequence(screen, VK_RETURN, false, &length), "\r");
    // A fixed local choice wins over the mode.
    screen->newlineMode = NEWLINE_LOCAL_SET | NEWLINE_LOCAL_LF;
    screen->UpdateEnterKey();
    // Line feed mode is switched on after the local choice was fixed, and Enter still sends the
    // single LF instead of CR LF.
    Feed("\x1b[20h");
    EXPECT_EQ(Sequence(screen, VK_RETURN, false, &length), "\n");
}

TEST_F(ScreenViewKeysTest, KeyMapFileKeepsItsEnter) {
    const BYTE own[] = {'E', 'N'};
    screen->keyMap.SetKey(KEYMAP_ENTER, FALSE, own, 2);
    // NEWLINE_LOCAL_FILE keeps the map's own Enter only while the map is marked as loaded, so the
    // flag must be set before UpdateEnterKey runs.
    screen->keyMap.flags = IDvKeyMap::kFileLoaded;
    screen->newlineMode = NEWLINE_LOCAL_FILE;
    screen->UpdateEnterKey();
    int length = 0;
    EXPECT_EQ(Sequence(screen, VK_RETURN, false, &length), "EN");
    EXPECT_NE(screen->mode & MODE_ENTER_FIXED, 0);
    // Without a loaded file the mode decides again.
    screen->keyMap.flags = 0;
    // newlineMode still asks for the file's Enter, but with the loaded flag gone the "EN" entry is
    // no longer used and Enter falls back to CR.
    screen->UpdateEnterKey();
    EXPECT_EQ(Sequence(screen, VK_RETURN, false, &length), "\r");
}

}  // namespace
