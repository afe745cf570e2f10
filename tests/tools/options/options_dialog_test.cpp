// The Options menu's dialogs on the device: the General page's buttons, click mode and
// application switches written into general.mobile.inx beside what other dialogs keep there;
// the three session-defaults pages written into their elements of session.defaults.inx; the
// defaults shown for what the file lacks; a file that cannot be read when OK is pressed.
#include "tools/options/options_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "tests/common/kit/window_test_support.h"
#include "tests/common/settings/grid_dialog_driver.h"
#include "tools/buttons/device_buttons.h"
#include "tools/editors/token_pages.h"

namespace {

using platform::testing::RunUntilIdle;

// The General page saves to the first file. The connection, screen and terminal pages share the
// second, each keeping to its own element.
constexpr LPCWSTR kGeneralFile = u"\\My Documents\\Pelicanterm\\options\\general.mobile.inx";
constexpr LPCWSTR kDefaultsFile = u"\\My Documents\\Pelicanterm\\options\\session.defaults.inx";
// ShowActionMenu's commands: the default entry, then 100 + the action's table index.
constexpr UINT kDefaultEntry = 1;
// 100 + 6: F5 has index 6 in the action table.
constexpr UINT kF5Entry = 106;

using namespace grid_dialog_driver;

// A missing item gives a readable marker instead of a null access, so the failed comparison says
// what went wrong.
std::u16string Label(HWND dialog, int32_t id) {
    IDvPropertyGridItem* item = Item(dialog, id);
    return item ? item->label.Text() : u"<missing>";
}
// An item may exist in the grid and still not be open to selection; such an item counts as not
// shown.
bool Shown(HWND dialog, int32_t id) {
    return Item(dialog, id) && Item(dialog, id)->IsSelectable();
}

class OptionsDialogTest : public KitDeviceTest {
  protected:
    void SetUp() override {
        // The base class sets up the device first. The home path then decides where the dialogs
        // look for their options folder, and it has to match the two file constants above.
        KitDeviceTest::SetUp();
        options_.homePath.Assign(u"\\My Documents", -1);
    }
    // Space opens a choice's popup (or toggles a Boolean); the script takes the command.
    void Choose(HWND dialog, int32_t id, UINT command) {
        // Keys go to the selected item, so the selection comes first, and the popup's answer is
        // queued before the key that opens it.
        Select(dialog, id);
        device_.Script().AnswerPopupMenu(command);
        Key(VK_SPACE);
    }
    // Flips whatever value the item has, so the result depends on what was loaded: full screen
    // goes from 0 to 1, the sliding keybar from its default 1 to 0.
    void Toggle(HWND dialog, int32_t id) {
        Select(dialog, id);
        Key(VK_SPACE);
    }
    // Enter on a button item opens the action popup; the script takes the command.
    void PickAction(HWND dialog, int32_t id, UINT command) {
        Select(dialog, id);
        device_.Script().AnswerPopupMenu(command);
        Key(VK_RETURN);
    }
    // Returns the raw bytes, up to 65536, so that two states of a file can be compared exactly. A
    // file that cannot be opened, whether absent or held by another handle, gives "<missing>".
    static std::string FileText(LPCWSTR path) {
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "<missing>";
        std::string bytes(65536, '\0');
        DWORD read = 0;
        ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
        CloseHandle(file);
        // The buffer starts at its full size; without this cut the text would end in zero bytes
        // and no comparison would match.
        bytes.resize(read);
        return bytes;
    }
    void WriteFileText(LPCWSTR path, const std::string& text) {
        IDvWideString folder;
        GetOptionsPagePath(options_, kOptionsPageGeneral, folder);  // makes the options folder
        // CREATE_ALWAYS replaces an earlier file. The handle shares nothing, so it has to be
        // closed before a dialog can read what was written.
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    // A missing element, a missing attribute and a null value all give "<missing>", so the same
    // call can also check that something was not written.
    static std::u16string Attribute(IDvXmlDocument& document, LPCWSTR path, LPCWSTR name) {
        IDvXmlNode* element = document.FindPath(path, FALSE);
        IDvXmlAttribute* attribute = element ? element->FindAttribute(name, FALSE) : nullptr;
        return attribute && attribute->value ? attribute->value : u"<missing>";
    }
    // Presses OK; the dialog's result.
    int RunAndPressOk(UINT command, std::function<void(HWND)> edit) {
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
            // Lets the dialog finish opening and painting before the edit reads its items or
            // compares a picture.
            ASSERT_TRUE(RunUntilIdle());
            edit(dialog);
            ASSERT_TRUE(platform::PressSoftKey(0));
        });
        return RunOptionsDialog(owner_, options_, command);
    }

