// The property grid on a settings page: the tree a page table builds, the notifications and
// the grid's own commands, the in-place editors and how they end, keys at the ends of the list,
// scrolling, and the grid dialog's shell start and saving with Retry.
#include <filesystem>
#include <fstream>

#include "common/settings/grid_editor.h"
#include "platform/controls.h"
#include "platform/testing/device_input.h"
#include "tests/common/settings/settings_test_support.h"

namespace {

using namespace settings_test;
using platform::testing::RunUntilIdle;
using Notices = std::vector<std::pair<WPARAM, int32_t>>;

class PropertyGridTest : public SettingsDeviceTest {
  protected:
    // Runs the test page with `step` once it is shown; the page's end code.
    INT_PTR RunPage(std::function<void(TestPage* page)> step) {
        WhenShown([step = std::move(step)](HWND dialog) { step(Page(dialog)); });
        IDvXmlDocument document;
        TestPage page(document.FindPath(u"Page", TRUE));
        return page.Run(owner_);
    }
};

TEST_F(PropertyGridTest, APageTableBuildsGroupsNestedGroupsAndTheirItems) {
    const IDvGridBuildEntry table[] = {{0, 5200}, {1, 5301}, {5, 5302}, {-1, 5310}, {3, 5311},
                                       {-3, 1},   {7, 5312}, {-2, 9},   {0, 5720},  {8, 5721}};
    IDvPropertyGrid grid;
    std::vector<int32_t> initialised;
    IDvPropertyGridItem* last = grid.Build(
        table, int32_t(std::size(table)), 0,
        [&](IDvPropertyGridItem* item, int32_t id) { initialised.push_back(item ? item->id : -id); });
    auto find = [&](int32_t id) { return grid.root->Find(id, nullptr, true); };
    EXPECT_EQ(initialised, (std::vector<int32_t>{5301, 5302, 5311, 5312, -9, 5721}));
    EXPECT_EQ(last, find(5720));
    EXPECT_EQ(grid.root, find(5200));
    EXPECT_EQ(grid.root->nextSibling, find(5720));
    EXPECT_EQ(find(5200)->firstChild, find(5301));
    EXPECT_EQ(find(5301)->nextSibling, find(5302));
    EXPECT_EQ(find(5302)->nextSibling, find(5310));
    EXPECT_EQ(find(5310)->parent, find(5200));
    EXPECT_EQ(find(5310)->firstChild, find(5311));
    // -3 climbs one level: the next item follows the nested group inside 5200.
    EXPECT_EQ(find(5310)->nextSibling, find(5312));
    EXPECT_EQ(find(5720)->firstChild, find(5721));
    EXPECT_EQ(find(5311)->type, GRID_ITEM_NUMBER);
    // The first selectable item is selected; groups never are.
    EXPECT_EQ(grid.selected, find(5301));
    EXPECT_FALSE(find(5200)->IsSelectable());

    // Deleting the selected item moves the selection to the next one, else to the one before.
    grid.DeleteItem(find(5301));
    EXPECT_EQ(grid.selected, find(5302));
    grid.DeleteItem(find(5720));
    grid.ChangeSelection(find(5312));
    grid.DeleteItem(find(5312));
    EXPECT_EQ(grid.selected, find(5311));
    grid.DeleteItem(grid.root);
    EXPECT_EQ(grid.root, nullptr);
    EXPECT_EQ(grid.selected, nullptr);
}

TEST_F(PropertyGridTest, ActivationNotifiesInOrderAndTheGridKeepsItsOwnCommands) {
    struct Case {
        int32_t id;
        std::function<void()> answer;  // the modal the activation opens
        Notices notices;
    };
    const Case cases[] = {
        {kKeyFile,
         nullptr,
         {{GRIDN_BEGIN_EDIT, kKeyFile},
          {GRIDN_BEGIN_EDIT, kKeyFile},
          {GRIDN_PICK_VALUE, kKeyFile},
          {GRIDN_CHANGED, kKeyFile}}},
        {kProtocol,
         [this] { device_.Script().AnswerPopupMenu(3); },
         {{GRIDN_BEGIN_EDIT, kProtocol}, {GRIDN_CHANGED, kProtocol}}},
        {kKeepAlive, nullptr, {{GRIDN_BEGIN_EDIT, kKeepAlive}, {GRIDN_CHANGED, kKeepAlive}}},
        {kHost, nullptr, {{GRIDN_BEGIN_EDIT, kHost}}},
    };
    RunPage([&](TestPage* page) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            page->grid.ChangeSelection(page->Item(c.id));
            page->notices.clear();
            if (c.answer) c.answer();
            Key(VK_RETURN);
            EXPECT_EQ(page->notices, c.notices);
        }
        EXPECT_EQ(ValueText(page->Item(kProtocol)), u"Telnet");
        // The commands 210 and 220 never reach the page, which would end on them.
        for (WORD command : page->commands)
            EXPECT_TRUE(command != GRID_CMD_CHOICE_MENU && command != GRID_CMD_PICK_VALUE);
        EXPECT_TRUE(IsWindowVisible(page->window));
        // A command of the same number from elsewhere (a menu) still reaches it.
        page->commands.clear();
        SendMessageW(page->window, WM_COMMAND, MAKEWPARAM(0, 5), 0);
        SendMessageW(page->window, WM_COMMAND, MAKEWPARAM(GRID_CMD_PICK_VALUE, 5), 0);
        EXPECT_EQ(page->commands, (std::vector<WORD>{0, GRID_CMD_PICK_VALUE}));
    });
}

