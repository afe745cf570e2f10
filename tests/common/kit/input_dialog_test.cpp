// The input dialog: the value entered, Cancel, Enter as OK, the password form, its placement
// above the menu bar and the input panel.
#include <string>

#include "common/kit/input_dialog.h"
#include "common/kit/message_box_layout.h"
#include "platform/controls.h"
#include "platform/shell.h"
#include "tests/common/kit/window_test_support.h"

namespace {

using platform::testing::RunUntilIdle;

// Checks the input dialog from inside while it is open and from outside once it has ended. Run is
// modal, so each test first hands WhenShown a step that receives the dialog's window and then
// calls Run. The step finds the controls by id and the dialog object through Self, then types,
// presses keys or measures windows. The result of Run and the text left in `value` are compared
// after the dialog is gone.
class InputDialogTest : public KitDeviceTest {
  protected:
    // The dialog's window keeps the pointer to its object in DWL_USER, so this works just while
    // that window exists.
    static IDvInputDialog* Self(HWND dialog) {
        return reinterpret_cast<IDvInputDialog*>(GetWindowLongPtrW(dialog, DWL_USER));
    }
};

TEST_F(InputDialogTest, OkKeepsTheTextEnteredAndCancelKeepsTheInitialValue) {
    struct EndCase {
        int softKey;  // -1: Enter in the entry
        int result;
        const char16_t* value;
    };
    const EndCase cases[] = {
        {0, IDOK, u"alice-bob"},
        {-1, IDOK, u"alice-bob"},
        {1, IDCANCEL, u"alice"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.softKey);
        WhenShown([&](HWND dialog) {
            HWND entry = GetDlgItem(dialog, kSheetEntryId);
            ASSERT_TRUE(entry);
            EXPECT_EQ(GetFocus(), entry);
            EXPECT_EQ(platform::SoftKeyTexts(Self(dialog)->menuBar),
                      (std::vector<std::u16string>{u"OK", u"Cancel"}));
            // Position 5 is behind the last letter of "alice", with nothing selected, so typing
            // "-bob" gives "alice-bob" instead of replacing the name.
            SendMessageW(entry, EM_SETSEL, 5, 5);
            platform::testing::TypeText(u"-bob");
            ASSERT_TRUE(RunUntilIdle());
            if (c.softKey >= 0) {
                ASSERT_TRUE(platform::PressSoftKey(c.softKey));
            } else {
                platform::testing::PressKey(VK_RETURN);
            }
        });
        IDvInputDialog input;
        EXPECT_EQ(input.Run(owner_, u"User name:", u"alice", u"Log in", false), c.result);
        // By now the entry held "alice-bob" in each case; after Cancel the value must still be the
        // initial "alice".
        EXPECT_EQ(std::u16string(input.value.Text()), c.value);
        EXPECT_EQ(device_.Script().Pending(), 0u);
    }
}

TEST_F(InputDialogTest, ThePasswordFormNeverShowsTheText) {
    // Two pass phrases of one length must look the same on the screen.
    std::vector<COLORREF> screens[2];
    const char16_t* phrases[2] = {u"correct horse", u"xxxxxxxxxxxxx"};
    for (int i = 0; i < 2; ++i) {
        WhenShown([&](HWND dialog) {
            HWND entry = GetDlgItem(dialog, kSheetEntryId);
            EXPECT_EQ(SendMessageW(entry, EM_GETPASSWORDCHAR, 0, 0), u'*');
            int width = 0, height = 0;
            // The pixels are taken before OK is pressed, while the entry is still on the screen.
            screens[i] = platform::testing::ScreenPixels(&width, &height);
            ASSERT_TRUE(platform::PressSoftKey(0));
        });
        IDvInputDialog input;
        EXPECT_EQ(input.Run(owner_, u"Pass phrase:", phrases[i], u"Key", true), IDOK);
        // The mask is for display alone: the value returned is the phrase itself, not asterisks.
        EXPECT_EQ(std::u16string(input.value.Text()), phrases[i]);
    }
    // Two empty captures would compare equal, so the first must hold pixels before the comparison
    // means anything.
    ASSERT_FALSE(screens[0].empty());
    EXPECT_TRUE(screens[0] == screens[1]);
}

TEST_F(InputDialogTest, TheSheetStandsOnTheMenuBarAndRisesAboveTheInputPanel) {
    WhenShown([&](HWND dialog) {
        IDvInputDialog* self = Self(dialog);
        RECT r = WindowRect(dialog);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_EQ(r.bottom, MenuBarTop(self->menuBar));
        // Kept for the check after the move, where the position may change but not the size.
        const int height = r.bottom - r.top;
        // The entry sits at the bottom, inset 7 borders, 4 borders below it.
        const RECT entry = WindowRect(GetDlgItem(dialog, kSheetEntryId));
        EXPECT_EQ(entry.left, 7);
        EXPECT_EQ(entry.right, r.right - 7);
        EXPECT_EQ(entry.bottom, r.bottom - 4);
        const RECT prompt = WindowRect(GetDlgItem(dialog, kSheetTextId));
        // The sheet starts at 0, so -1 puts the prompt's left edge one pixel off the screen.
        EXPECT_EQ(prompt.left, -1);
        EXPECT_EQ(prompt.bottom, entry.top - 4);

        // An input panel leaves less of the desktop visible: the sheet moves up, same height.
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        RECT visible = work;
        // Just the bottom edge moves. 180 lies above the menu bar, so the visible area and no
        // longer the bar decides where the sheet ends.
        visible.bottom = 180;
        platform::SetWorkArea(visible);
        // Sent and not posted, so the dialog has handled the change when the window is measured on
        // the next line.
        SendMessageW(dialog, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
        r = WindowRect(dialog);
        EXPECT_EQ(r.bottom, 180);
        EXPECT_EQ(r.bottom - r.top, height);
        // With the full work area back, the sheet must come down to the menu bar again.
        platform::SetWorkArea(work);
        SendMessageW(dialog, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
        EXPECT_EQ(WindowRect(dialog).bottom, MenuBarTop(self->menuBar));
    });
    IDvInputDialog input;
    input.Run(owner_, u"New name:", u"session", u"Rename", false);
}

TEST_F(InputDialogTest, ALongPromptFillsTheWorkArea) {
    std::u16string prompt = u"Host key fingerprint:";
    // The first line and 40 more make 41, too many for a sheet that just fits its text.
    for (int i = 0; i < 40; ++i) prompt += u"\nab:cd:ef:01:23:45:67:89";
    WhenShown([&](HWND dialog) {
        EXPECT_EQ(Self(dialog)->fillWorkArea, 1);
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const RECT r = WindowRect(dialog);
        EXPECT_EQ(r.top, work.top);
        EXPECT_EQ(r.bottom, MenuBarTop(Self(dialog)->menuBar));
    });
    IDvInputDialog input;
    // The step presses nothing, so the dialog does not end through OK and the result is IDCANCEL.
    EXPECT_EQ(input.Run(owner_, prompt.c_str(), u"", u"Accept?", false), IDCANCEL);
}

TEST_F(InputDialogTest, LongValuesComeBackWhole) {
    const std::u16string initial(3000, u'k');
    WhenShown([&](HWND dialog) {
        HWND entry = GetDlgItem(dialog, kSheetEntryId);
        EXPECT_EQ(GetWindowTextLengthW(entry), 3000);
        // The caret goes behind the last of the 3000 characters, so the mark typed next makes 3001
        // and shows that the entry still accepts input at this length.
        SendMessageW(entry, EM_SETSEL, 3000, 3000);
        platform::testing::TypeText(u"!");
        ASSERT_TRUE(RunUntilIdle());
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    IDvInputDialog input;
    EXPECT_EQ(input.Run(owner_, u"Key:", initial.c_str(), nullptr, false), IDOK);
    EXPECT_EQ(std::u16string(input.value.Text()), initial + u"!");
}

}  // namespace
