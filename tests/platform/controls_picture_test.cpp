// What the controls look like: the composed screen of a small form compared with reference
// pictures in tests/fixtures/controls. With PELICAN_WRITE_CONTROL_FIXTURES set, the test
// writes the references instead (look at them before keeping them).

#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/testing/screen_capture.h"
#include "tests/platform/font_test_support.h"
#include "tests/platform/user_test_fixture.h"

namespace {

// Builds small forms of child controls and checks what they paint on the composed screen. SetUp
// makes one font and one form, and Add places each control on that form with that font. Two tests
// hand the whole form area to ExpectScreenMatches, which lets pending messages finish before it
// captures and compares. The colour test samples single pixels instead, while its handler answers
// the controls' colour requests with brushes of its own.
class ControlPictureTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        // 8 points at 96 dots per inch, as the forms of the programs use.
        font_ = CreateFontIndirectW(&(logical_ = font_test::Logical(u"Tahoma", -11)));
        ASSERT_TRUE(font_);
        form_ = TopLevel(0, 0, kWidth, kHeight);
        ASSERT_TRUE(form_);
    }
    void TearDown() override {
        // The font goes last: WM_SETFONT does not pass ownership to a control, so it has to
        // outlive the windows that draw with it.
        UserTest::TearDown();
        DeleteObject(font_);
    }

    HWND Add(const char16_t* className, const char16_t* text, DWORD style, int x, int y, int width,
             int height, int id) {
        HWND w = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                                 form_, reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
        EXPECT_TRUE(w);
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        return w;
    }

    // The name picks the PNG file and labels the comparison. A test may call this several times,
    // each time after changing the form.
    void ExpectScreenMatches(const std::string& name) {
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        const font_test::Picture picture = font_test::ScreenPicture(kWidth, kHeight);
        font_test::ExpectMatchesPicture(
            picture, std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/controls/" + name + ".png",
            "PELICAN_WRITE_CONTROL_FIXTURES", name);
    }

    static constexpr int kWidth = 240;
    static constexpr int kHeight = 170;
    // Height -11 means a character height of 11 pixels: 8 * 96 / 72 = 10.67, rounded.
    LOGFONTW logical_{};
    HFONT font_ = nullptr;
    HWND form_ = nullptr;
};