    // Its defaults are what the session pages show for settings the file lacks, so a test may
    // change them before it opens a dialog.
    IDvOptions options_;
};

TEST_F(OptionsDialogTest, GeneralPageWritesButtonsClickModeAndSwitchesKeepingOtherElements) {
    // ESC is an action the page knows and "Launch" is one it does not. LoginAgent and FileTransfer
    // are not edited on this page and must survive its save.
    WriteFileText(kGeneralFile,
                  "<PelicantermGlobalOptions><HWAppKeys 0xC1=\"ESC\" 0xC3=\"Launch\"/>"
                  "<SmartClick ClickMode=\"2\"/><MiscOptions ExitWhenDisconnected=\"1\"/>"
                  "<LoginAgent Enabled=\"1\"/><FileTransfer Mode=\"7\"/></PelicantermGlobalOptions>");
    const int result = RunAndPressOk(kOptionsPageGeneral, [&](HWND dialog) {
        // The device's four buttons by name; a stored action shows, an unknown one does not.
        EXPECT_EQ(Label(dialog, OPTIONS_FIRST_BUTTON), u"Button 1 (Ctrl+F5)");
        EXPECT_EQ(Label(dialog, OPTIONS_FIRST_BUTTON + 3), u"Button 4 (Ctrl+F8)");
        // Four buttons use the offsets 0 to 3, so the next id must have no item.
        EXPECT_EQ(Item(dialog, OPTIONS_FIRST_BUTTON + 4), nullptr);
        EXPECT_EQ(Value(dialog, OPTIONS_FIRST_BUTTON), u"ESC");
        EXPECT_EQ(Value(dialog, OPTIONS_FIRST_BUTTON + 2), u"<default>");
        EXPECT_EQ(Value(dialog, OPTIONS_CLICK_MODE), u"Always Append <ENTER>");
        EXPECT_EQ(Item(dialog, OPTIONS_EXIT_WHEN_DISCONNECTED)->value.number, 1);
        EXPECT_EQ(Item(dialog, OPTIONS_SLIDING_KEYBAR)->value.number, 1);  // its default
        EXPECT_EQ(Item(dialog, OPTIONS_FULL_SCREEN)->value.number, 0);
        EXPECT_EQ(GetWindowTextLengthW(dialog), 7);  // "General"
        ExpectScreenMatches("options_general", "tools");

        // Button 1 goes back from ESC to the default, and button 2 is given F5; together they test
        // removing and adding an attribute in one save.
        PickAction(dialog, OPTIONS_FIRST_BUTTON, kDefaultEntry);
        PickAction(dialog, OPTIONS_FIRST_BUTTON + 1, kF5Entry);
        EXPECT_EQ(Value(dialog, OPTIONS_FIRST_BUTTON + 1), u"F5");
        device_.Script().CancelPopupMenu();  // a dismissed popup keeps the value
        Select(dialog, OPTIONS_FIRST_BUTTON + 3);
        Key(VK_RETURN);
        EXPECT_EQ(Value(dialog, OPTIONS_FIRST_BUTTON + 3), u"<default>");
        // Command 1 is the first choice, and it is stored as ClickMode 0.
        Choose(dialog, OPTIONS_CLICK_MODE, 1);  // "Disable"
        Toggle(dialog, OPTIONS_FULL_SCREEN);
        Toggle(dialog, OPTIONS_SLIDING_KEYBAR);
    });
    EXPECT_EQ(result, 1);
    // Loaded afresh from the file, so the checks see what was written and not what the dialog held
    // in memory.
    IDvXmlDocument saved;
    ASSERT_TRUE(saved.Load(kGeneralFile));
    IDvXmlNode* keys = saved.FindPath(u"PelicantermGlobalOptions/HWAppKeys", FALSE);
    ASSERT_TRUE(keys);
    // "<default>" removes the button's attribute; only the chosen action is left.
    ASSERT_TRUE(keys->firstAttribute);
    EXPECT_EQ(std::u16string(keys->firstAttribute->name), u"0xC2");
    EXPECT_EQ(std::u16string(keys->firstAttribute->value), u"F5");
    // The chosen F5 is the only attribute: 0xC1 was reset, 0xC3 went because its unknown action
    // showed as the default, and 0xC4 never had one.
    EXPECT_EQ(keys->firstAttribute->next, nullptr);
    EXPECT_EQ(Attribute(saved, u"PelicantermGlobalOptions/SmartClick", u"ClickMode"), u"0");
    constexpr LPCWSTR kMisc = u"PelicantermGlobalOptions/MiscOptions";
    // Full screen was toggled from 0 and the keybar from its default 1. The other two were not
    // touched: one keeps its stored 1, and the other is written with its default although the file
    // did not have it.
    EXPECT_EQ(Attribute(saved, kMisc, u"FullScreenWhenSessionStarts"), u"1");
    EXPECT_EQ(Attribute(saved, kMisc, u"ExitWhenDisconnected"), u"1");
    EXPECT_EQ(Attribute(saved, kMisc, u"UseSlidingKeybar"), u"0");
    EXPECT_EQ(Attribute(saved, kMisc, u"MinimizeAppWhenClosed"), u"0");
    EXPECT_EQ(Attribute(saved, u"PelicantermGlobalOptions/LoginAgent", u"Enabled"), u"1");
    EXPECT_EQ(Attribute(saved, u"PelicantermGlobalOptions/FileTransfer", u"Mode"), u"7");
}