TEST_F(PropertyGridTest, EditorsEndWithOrWithoutCommit) {
    RunPage([&](TestPage* page) {
        IDvPropertyGrid& grid = page->grid;
        // Esc drops the text and tells nobody.
        Key(VK_RETURN);
        Type(u"typed");
        page->notices.clear();
        Key(VK_ESCAPE);
        EXPECT_FALSE(page->Item(kHost)->editor);
        EXPECT_EQ(ValueText(page->Item(kHost)), u"example.org");
        EXPECT_TRUE(page->notices.empty());
        EXPECT_EQ(GetFocus(), grid.window);
        // A tap elsewhere takes the focus back to the grid: the text is committed and reported.
        Key(VK_RETURN);
        Type(u"tapped");
        page->notices.clear();
        TapAt(RowPoint(grid, page->Item(kKeepAlive)));
        EXPECT_EQ(ValueText(page->Item(kHost)), u"tapped");
        ASSERT_FALSE(page->notices.empty());
        EXPECT_EQ(page->notices.front(), std::make_pair(GRIDN_CHANGED, int32_t(kHost)));
        // Tab from an open editor commits and opens the next editable item's editor.
        grid.ChangeSelection(page->Item(kEmulation));
        Key(VK_RETURN);
        Type(u"vt220");
        Key(VK_TAB);
        EXPECT_EQ(ValueText(page->Item(kEmulation)), u"vt220");
        ASSERT_TRUE(page->Item(kPassword)->editor);
        EXPECT_EQ(SendMessageW(page->Item(kPassword)->editor->window, EM_GETPASSWORDCHAR, 0, 0), u'*');
        // Scrolling commits the editor before the rows move.
        Type(u"pw");
        const int before = grid.scrollOffset;
        SendMessageW(grid.window, WM_VSCROLL, SB_TOP, 0);
        EXPECT_FALSE(page->Item(kPassword)->editor);
        EXPECT_EQ(ValueText(page->Item(kPassword)), u"**");
        EXPECT_LT(grid.scrollOffset, before);
        // Cancel drops an open editor's text.
        grid.ChangeSelection(page->Item(kHost));
        Key(VK_RETURN);
        Type(u"dropped");
        ASSERT_TRUE(platform::PressSoftKey(1));
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(ValueText(page->Item(kHost)), u"tapped");
    });
}

