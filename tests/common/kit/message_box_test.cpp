// The message box: soft keys and results of each button set, icons and sounds, the sheet's
// height for short and long texts, line ends, rotation and the caret.
#include <algorithm>
#include <string>
#include <vector>

#include "common/kit/message_box.h"
#include "common/kit/message_box_header.h"
#include "common/kit/message_box_layout.h"
#include "common/kit/window_painting.h"
#include "platform/controls.h"
#include "platform/shell.h"
#include "tests/common/kit/window_test_support.h"

namespace {

using platform::testing::RunUntilIdle;

// Opens message boxes of different styles and texts and checks their keys, results, icons, sounds
// and placement. Show returns when the box has ended, so what is seen on screen is compared in a
// step given to WhenShown beforehand, and the result after Show. Steps read the box object from
// DWL_USER to reach its menu bar and its fillWorkArea flag. FillEditText, which prepares text for
// an edit, is tested apart on a plain edit control.
class MessageBoxTest : public KitDeviceTest {
  protected:
    static HWND TextEdit(HWND box) { return GetDlgItem(box, kSheetTextId); }
    // The length leaves out the terminator, so the buffer is one longer, and the count returned by
    // GetWindowTextW then cuts the terminator off: "one" needs 4 units and ends with 3.
    static std::u16string EditText(HWND edit) {
        std::u16string text(size_t(GetWindowTextLengthW(edit)) + 1, u'\0');
        text.resize(size_t(GetWindowTextW(edit, text.data(), int(text.size()))));
        return text;
    }
};

// The other ways out are negative so that they can share a field with the soft key indexes 0 and
// 1.
constexpr int kDoneButton = -1;
constexpr int kCloseRequest = -2;
constexpr int kEnterKey = -3;
constexpr int kEscapeKey = -4;

struct ButtonCase {
    UINT style;
    // Empty for the button sets that have no soft keys.
    std::vector<std::u16string> keys;
    int pressed;  // soft key pressed, or one of the other ways out below
    int result;
};

TEST_F(MessageBoxTest, ButtonSetsShowTheirSoftKeysAndReturnTheCommandChosen) {
    const ButtonCase cases[] = {
        // A single key stands on the right.
        {MB_OK, {u"OK"}, 1, IDOK},
        {MB_OKCANCEL, {u"OK", u"Cancel"}, 1, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, {u"Yes", u"No"}, 0, IDYES},
        {MB_YESNO | MB_ICONQUESTION, {u"Yes", u"No"}, 1, IDNO},
        {MB_RETRYCANCEL, {u"Retry", u"Cancel"}, 0, IDRETRY},
        // Sets without a bar of their own end only through the done button or the close request.
        {MB_ABORTRETRYIGNORE, {}, kDoneButton, IDOK},
        {MB_YESNOCANCEL, {}, kCloseRequest, IDCANCEL},
        // Enter chooses the dialog's default command, IDOK; Escape cancels.
        {MB_OKCANCEL, {u"OK", u"Cancel"}, kEnterKey, IDOK},
        {MB_OKCANCEL, {u"OK", u"Cancel"}, kEscapeKey, IDCANCEL},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " pressed " << c.pressed);
        WhenShown([&](HWND box) {
            IDvMessageBox* self = reinterpret_cast<IDvMessageBox*>(GetWindowLongPtrW(box, DWL_USER));
            ASSERT_TRUE(self);
            // The bar must exist even where no keys are expected; an empty list then means a bar
            // without keys and not a missing one.
            ASSERT_TRUE(self->menuBar);
            EXPECT_EQ(platform::SoftKeyTexts(self->menuBar), c.keys);
            EXPECT_EQ(platform::DoneButtonOf(box), SHDB_SHOW);
            switch (c.pressed) {
                case kDoneButton:
                    ASSERT_TRUE(platform::PressDoneButton());
                    break;
                case kCloseRequest:
                    // Posted and not sent, so this step can return before the box handles the
                    // request and closes.
                    PostMessageW(box, WM_CLOSE, 0, 0);
                    break;
                case kEnterKey:
                    platform::testing::PressKey(VK_RETURN);
                    break;
                case kEscapeKey:
                    platform::testing::PressKey(VK_ESCAPE);
                    break;
                default:
                    ASSERT_TRUE(platform::PressSoftKey(c.pressed));
            }
        });
        IDvMessageBox box;
        EXPECT_EQ(box.Show(owner_, u"Continue?", u"Question", c.style), c.result);
        EXPECT_EQ(device_.Script().Pending(), 0u);
    }
}

