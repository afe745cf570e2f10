// A settings page with one item of every kind, driven by pen and keys on the device: the values
// edited, saved to a file, and read back into a new page equal; the soft keys' ends.
#include "common/settings/color_palette.h"
#include "common/settings/grid_editor.h"
#include "platform/controls.h"
#include "platform/testing/device_input.h"
#include "platform/text.h"
#include "tests/common/settings/settings_test_support.h"

namespace {

using namespace settings_test;
using platform::testing::RunUntilIdle;

class SettingsPageTest : public SettingsDeviceTest {
  protected:
    static constexpr const WCHAR* kFile = u"\\My Documents\\page.inx";
};

TEST_F(SettingsPageTest, ValuesEditedByPenAndKeysAreSavedAndReadBackEqual) {
    IDvXmlDocument document;
    IDvXmlNode* element = document.FindPath(u"Settings/Page", TRUE);
    TestPage page(element);
    WhenShown([&](HWND dialog) {
        TestPage* self = Page(dialog);
        IDvPropertyGrid& grid = self->grid;
        EXPECT_EQ(grid.selected, self->Item(kHost));
        EXPECT_EQ(platform::SoftKeyTexts(self->menuBar), (std::vector<std::u16string>{u"Save", u"Cancel"}));
        // Text: Enter opens the editor with the text selected; typing replaces it; Tab commits
        // and moves on.
        Key(VK_RETURN);
        ASSERT_TRUE(self->Item(kHost)->editor);
        Type(u"gw.lan");
        Key(VK_TAB);
        EXPECT_FALSE(self->Item(kHost)->editor);
        EXPECT_EQ(ValueText(self->Item(kHost)), u"gw.lan");
        // Pick: the page's chooser sets the value.
        EXPECT_EQ(grid.selected, self->Item(kKeyFile));
        Key(VK_RETURN);
        EXPECT_EQ(ValueText(self->Item(kKeyFile)), u"\\My Documents\\id_rsa");
        // Number: what the editor holds is read up to the first non-digit.
        Key(VK_TAB);
        Key(VK_RETURN);
        ASSERT_TRUE(self->Item(kPort)->editor);
        SetWindowTextW(self->Item(kPort)->editor->window, u"12abc");
        Key(VK_RETURN);
        EXPECT_EQ(self->Item(kPort)->value.number, 12);
        // Choice: the popup menu of the choices ("Serial" is the fourth).
        Key(VK_TAB);
        device_.Script().AnswerPopupMenu(4);
        Key(VK_SPACE);
        EXPECT_EQ(ValueText(self->Item(kProtocol)), u"Serial");
        // Combo: typed text.
        Key(VK_TAB);
        Key(VK_RETURN);
        ASSERT_TRUE(self->Item(kCommand)->editor);
        Type(u"uptime");
        Key(VK_TAB);
        EXPECT_EQ(ValueText(self->Item(kCommand)), u"uptime");
        // Check box: Space toggles it.
        EXPECT_EQ(grid.selected, self->Item(kKeepAlive));
        Key(VK_SPACE);
        EXPECT_EQ(self->Item(kKeepAlive)->value.number, 0);
        // Colour: a tap opens the palette, a tap on a colour chooses it at once.
        device_.Script().AnswerDialog(IDCANCEL, [](HWND palette) {
            ASSERT_TRUE(RunUntilIdle());
            auto* self = static_cast<IDvColorPalette*>(
                reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(palette, DWL_USER)));
            RECT cell{};
            self->GetCellRect(IDvPaletteCell{5, 3}, &cell);
            POINT p{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
            ClientToScreen(palette, &p);
            TapAt(p);
        });
        TapAt(RowPoint(grid, self->Item(kBackground)));
        EXPECT_EQ(self->Item(kBackground)->value.color, RGB(0x33, 0x66, 0xFF));
        // A nested item, tapped: it opens its editor; Enter commits.
        TapAt(RowPoint(grid, self->Item(kEmulation)));
        ASSERT_TRUE(self->Item(kEmulation)->editor);
        Type(u"xterm");
        Key(VK_RETURN);
        // Down moves the selection and scrolls the rows below into view; a tap on the selected
        // row opens its editor.
        Key(VK_DOWN);
        Key(VK_DOWN);
        EXPECT_EQ(grid.selected, self->Item(kColumns));
        EXPECT_GT(grid.scrollOffset, 0);
        TapAt(RowPoint(grid, self->Item(kColumns)));
        ASSERT_TRUE(self->Item(kColumns)->editor);
        Type(u"132");
        // Save commits the open editor and ends the page with 1.
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    ASSERT_EQ(page.Run(owner_), IDOK);
    EXPECT_EQ(ValueText(page.Item(kColumns)), u"132");
    page.SaveFields(element);
    ASSERT_TRUE(SaveXmlWithRetry(owner_, document, kFile));

    IDvXmlDocument reread;
    ASSERT_TRUE(reread.Load(kFile));
    TestPage again(reread.FindPath(u"Settings/Page", FALSE));
    WhenShown([&](HWND dialog) {
        TestPage* self = Page(dialog);
        for (const IDvSettingField& field : kPageFields) {
            SCOPED_TRACE(field.id);
            IDvPropertyGridItem* before = page.Item(field.id);
            IDvPropertyGridItem* after = self->Item(field.id);
            ASSERT_TRUE(after);
            EXPECT_EQ(ValueText(after), ValueText(before));
            if (after->type == GRID_ITEM_BOOL || after->type == GRID_ITEM_COLOR) {
                EXPECT_EQ(after->value.number, before->value.number);
            }
        }
    });
    EXPECT_EQ(again.Run(owner_), IDCANCEL);
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

}  // namespace