TEST_F(PropertyGridTest, TypingOnARowReachedWithTheKeysEditsIt) {
    RunPage([&](TestPage* page) {
        IDvPropertyGrid& grid = page->grid;
        // Down from a pick row to a number row, then typing: the text replaces the value.
        grid.ChangeSelection(page->Item(kKeyFile));
        Key(VK_DOWN);
        ASSERT_EQ(grid.selected, page->Item(kPort));
        Type(u"2222");
        ASSERT_TRUE(page->Item(kPort)->editor);
        Key(VK_RETURN);
        EXPECT_EQ(page->Item(kPort)->value.number, 2222);
        // A choice row has no editor to type into: its value stays.
        Key(VK_DOWN);
        Type(u"x");
        EXPECT_FALSE(page->Item(kProtocol)->editor);
        EXPECT_EQ(ValueText(page->Item(kProtocol)), u"SSH2");
        // Space opens the editor without typing a blank into it.
        grid.ChangeSelection(page->Item(kHost));
        Key(VK_SPACE);
        ASSERT_TRUE(page->Item(kHost)->editor);
        Key(VK_RETURN);
        EXPECT_EQ(ValueText(page->Item(kHost)), u"example.org");
    });
}

TEST_F(PropertyGridTest, AReadOnlyItemIsSelectedButNotEdited) {
    RunPage([&](TestPage* page) {
        IDvPropertyGridItem* host = page->Item(kHost);
        host->flags |= GRID_ITEM_READONLY;
        page->grid.ChangeSelection(page->Item(kPort));
        page->notices.clear();
        TapAt(RowPoint(page->grid, host));
        EXPECT_EQ(page->grid.selected, host);
        EXPECT_FALSE(host->editor);
        Key(VK_RETURN);
        EXPECT_FALSE(host->editor);
        EXPECT_TRUE(page->notices.empty());
    });
}

TEST_F(PropertyGridTest, KeysWrapOrScrollOrBeepAtTheEnds) {
    RunPage([&](TestPage* page) {
        IDvPropertyGrid& grid = page->grid;
        IDvPropertyGridItem* last = page->Item(kTargets);
        grid.ChangeSelection(last);
        const int bottom = grid.scrollOffset;
        EXPECT_GT(bottom, 0);
        platform::testing::ClearBeeps();
        // Down on the last item beeps when nothing is left below.
        Key(VK_DOWN);
        EXPECT_EQ(grid.selected, last);
        EXPECT_EQ(platform::testing::Beeps(), std::vector<UINT>{0});
        // Tab after the last item selects the first, scrolled into view with a margin above it.
        Key(VK_TAB);
        IDvPropertyGridItem* first = page->Item(kHost);
        EXPECT_EQ(grid.selected, first);
        EXPECT_EQ(grid.scrollOffset, std::max<int>(0, first->rectangle.top - GetSystemMetrics(SM_CYHSCROLL)));
        // Up on the first item scrolls what is above it into view, then beeps at the top.
        platform::testing::ClearBeeps();
        Key(VK_UP);
        EXPECT_EQ(grid.scrollOffset, 0);
        EXPECT_TRUE(platform::testing::Beeps().empty());
        Key(VK_UP);
        EXPECT_EQ(platform::testing::Beeps(), std::vector<UINT>{0});
        EXPECT_EQ(grid.selected, first);
        // Hidden items are passed over.
        page->Item(kKeyFile)->flags |= GRID_ITEM_HIDDEN;
        Key(VK_DOWN);
        EXPECT_EQ(grid.selected, page->Item(kPort));
    });
}

TEST_F(PropertyGridTest, TurningTheScreenKeepsTheSelectedRowInView) {
    RunPage([&](TestPage* page) {
        IDvPropertyGrid& grid = page->grid;
        IDvPropertyGridItem* colour = page->Item(kBackground);
        grid.ChangeSelection(colour);
        platform::RotateScreen();
        ASSERT_TRUE(RunUntilIdle());
        RECT client{};
        GetClientRect(grid.window, &client);
        EXPECT_GT(client.right, client.bottom);
        EXPECT_GE(colour->rectangle.top - grid.scrollOffset, 0);
        EXPECT_LE(colour->rectangle.bottom - grid.scrollOffset, client.bottom);
        // The rows span the turned width.
        EXPECT_EQ(colour->rectangle.right, client.right);
        platform::RotateScreen();
        ASSERT_TRUE(RunUntilIdle());
    });
}