TEST_F(OptionsDialogTest, DeviceWithoutButtonsShowsThatNoneWasFound) {
    HKEY keys = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kShellKeysKey, 0, KEY_ALL_ACCESS, &keys), ERROR_SUCCESS);
    // All four button keys and then their parent are removed before the dialog opens, so the page
    // finds no button to list.
    for (LPCWSTR button : {u"40C1", u"40C2", u"40C3", u"40C4"}) RegDeleteKeyW(keys, button);
    RegCloseKey(keys);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kShellKeysKey);
    const int result = RunAndPressOk(kOptionsPageGeneral, [&](HWND dialog) {
        // The notice takes the place of the first button. It is read-only, so it cannot be given
        // an action.
        EXPECT_EQ(Label(dialog, OPTIONS_FIRST_BUTTON), u"None");
        EXPECT_EQ(Value(dialog, OPTIONS_FIRST_BUTTON), u"(No configurable buttons found.)");
        EXPECT_TRUE(Item(dialog, OPTIONS_FIRST_BUTTON)->IsReadOnly());
    });
    EXPECT_EQ(result, 1);
    IDvXmlDocument saved;
    ASSERT_TRUE(saved.Load(kGeneralFile));
    IDvXmlNode* keys2 = saved.FindPath(u"PelicantermGlobalOptions/HWAppKeys", FALSE);
    // Either form will do, no element or an element without attributes; what matters is that the
    // notice was not saved as a button.
    EXPECT_TRUE(!keys2 || !keys2->firstAttribute);
    EXPECT_EQ(Attribute(saved, u"PelicantermGlobalOptions/SmartClick", u"ClickMode"), u"1");  // the default
}