TEST_F(ControlPictureTest, EditsAndCombo) {
    Add(WC_STATIC, u"User name:", SS_LEFT, 4, 6, 70, 14, 1);
    HWND name = Add(WC_EDIT, u"someone@host", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 76, 4, 160, 18, 2);
    Add(WC_EDIT, u"secret", ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER, 76, 26, 160, 18, 3);
    // Without ES_AUTOHSCROLL the multiline edit wraps at its width, and the \r\n starts a line of
    // its own.
    Add(WC_EDIT, u"A read-only text that wraps at the edge of its box.\r\nSecond line.",
        ES_MULTILINE | ES_READONLY | WS_BORDER, 4, 48, 232, 46, 4);
    // For a drop-down combo the height of 100 includes the opened list; the closed box is lower.
    HWND combo = Add(WC_COMBOBOX, u"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_BORDER, 4, 100, 232, 100, 5);
    for (const char16_t* item : {u"ls -l", u"uptime", u"exit"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Index 1 shows "uptime" in the box.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    // An edit normally hides its selection without the focus, so the focus is set before the
    // capture. Characters 0 to 7 are "someone".
    SetFocus(name);
    SendMessageW(name, EM_SETSEL, 0, 7);
    ExpectScreenMatches("edits_and_combo");
    // Dropped, the list covers what lies below the box.
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ExpectScreenMatches("combo_dropped");
}

TEST_F(ControlPictureTest, Buttons) {
    HWND box = Add(WC_BUTTON, u"Overwrite", BS_AUTOCHECKBOX, 8, 6, 100, 18, 1);
    Add(WC_BUTTON, u"Three states", BS_AUTO3STATE, 120, 6, 110, 18, 2);
    Add(WC_BUTTON, u"Mode", BS_GROUPBOX, 4, 30, 232, 60, 3);
    // WS_GROUP starts the radio group here, and "Text" follows as its second member.
    HWND binary = Add(WC_BUTTON, u"Binary", BS_AUTORADIOBUTTON | WS_GROUP, 12, 46, 100, 18, 4);
    Add(WC_BUTTON, u"Text", BS_AUTORADIOBUTTON, 12, 66, 100, 18, 5);
    Add(WC_BUTTON, u"OK", BS_DEFPUSHBUTTON, 20, 100, 90, 24, 6);
    HWND cancel = Add(WC_BUTTON, u"Cancel", BS_PUSHBUTTON, 130, 100, 90, 24, 7);
    EnableWindow(cancel, FALSE);
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    // The three-state box was added without keeping its handle, so it is found by its id.
    SendMessageW(GetDlgItem(form_, 2), BM_SETCHECK, BST_INDETERMINATE, 0);
    SendMessageW(binary, BM_SETCHECK, BST_CHECKED, 0);
    ExpectScreenMatches("buttons");
}

TEST_F(ControlPictureTest, ColoursComeFromTheParent) {
    // Editable edits ask with WM_CTLCOLOREDIT; read-only and disabled edits, labels and check
    // boxes with WM_CTLCOLORSTATIC.
    HBRUSH editBrush = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH staticBrush = CreateSolidBrush(RGB(0, 255, 0));
    std::vector<std::pair<UINT, HWND>> asked;
    Log().handler = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
        if (message != WM_CTLCOLOREDIT && message != WM_CTLCOLORSTATIC) return false;
        // For these messages lParam is the control that asks; the returned brush paints its
        // background.
        asked.emplace_back(message, reinterpret_cast<HWND>(lParam));
        *result = reinterpret_cast<LRESULT>(message == WM_CTLCOLOREDIT ? editBrush : staticBrush);
        return true;
    };
    HWND edit = Add(WC_EDIT, u"", ES_AUTOHSCROLL, 10, 10, 60, 18, 1);
    HWND readOnly = Add(WC_EDIT, u"", ES_AUTOHSCROLL | ES_READONLY, 10, 40, 60, 18, 2);
    HWND label = Add(WC_STATIC, u"", SS_LEFT, 10, 70, 60, 18, 3);
    HWND check = Add(WC_BUTTON, u"", BS_AUTOCHECKBOX, 10, 100, 60, 18, 4);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    // Each control spans x 10 to 70 and has no text, so x = 60 meets plain background, right of
    // the check mark's box in the last one.
    EXPECT_EQ(platform::testing::ScreenPixel(60, 15), RGB(255, 0, 0));
    EXPECT_EQ(platform::testing::ScreenPixel(60, 45), RGB(0, 255, 0));
    EXPECT_EQ(platform::testing::ScreenPixel(60, 75), RGB(0, 255, 0));
    EXPECT_EQ(platform::testing::ScreenPixel(60, 105), RGB(0, 255, 0));
    // Each recorded request must come from one of the four controls and carry the message that
    // fits its kind.
    for (auto [message, control] : asked) {
        EXPECT_EQ(message, control == edit ? UINT(WM_CTLCOLOREDIT) : UINT(WM_CTLCOLORSTATIC));
        EXPECT_TRUE(control == edit || control == readOnly || control == label || control == check);
    }
    // Disabling moves the edit to WM_CTLCOLORSTATIC, so the same pixel turns from red to green.
    EnableWindow(edit, FALSE);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    EXPECT_EQ(platform::testing::ScreenPixel(60, 15), RGB(0, 255, 0));
    // The handler uses the brushes and the local list by reference, so it is removed before they
    // go.
    Log().handler = nullptr;
    DeleteObject(editBrush);
    DeleteObject(staticBrush);
}

}  // namespace