TEST_F(PropertyGridTest, LeftAndRightMoveBetweenColumns) {
    RunPage([&](TestPage* page) {
        IDvPropertyGrid& grid = page->grid;
        // Nothing to move to in one column.
        grid.ChangeSelection(page->Item(kPort));
        Key(VK_RIGHT);
        EXPECT_EQ(grid.selected, page->Item(kPort));
        // A second column from the nested group on: the rows beside each other start at the top.
        grid.columnBreaks = new IDvGridColumnBreak{page->Item(kTerminal)};
        grid.Layout();
        RECT client{};
        GetClientRect(grid.window, &client);
        EXPECT_EQ(page->Item(kTerminal)->rectangle.top, 0);
        EXPECT_GT(page->Item(kTerminal)->rectangle.left, grid.columnBreaks->x);  // indented: it is nested
        EXPECT_EQ(page->Item(kTargets)->rectangle.right, client.right);
        EXPECT_LT(page->Item(kHost)->rectangle.right, grid.columnBreaks->x);
        // Right from the host row goes to the row that overlaps it most; Left comes back.
        grid.ChangeSelection(page->Item(kHost));
        Key(VK_RIGHT);
        EXPECT_EQ(grid.selected, page->Item(kEmulation));
        Key(VK_RIGHT);
        EXPECT_EQ(grid.selected, page->Item(kEmulation));
        grid.ChangeSelection(page->Item(kColumns));
        Key(VK_LEFT);
        const IDvPropertyGridItem* beside = grid.selected;
        EXPECT_LT(beside->rectangle.top, page->Item(kColumns)->rectangle.bottom);
        EXPECT_GT(beside->rectangle.bottom, page->Item(kColumns)->rectangle.top);
        EXPECT_LT(beside->rectangle.right, grid.columnBreaks->x);
        // Deleting the column's first item takes its break with it.
        grid.DeleteItem(page->Item(kTerminal));
        EXPECT_EQ(grid.columnBreaks, nullptr);
    });
}

TEST_F(PropertyGridTest, APageWhoseSoftKeysCannotBeMadeEndsAtOnce) {
    // The box comes while the page is being made, before the page's own loop.
    device_.Script().AnswerMessageBox(IDOK);
    WhenShown([](HWND) {});
    IDvXmlDocument document;
    TestPage page(document.FindPath(u"Page", TRUE));
    page.menuBarId = 999;
    EXPECT_EQ(page.Run(owner_), IDCANCEL);
    const std::vector<std::u16string> asked = device_.Script().Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find(u"not enough memory"), std::u16string::npos);
    EXPECT_TRUE(page.commands.empty());
}

TEST_F(PropertyGridTest, AFailedSaveAsksUntilItWorksOrIsCancelled) {
    IDvXmlDocument document;
    document.FindPath(u"Page", TRUE)->SetAttribute(u"Port", u"22");
    const std::string folder = device_.Root() + "/My Documents/later";
    // Retry once the folder exists; then a second failure, cancelled.
    device_.Script().AnswerMessageBox(IDRETRY, [&](HWND) { std::filesystem::create_directory(folder); });
    EXPECT_TRUE(SaveXmlWithRetry(owner_, document, u"\\My Documents\\later\\page.inx"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/page.inx"));
    device_.Script().AnswerMessageBox(IDCANCEL);
    EXPECT_FALSE(SaveXmlWithRetry(owner_, document, u"\\My Documents\\missing\\page.inx"));
    const std::vector<std::u16string> asked = device_.Script().Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[1].find(u"Failed to create or write to file!"), std::u16string::npos);
    EXPECT_NE(asked[1].find(u"\n(\\My Documents\\missing\\page.inx) "), std::u16string::npos);
}

}  // namespace
