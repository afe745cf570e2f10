// What a settings page looks like: the grid of one item of every kind upright and turned, a row
// in edit mode, the combo's list dropped down, the colour palette over its row and the colour
// editor.
#include "common/settings/grid_editor.h"
#include "platform/controls.h"
#include "tests/common/settings/settings_test_support.h"

namespace {

using namespace settings_test;
using platform::testing::RunUntilIdle;

// The page runs to its end inside ShowPage, so a test passes its checks as a step that is called
// while the page is on the screen.
class GridPictureTest : public SettingsDeviceTest {
  protected:
    explicit GridPictureTest(const platform::testing::DeviceOptions& options = {})
        : SettingsDeviceTest(options) {}

    // Shows the test page with a few stored values and runs `step` on it.
    void ShowPage(std::function<void(TestPage* page)> step) {
        // Declared ahead of the page so that it is destroyed after it: the page is built on a node
        // that this document owns.
        IDvXmlDocument document;
        IDvXmlNode* element = document.FindPath(u"Page", TRUE);
        element->SetAttribute(u"Host", u"gw.example.org");
        element->SetAttribute(u"Background", u"#3366ff");
        element->SetAttribute(u"Secret", u"hunter2");
        element->SetAttribute(u"TargetHost", u"\"router\",\"nas.lan\"");
        // The numbers must run on without a gap, as loading a history ends at the first missing
        // one.
        IDvXmlNode* commands = document.FindPath(u"Page/Commands", TRUE);
        commands->SetAttribute(u"Item1", u"uptime");
        commands->SetAttribute(u"Item2", u"ls -l");
        commands->SetAttribute(u"Item3", u"df -h");
        // Set up before Run, which returns only when the page has ended. The callback owns the
        // step because it is called later.
        WhenShown([step = std::move(step)](HWND dialog) { step(Page(dialog)); });
        TestPage page(element);
        page.Run(owner_);
    }
    // Selects the row and opens its editor.
    static IDvGridEditor* OpenEditor(TestPage* page, int32_t id) {
        // The result is null when the row opened no editor, so callers assert on it.
        page->grid.ChangeSelection(page->Item(id));
        Key(VK_RETURN);
        return page->Item(id)->editor;
    }
};

class GridLandscapePictureTest : public GridPictureTest {
  protected:
    GridLandscapePictureTest() : GridPictureTest(platform::testing::DeviceOptions{320, 240}) {}
};

TEST_F(GridPictureTest, EveryKindOfItemUpright) {
    ShowPage([&](TestPage*) { ExpectScreenMatches("grid_portrait", "settings"); });
}

TEST_F(GridLandscapePictureTest, EveryKindOfItemTurned) {
    ShowPage([&](TestPage* page) {
        page->grid.ChangeSelection(page->Item(kBackground));
        // Lets the new selection be painted before the screen is compared.
        ASSERT_TRUE(RunUntilIdle());
        ExpectScreenMatches("grid_landscape", "settings");
    });
}

TEST_F(GridPictureTest, ARowInEditMode) {
    ShowPage([&](TestPage* page) {
        ASSERT_TRUE(OpenEditor(page, kPort));
        ExpectScreenMatches("grid_editing", "settings");
    });
}

TEST_F(GridPictureTest, TheComboListDroppedDown) {
    ShowPage([&](TestPage* page) {
        IDvGridEditor* editor = OpenEditor(page, kCommand);
        ASSERT_TRUE(editor);
        SendMessageW(editor->window, CB_SHOWDROPDOWN, TRUE, 0);
        ASSERT_TRUE(RunUntilIdle());
        ExpectScreenMatches("grid_combo_dropped", "settings");
    });
}

TEST_F(GridPictureTest, ThePaletteOverAColourRow) {
    ShowPage([&](TestPage* page) {
        // Scripted first, because Enter on a colour row opens a modal dialog and Key comes back
        // only once that has closed. The picture is taken in the callback, then IDCANCEL ends the
        // dialog.
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND) {
            ASSERT_TRUE(RunUntilIdle());
            ExpectScreenMatches("color_palette", "settings");
        });
        page->grid.ChangeSelection(page->Item(kBackground));
        Key(VK_RETURN);
    });
}

TEST_F(GridPictureTest, TheColourEditorWithItsArrows) {
    ShowPage([&](TestPage* page) {
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND) {
            ASSERT_TRUE(RunUntilIdle());
            // Scripted while the palette is up, so it answers the next dialog, the one opened from
            // the palette.
            device_.Script().AnswerDialog(IDCANCEL, [&](HWND) {
                ASSERT_TRUE(RunUntilIdle());
                ExpectScreenMatches("color_editor", "settings");
            });
            // The count fits the stored Background, #3366ff; another colour in ShowPage can start
            // on another row.
            for (int row = 3; row > 0; --row) Key(VK_UP);  // from the colour's row up to "more..."
            Key(VK_RETURN);
        });
        page->grid.ChangeSelection(page->Item(kBackground));
        Key(VK_RETURN);
    });
}

}  // namespace