TEST_F(OptionsDialogTest, FileThatCannotBeReadAtOkIsReportedAndLeftAsItIs) {
    const std::string original =
        "<PelicantermGlobalOptions><LoginAgent Enabled=\"1\"/></PelicantermGlobalOptions>";
    WriteFileText(kGeneralFile, original);
    // Declared outside the edit, because the handle has to stay open after the edit returns, until
    // OK has tried to read the file.
    HANDLE held = INVALID_HANDLE_VALUE;
    const int result = RunAndPressOk(kOptionsPageGeneral, [&](HWND dialog) {
        Toggle(dialog, OPTIONS_FULL_SCREEN);
        // Another program holds the file without sharing.
        held = CreateFileW(kGeneralFile, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        device_.Script().AnswerMessageBox(IDOK);
    });
    // Closed before the file is checked: FileText could not open it otherwise and would return
    // "<missing>".
    CloseHandle(held);
    EXPECT_EQ(result, 0);
    // An exact match shows that the failed save wrote nothing. Starting from an empty document
    // instead would have lost LoginAgent.
    EXPECT_EQ(FileText(kGeneralFile), original);
    const std::vector<std::u16string> asked = device_.Script().Asked();
    ASSERT_FALSE(asked.empty());
    // The failure is the last prompt, as it appears only once OK is pressed.
    EXPECT_NE(asked.back().find(
                  u"Failed to read from file '\\My Documents\\Pelicanterm\\options\\general.mobile.inx'"),
              std::u16string::npos);
}

TEST_F(OptionsDialogTest, ConnectionDefaultsShowBothProtocolsAndWriteEveryLinkTogether) {
    options_.defaults.telnetPort = 2323;  // what the file lacks shows the defaults in memory
    WriteFileText(
        kDefaultsFile,
        "<PelicantermSessionDefaults><Connection><TCPIP><SSH ProtocolPref=\"2\"/></TCPIP></Connection>"
        "<Terminal TerminalAnswerback=\"ansi\"/></PelicantermSessionDefaults>");
    const int result = RunAndPressOk(kOptionsPageConnection, [&](HWND dialog) {
        // The connection type and the address have no place among defaults that cover every kind
        // of link, so the page leaves both items out.
        EXPECT_EQ(Item(dialog, TOKEN_CONNECTION_TYPE), nullptr);
        EXPECT_EQ(Item(dialog, TOKEN_ADDRESS), nullptr);
        // The file prefers protocol 2, yet the items of both versions are shown.
        EXPECT_TRUE(Shown(dialog, TOKEN_SSH1_AUTH));
        EXPECT_TRUE(Shown(dialog, TOKEN_SSH2_CIPHERS));
        EXPECT_EQ(Value(dialog, TOKEN_TELNET_PORT), u"2323");
        ExpectScreenMatches("options_connection", "tools");
        Choose(dialog, TOKEN_SSH_PROTOCOL, 1);  // a change of preference hides nothing
        EXPECT_TRUE(Shown(dialog, TOKEN_SSH1_AUTH));
        EXPECT_TRUE(Shown(dialog, TOKEN_SSH2_CIPHERS));
        // One setting from each of two links is changed, to show that a single OK saves them both.
        TypeInto(dialog, TOKEN_COM_BREAK, u"250");
        TypeInto(dialog, TOKEN_TELNET_PORT, u"2424");
    });
    EXPECT_EQ(result, 1);
    IDvXmlDocument saved;
    ASSERT_TRUE(saved.Load(kDefaultsFile));
    constexpr LPCWSTR kConnection = u"PelicantermSessionDefaults/Connection";
    // The page has no type item, so the save must not add a Type attribute.
    EXPECT_EQ(Attribute(saved, kConnection, u"Type"), u"<missing>");
    EXPECT_EQ(Attribute(saved, u"PelicantermSessionDefaults/Connection/TCPIP/Telnet", u"Port"), u"2424");
    EXPECT_EQ(Attribute(saved, u"PelicantermSessionDefaults/Connection/COMPort", u"BreakSignalLength"),
              u"250");
    // Nothing was edited under these elements. They are there because the page writes all its
    // links, not just those that changed.
    EXPECT_TRUE(saved.FindPath(u"PelicantermSessionDefaults/Connection/Modem", FALSE));
    EXPECT_TRUE(saved.FindPath(u"PelicantermSessionDefaults/Connection/TCPIP/SSH/SSH1/Cipher", FALSE));
    EXPECT_TRUE(saved.FindPath(u"PelicantermSessionDefaults/Connection/TCPIP/SSH/SSH2/Cipher", FALSE));
    // The Terminal element belongs to another page and keeps the value the file came with.
    EXPECT_EQ(Attribute(saved, u"PelicantermSessionDefaults/Terminal", u"TerminalAnswerback"), u"ansi");
}

TEST_F(OptionsDialogTest, ScreenAndTerminalDefaultsWriteTheirElementsAndCancelWritesNothing) {
    const int screen = RunAndPressOk(kOptionsPageScreen, [&](HWND dialog) {
        EXPECT_EQ(Item(dialog, TOKEN_SCREEN_DEFAULTS), nullptr);
        // No file exists yet, so this is the default held in memory.
        EXPECT_EQ(Value(dialog, TOKEN_LINE_BUFFER), u"100");
        ExpectScreenMatches("options_screen", "tools");
        TypeInto(dialog, TOKEN_LINE_BUFFER, u"7");
        // This item is the one saved as VirtualWidth, checked at the end.
        TypeInto(dialog, 5831, u"120");
    });
    EXPECT_EQ(screen, 1);
    // A second page saved into the same file; the checks at the end show that it kept the Screen
    // element written before it.
    const int terminal = RunAndPressOk(kOptionsPageTerminal, [&](HWND dialog) {
        EXPECT_EQ(Item(dialog, TOKEN_CAPTURE), nullptr);
        EXPECT_TRUE(Shown(dialog, TOKEN_BELL_SOUND));
        EXPECT_EQ(Value(dialog, TOKEN_ANSWERBACK), u"vt100");
        ExpectScreenMatches("options_terminal", "tools");
        TypeInto(dialog, TOKEN_ANSWERBACK, u"vt220");
    });
    EXPECT_EQ(terminal, 1);
    // Taken after both saves, to compare with the file once the cancelled dialog has closed.
    const std::string both = FileText(kDefaultsFile);
    // Answered directly and not through RunAndPressOk, so that no OK is pressed and IDCANCEL ends
    // the dialog.
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
        ASSERT_TRUE(RunUntilIdle());
        // The page opens with the 7 saved above, so the value is read from the file and no longer
        // from the defaults.
        EXPECT_EQ(Value(dialog, TOKEN_LINE_BUFFER), u"7");
        TypeInto(dialog, TOKEN_LINE_BUFFER, u"9");
    });
    EXPECT_EQ(RunOptionsDialog(owner_, options_, kOptionsPageScreen), 0);
    EXPECT_EQ(FileText(kDefaultsFile), both);

    IDvXmlDocument saved;
    ASSERT_TRUE(saved.Load(kDefaultsFile));
    constexpr LPCWSTR kCommon = u"PelicantermSessionDefaults/Screen/Common";
    EXPECT_EQ(Attribute(saved, kCommon, u"TextLineBufferSize"), u"7");
    EXPECT_EQ(Attribute(saved, kCommon, u"VirtualWidth"), u"120");
    // The height was never edited, so its default of 0 is written beside the width of 120.
    EXPECT_EQ(Attribute(saved, kCommon, u"VirtualHeight"), u"0");
    EXPECT_TRUE(saved.FindPath(u"PelicantermSessionDefaults/Screen/Font", FALSE));
    EXPECT_EQ(Attribute(saved, u"PelicantermSessionDefaults/Terminal", u"TerminalAnswerback"), u"vt220");
    // The page offers no capture item, so its save must not create the attribute.
    EXPECT_EQ(Attribute(saved, u"PelicantermSessionDefaults/Terminal", u"SessionDataCapture"), u"<missing>");
}

}  // namespace