TEST_F(MessageBoxTest, IconStylesDrawTheirIconAndPlayTheirSound) {
    struct IconCase {
        UINT style;
        // Position in the icon strip, counted in steps of 16 pixels: icon 3 starts at column 48.
        int icon;
        std::vector<UINT> beeps;
    };
    // Only the stop and exclamation styles sound. A box without an icon style gets the same icon
    // as the information style, number 0.
    const IconCase cases[] = {
        {MB_ICONHAND, 3, {MB_ICONHAND}},
        {MB_ICONQUESTION, 1, {}},
        {MB_ICONEXCLAMATION, 2, {MB_ICONEXCLAMATION}},
        {MB_ICONINFORMATION, 0, {}},
        {0, 0, {}},
    };
    HDC screen = GetDC(nullptr);
    HDC icons = CreateCompatibleDC(screen);
    // The expected pixels come from the program's own icon bitmap, so the test follows the artwork
    // if it changes.
    HBITMAP set = LoadBitmapW(platform::ProgramModule(), MAKEINTRESOURCEW(120));
    ASSERT_TRUE(set);
    HGDIOBJ old = SelectObject(icons, set);
    for (const IconCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style);
        // Sounds of the case before would otherwise be counted again.
        platform::testing::ClearBeeps();
        WhenShown([&](HWND box) {
            EXPECT_EQ(platform::testing::Beeps(), c.beeps);
            // The 16-pixel icon sits 3 borders from the left, centred in the header band.
            const RECT r = WindowRect(box);
            HDC dc = GetDC(box);
            // The header's height is asked from the function that lays it out, so the expected
            // place follows the caption's font and not a fixed number.
            const int header = DrawIconHeader(dc, u"Caption", ClientRect(box), nullptr, false);
            ReleaseDC(box, dc);
            const int x = r.left + 3;
            // The band is at least 16 + 3 = 19 pixels high. A header of 14 gives (19 - 16) / 2 =
            // 1, one of 24 gives (24 - 16) / 2 = 4.
            const int y = r.top + (std::max(header, 16 + 3) - 16) / 2;
            int compared = 0;
            for (int dy = 0; dy < 16; ++dy) {
                for (int dx = 0; dx < 16; ++dx) {
                    const COLORREF source = GetPixel(icons, c.icon * 16 + dx, dy);
                    // Magenta marks the see-through parts of the icon, where the header's
                    // background shows and no icon pixel can be expected.
                    if (source == RGB(255, 0, 255)) continue;
                    ++compared;
                    ASSERT_EQ(platform::testing::ScreenPixel(x + dx, y + dy), source) << dx << "," << dy;
                }
            }
            // Of 256 pixels more than 100 must have been compared, or an almost blank icon would
            // pass unnoticed.
            EXPECT_GT(compared, 100);
        });
        IDvMessageBox box;
        box.Show(owner_, u"Text", u"Caption", c.style);
    }
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(icons, old);
    DeleteObject(set);
    DeleteDC(icons);
    ReleaseDC(nullptr, screen);
}

