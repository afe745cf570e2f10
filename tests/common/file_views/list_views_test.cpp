// The shared list view operations, the settings-file list with its file operations on disk, and
// the popup file menu of a folder, filled level by level.
#include <vector>

#include "common/file_views/file_menu.h"
#include "common/file_views/list_view.h"
#include "platform/shell.h"
#include "tests/common/file_views/file_views_test_support.h"

namespace {

using platform::testing::PressKey;
using platform::testing::RunUntilIdle;

// Fixture for list views placed on the host window. Its handler only counts NM_RETURN and returns
// false, so every message still gets the default treatment.
class ListViewsTest : public FileViewsTest {
  protected:
    void SetUp() override {
        FileViewsTest::SetUp();
        Handler() = [this](UINT message, WPARAM, LPARAM lParam, LRESULT*) {
            if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == NM_RETURN) ++returns_;
            return false;
        };
    }
    void TearDown() override {
        Handler() = nullptr;
        FileViewsTest::TearDown();
    }

    // Creates the control as a child of host_ and hands it to the list object. The window is
    // assigned before HandleEnterKey, which takes no argument and so depends on it.
    void Make(IDvListView& list) {
        HWND window = CreateWindowExW(
            0, WC_LISTVIEW, u"",
            WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS | LVS_EDITLABELS, 0,
            0, 240, 200, host_, reinterpret_cast<HMENU>(uintptr_t(7)), nullptr, nullptr);
        ASSERT_TRUE(window);
        list.window = window;
        // A report view shows its items only when it has a column, even with the header hidden.
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH;
        column.cx = 200;
        SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        list.HandleEnterKey();
    }
    // The current count is used as the index, so the item is appended.
    static void Add(IDvListView& list, const char16_t* text) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = int(SendMessageW(list.window, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = const_cast<LPWSTR>(text);
        SendMessageW(list.window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // Labels in display order with a comma after each, such as "Alpha,beta,".
    static std::u16string Names(IDvListView& list) {
        std::u16string out;
        const int count = int(SendMessageW(list.window, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            IDvWideString text;
            list.GetItemText(i, text);
            out += std::u16string(text.Text()) + u",";
        }
        return out;
    }

    int returns_ = 0;
};

TEST_F(ListViewsTest, SelectionContextMenuPointAndEnter) {
    IDvListView list;
    Make(list);
    POINT point{};
    // A start value that the expected alignment differs from, so the check proves it was written.
    UINT alignment = 99;
    // With nothing selected the index is -1 and the menu point falls back to the middle of the
    // list.
    EXPECT_EQ(list.GetContextMenuPoint(&point, &alignment, nullptr), -1);
    RECT screen{};
    GetWindowRect(list.window, &screen);
    EXPECT_EQ(alignment, TPM_CENTERALIGN | TPM_VCENTERALIGN);
    EXPECT_NEAR(point.x, (screen.left + screen.right) / 2, 2);
    EXPECT_NEAR(point.y, (screen.top + screen.bottom) / 2, 2);

    Add(list, u"one");
    Add(list, u"two");
    LVITEMW state{};
    // LVM_SETITEMSTATE takes the index from wParam and reads just these two fields.
    state.state = state.stateMask = LVIS_SELECTED;
    SendMessageW(list.window, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(list.GetSelectedIndex(), 1);
    // Only the selected state was set above, yet by now the focus must be on item 1 too.
    EXPECT_EQ(SendMessageW(list.window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 1);
    EXPECT_EQ(list.GetContextMenuPoint(&point, &alignment, nullptr), 1);
    EXPECT_EQ(alignment, TPM_RIGHTALIGN);

    SetFocus(list.window);
    PressKey(VK_RETURN);
    RunUntilIdle();
    EXPECT_EQ(returns_, 1);
    // While a label is edited, Enter ends the edit and does not reach the parent.
    ASSERT_TRUE(SendMessageW(list.window, LVM_EDITLABELW, 1, 0));
    PressKey(VK_RETURN);
    RunUntilIdle();
    // Still the one from before the edit.
    EXPECT_EQ(returns_, 1);
    EXPECT_FALSE(SendMessageW(list.window, LVM_GETEDITCONTROL, 0, 0));
}

TEST_F(ListViewsTest, FileNameListOperationsOnDisk) {
    Write("\\Tokens\\beta.pel", "b");
    Write("\\Tokens\\Alpha.PEL", "a");
    Write("\\Tokens\\notes.txt", "n");
    MakeFolder("\\Tokens\\folder.pel");
    IDvFileNameList list;
    Make(list);
    list.folder.Assign(u"\\Tokens", -1);
    list.extension.Assign(u".pel", -1);
    list.Fill();
    // notes.txt has another extension and folder.pel is a directory, so both stay out. Alpha.PEL
    // matches despite its case.
    EXPECT_EQ(Names(list), u"Alpha,beta,");
    EXPECT_EQ(list.GetSelectedIndex(), 0);

    // Item 1 is beta; its copy takes the next free name, lands at index 2 and is selected.
    ASSERT_TRUE(list.CloneItem(1));
    EXPECT_EQ(Read("\\Tokens\\beta (1).pel"), "b");
    EXPECT_EQ(Names(list), u"Alpha,beta,beta (1),");
    EXPECT_EQ(list.GetSelectedIndex(), 2);

    // Renames on disk only. The list keeps the label "Alpha", as the last check shows, because in
    // a label edit the control itself updates the text.
    ASSERT_TRUE(list.RenameItem(0, u"gamma"));
    EXPECT_EQ(Read("\\Tokens\\gamma.pel"), "a");
    device_.Script().AnswerMessageBox(IDOK);
    // Joined to \Tokens, this name would end up as \escaped.pel in the root.
    EXPECT_FALSE(list.RenameItem(1, u"..\\escaped"));
    EXPECT_EQ(Read("\\Tokens\\beta.pel"), "b");
    EXPECT_FALSE(Exists("\\escaped.pel"));

    ASSERT_TRUE(list.DeleteItem(1));
    EXPECT_FALSE(Exists("\\Tokens\\beta.pel"));
    EXPECT_EQ(Names(list), u"Alpha,beta (1),");
}

class FileMenuTest : public FileViewsTest {};

// ".txt" alone has no name to show and skip.doc has another extension, so the first level reads "a
// | B | x".
TEST_F(FileMenuTest, FilesFirstThenFoldersFilledWhenOpened) {
    Write("\\Macros\\a.txt");
    Write("\\Macros\\B.txt");
    Write("\\Macros\\skip.doc");
    Write("\\Macros\\.txt");
    Write("\\Macros\\x\\c.txt");
    MakeFolder("\\Macros\\x\\empty");
    IDvFileMenu menu;
    menu.extension.Assign(u".txt", -1);
    // Run does not return until the menu closes, so the script that drives it must be registered
    // first.
    device_.Script().DrivePopupMenu([&](HWND) {
        ExpectScreenMatches("file_menu");
        // Three steps down pass a and B to reach the folder x. Right opens its submenu at the
        // first item, c, because files come before folders, and Enter picks it.
        for (int key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}) PressKey(key);
    });
    IDvWideString chosen;
    ASSERT_TRUE(menu.Run(u"\\Macros", 0, chosen, 20, 40, 0));
    EXPECT_EQ(std::u16string(chosen.Text()), u"\\Macros\\x\\c.txt");
    ASSERT_EQ(device_.Script().Asked().size(), 1u);
    EXPECT_EQ(device_.Script().Asked()[0], u"a | B | x");

    // An empty folder shows one greyed item.
    HMENU root = CreatePopupMenu();
    // FillMenu is called directly here, so the folder that it lists has to be set by hand.
    menu.folder.Assign(u"\\Macros\\x\\empty", -1);
    menu.FillMenu(root, root);
    ASSERT_EQ(GetMenuItemCount(root), 1);
    WCHAR label[32] = {};
    GetMenuStringW(root, 0, label, 32, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(label), u"No Items");
    EXPECT_TRUE(GetMenuState(root, 0, MF_BYPOSITION) & MF_GRAYED);
    // This menu was created by the test, so the test destroys it.
    DestroyMenu(root);
}

}  // namespace