TEST_F(MessageBoxTest, ShortTextsMakeASheetOnTheMenuBarAndLongTextsFillTheWorkArea) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    for (int lines : {3, 50}) {
        SCOPED_TRACE(lines);
        std::u16string text = u"line";
        // The loop starts at 1 because the first line is already there: 3 lines take two more.
        for (int i = 1; i < lines; ++i) text += u"\nline";
        WhenShown([&](HWND box) {
            auto* self = reinterpret_cast<IDvMessageBox*>(GetWindowLongPtrW(box, DWL_USER));
            const RECT r = WindowRect(box);
            const int barTop = MenuBarTop(self->menuBar);
            EXPECT_EQ(r.left, 0);
            EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
            EXPECT_EQ(r.bottom, barTop);
            HWND edit = TextEdit(box);
            EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), lines);
            RECT format{};
            // The formatting rectangle is the part of the edit that shows text, without borders,
            // so its height can be compared with whole lines.
            SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
            const int lineHeight =
                TextLineHeight(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
            if (lines == 3) {
                EXPECT_EQ(self->fillWorkArea, 0);
                // A short text gets exactly the room it needs: three lines, no scrolling and no
                // gap.
                EXPECT_EQ(format.bottom - format.top, 3 * lineHeight);
                // The edit starts below the header and reaches the bottom of the sheet.
                RECT e = WindowRect(edit);
                EXPECT_GT(e.top, r.top);
                EXPECT_EQ(e.bottom, r.bottom);
                // One pixel beyond the screen on either side, which leaves the edit's side borders
                // out of sight.
                EXPECT_EQ(e.left, -1);
                EXPECT_EQ(e.right, r.right + 1);
            } else {
                EXPECT_EQ(self->fillWorkArea, 1);
                EXPECT_EQ(r.top, work.top);
                // The sheet cannot grow past the work area, so less than the 50 lines is visible
                // and the rest has to be scrolled to.
                EXPECT_LT(format.bottom - format.top, lines * lineHeight);
            }
        });
        IDvMessageBox box;
        box.Show(owner_, text.c_str(), u"Lines", MB_OK);
    }
}

TEST_F(MessageBoxTest, FillEditTextShowsLfAndCrLfTextsAlike) {
    struct TextCase {
        const char16_t* text;
        const char16_t* shown;
    };
    // Line ends become CR LF, and a text that does not end with one gets a space behind it:
    // "one\ntwo" ends in "two ", while "one\ntwo\n" gets none. An empty text stays empty.
    const TextCase cases[] = {
        {u"one\ntwo", u"one\r\ntwo "},
        {u"one\r\ntwo", u"one\r\ntwo "},
        {u"one\ntwo\n", u"one\r\ntwo\r\n"},
        // Without any CR LF pair, a CR before an LF is dropped; others stay.
        {u"a\r\rb\nc", u"a\r\rb\r\nc "},
        {u"", u""},
    };
    HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, owner_,
                                nullptr, nullptr, nullptr);
    for (const TextCase& c : cases) {
        SetWindowTextW(edit, u"");
        FillEditText(edit, c.text, true);
        EXPECT_EQ(EditText(edit), c.shown);
        // The queue is drained before the selection is read, so a caret move that was posted has
        // taken effect.
        ASSERT_TRUE(RunUntilIdle());
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // With true the caret ends behind the last character, the added space included: 3 + 2 + 3
        // + 1 = 9 for the first case.
        EXPECT_EQ(start, std::u16string(c.shown).size());
    }
    SetWindowTextW(edit, u"");
    FillEditText(edit, u"long text", false);
    ASSERT_TRUE(RunUntilIdle());
    // Preset to 1, so that the 0 expected below must have been written by the edit.
    DWORD start = 1, end = 1;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
}

TEST_F(MessageBoxTest, RotatingTheScreenKeepsTheSheetFullWidthOnTheMenuBar) {
    WhenShown([&](HWND box) {
        auto* self = reinterpret_cast<IDvMessageBox*>(GetWindowLongPtrW(box, DWL_USER));
        platform::RotateScreen();
        // The box adjusts while it handles the messages that follow the rotation, so these must
        // have run before it is measured.
        ASSERT_TRUE(RunUntilIdle());
        const RECT r = WindowRect(box);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, 320);
        EXPECT_EQ(r.bottom, MenuBarTop(self->menuBar));
        // The turned screen is 240 pixels high and the bar takes the lowest 26, so the sheet ends
        // at 214.
        EXPECT_EQ(MenuBarTop(self->menuBar), 240 - 26);
    });
    IDvMessageBox box;
    box.Show(owner_, u"Turn the device.", u"Rotation", MB_OK);
}

}  // namespace
