// The file browser and folder picker dialogs on a real device root: walking down and choosing
// files, folders expanded into their files, refused items, the menu's state, Back and Cancel,
// and a folder picked (and created) in the tree.
#include <vector>

#include "common/file_views/file_browser_dialog.h"
#include "common/file_views/folder_picker_dialog.h"
#include "tests/common/file_views/file_views_test_support.h"

namespace {

using platform::testing::PressKey;
using platform::testing::RunUntilIdle;

// Helpers for driving a modal dialog. A test hands its steps to WhenShown before calling Run,
// because Run does not return until the dialog is closed. Each step lets the message loop go idle,
// so the next check sees the finished effect.
class FileDialogsTest : public FileViewsTest {
  protected:
    // Copies the entries into a vector, so that one comparison covers their number, order and
    // text.
    static std::vector<std::u16string> Entries(const IDvStringArray& array) {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < array.count; ++i) out.emplace_back(array.items[i]);
        return out;
    }
    // Counts the questions that contain the text, so a test can prove that a message came once and
    // not once per item.
    size_t TimesAsked(const std::u16string& text) {
        size_t times = 0;
        for (const std::u16string& asked : device_.Script().Asked())
            times += asked.find(text) != std::u16string::npos;
        return times;
    }
    static void Key(int key) {
        PressKey(key);
        RunUntilIdle();
    }
    // Posts the command as a menu choice would and returns after the queue has been worked off.
    static void Command(HWND dialog, WORD command) {
        PostMessageW(dialog, WM_COMMAND, command, 0);
        RunUntilIdle();
    }
};

TEST_F(FileDialogsTest, TheBrowserPicksAFileThreeFoldersDown) {
    Write("\\Docs\\A\\B\\C\\deep.txt", "deep");
    Write("\\Docs\\top.txt");
    Write("\\Other\\far.txt");
    IDvFileBrowserDialog browser;
    IDvStringArray chosen;
    WhenShown([&](HWND) {
        EXPECT_EQ(std::u16string(browser.list.folder.Text()), u"\\Docs");
        for (int level = 0; level < 3; ++level) Key(VK_RIGHT);  // the first row is the folder
        EXPECT_EQ(std::u16string(browser.list.folder.Text()), u"\\Docs\\A\\B\\C");
        // Space checks the focused file, and the first soft key accepts the dialog.
        Key(VK_SPACE);
        platform::PressSoftKey(0);
        RunUntilIdle();
    });
    ASSERT_EQ(browser.Run(owner_, u"\\Docs", &chosen, u"Send"), 1);
    // Entries are relative to the folder the list ended in, not to the one given to Run. JoinPath
    // below makes the full path from that folder, so it must be called while the list still holds
    // it.
    EXPECT_EQ(Entries(chosen), (std::vector<std::u16string>{u"deep.txt"}));
    IDvWideString path;
    browser.list.JoinPath(chosen.items[0], path);
    EXPECT_EQ(std::u16string(path.Text()), u"\\Docs\\A\\B\\C\\deep.txt");
    EXPECT_EQ(Read("\\Docs\\A\\B\\C\\deep.txt"), "deep");
}

TEST_F(FileDialogsTest, BrowseChoosesAnotherFolderInThePicker) {
    Write("\\Docs\\top.txt");
    Write("\\Other\\far.txt");
    IDvFileBrowserDialog browser;
    IDvStringArray chosen;
    WhenShown([&](HWND dialog) {
        // The picker's steps must be set before the command that opens it, since the picker runs
        // its own loop inside that command.
        WhenShown([&](HWND picker) {
            // The picker opens on the browsed folder.
            IDvFolderPickerDialog* self =
                reinterpret_cast<IDvFolderPickerDialog*>(GetWindowLongPtrW(picker, DWL_USER));
            // The window keeps a pointer to its object in DWL_USER, which lets the test reach the
            // picker made inside the browser.
            EXPECT_EQ(std::u16string(self->title.Text()), u"Select a folder.");
            ASSERT_TRUE(self->tree.SelectPath(u"\\Other", kFolderTreeFolder, true));
            platform::PressSoftKey(0);
            RunUntilIdle();
        });
        // By the time this returns, the picker has been accepted and closed, and the browser's
        // list shows the new folder.
        Command(dialog, 1352);
        EXPECT_EQ(std::u16string(browser.list.folder.Text()), u"\\Other");
        // Closes the browser without a choice: Run gives 0 and back stays false, while command 4
        // in a later test ends with back set.
        Command(dialog, 3);
    });
    EXPECT_EQ(browser.Run(owner_, u"\\Docs", &chosen, nullptr), 0);
    EXPECT_FALSE(browser.back);
}

TEST_F(FileDialogsTest, CheckedFoldersExpandIntoTheirFilesInDirectoryOrder) {
    Write("\\Up\\A\\a.txt");
    Write("\\Up\\A\\.hidden");
    Write("\\Up\\A\\B\\b.txt");
    Write("\\Up\\single.txt");
    IDvFileBrowserDialog browser;
    IDvStringArray chosen;
    WhenShown([&](HWND) {
        // Checks the folder A and the file single.txt. A folder gives an entry of its own with a
        // trailing backslash, followed by its contents at any depth, so a receiver can create it
        // before its files. The hidden file is left out.
        browser.list.CheckAll();
        platform::PressSoftKey(0);
        RunUntilIdle();
    });
    ASSERT_EQ(browser.Run(owner_, u"\\Up", &chosen, nullptr), 1);
    EXPECT_EQ(Entries(chosen),
              (std::vector<std::u16string>{u"A\\", u"A\\a.txt", u"A\\B\\", u"A\\B\\b.txt", u"single.txt"}));
}

TEST_F(FileDialogsTest, RefusedItemsAreDroppedWithOneMessage) {
    Write("\\Up\\file.txt");
    // The number before # is the length of the target: "\\Up\\one" has 7 characters.
    Write("\\Up\\one.lnk", "7#\\Up\\one");
    Write("\\Up\\two.lnk", "7#\\Up\\two");
    MakeFolder("\\Up\\Folder");
    IDvFileBrowserDialog browser;
    // The three settings make the dialog drop shortcuts and folders, and each message id picks the
    // text shown when some were dropped.
    browser.shortcutMessageId = 2308;
    browser.refuseFolders = TRUE;
    browser.folderMessageId = 2307;
    IDvStringArray chosen;
    WhenShown([&](HWND dialog) {
        // Nothing checked: the dialog stays after saying so.
        device_.Script().AnswerMessageBox(IDOK);
        platform::PressSoftKey(0);
        RunUntilIdle();
        // An empty choice must not close the dialog, so the same run can go on with checked items.
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(TimesAsked(u"No items are selected."), 1u);
        browser.list.CheckAll();
        // Two answers are queued before the key press, one for the shortcut message and one for
        // the folder message. The two shortcuts share a single message.
        device_.Script().AnswerMessageBox(IDOK);
        device_.Script().AnswerMessageBox(IDOK);
        platform::PressSoftKey(0);
        RunUntilIdle();
    });
    ASSERT_EQ(browser.Run(owner_, u"\\Up", &chosen, nullptr), 1);
    // Dropping items does not fail the dialog: it still returns 1 with the file that is left.
    EXPECT_EQ(Entries(chosen), (std::vector<std::u16string>{u"file.txt"}));
    EXPECT_EQ(TimesAsked(u"Shortcuts are removed from the selected item list."), 1u);
    EXPECT_EQ(TimesAsked(u"Folders are removed from the selected item list."), 1u);
}

TEST_F(FileDialogsTest, MenuStateBackAndTheHeaderTap) {
    Write("\\Top\\Sub\\x.txt");
    IDvFileBrowserDialog browser;
    // Set before Run. The menu item for command 4 then reads "Back", and the value is still set
    // after that command has closed the dialog.
    browser.back = TRUE;
    browser.list.options = kFileListCheckBoxes;  // one check mark: Check All is greyed
    IDvStringArray chosen;
    WhenShown([&](HWND dialog) {
        HMENU bar = reinterpret_cast<HMENU>(SendMessageW(browser.menuBar, SHCMBM_GETMENU, 0, 0));
        HMENU menu = GetSubMenu(bar, 1);
        HMENU folder = GetSubMenu(menu, 0);
        EXPECT_TRUE(GetMenuState(menu, 1353, MF_BYCOMMAND) & MF_GRAYED);
        WCHAR label[16] = {};
        GetMenuStringW(menu, 4, label, 16, MF_BYCOMMAND);
        EXPECT_EQ(std::u16string(label), u"Back");
        // The menu is never opened here, so the message that comes before a popup is sent by hand;
        // it brings the item states up to date.
        SendMessageW(dialog, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(folder), 0);
        EXPECT_FALSE(GetMenuState(folder, 1350, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_FALSE(GetMenuState(folder, 1351, MF_BYCOMMAND) & MF_GRAYED);  // Sub is focused
        // A tap on the header goes up, to "\", where Up is greyed.
        POINT header{120, 5};
        // Tap takes screen coordinates, while the point was given relative to the dialog.
        ClientToScreen(dialog, &header);
        platform::testing::Tap(header.x, header.y);
        RunUntilIdle();
        EXPECT_EQ(std::u16string(browser.list.folder.Text()), u"\\");
        // Sent again because the states belong to the folder shown at the last message, and the
        // folder has changed since.
        SendMessageW(dialog, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(folder), 0);
        EXPECT_TRUE(GetMenuState(folder, 1350, MF_BYCOMMAND) & MF_GRAYED);
        Command(dialog, 4);
    });
    EXPECT_EQ(browser.Run(owner_, u"\\Top", &chosen, nullptr), 0);
    EXPECT_TRUE(browser.back);
}

TEST_F(FileDialogsTest, ThePickerCreatesAFolderAndReturnsIt) {
    MakeFolder("\\My Documents\\Keys");
    IDvFolderPickerDialog picker;
    // Path and kind are set together before Run and name the item the tree opens on.
    picker.tree.selectedPath.Assign(u"\\My Documents", -1);
    picker.tree.selectedKind = kFolderTreeFolder;
    WhenShown([&](HWND) {
        IDvWideString path;
        int32_t kind = 0;
        // The caret item is the tree's selection; its path shows that the preset was found.
        HTREEITEM selected =
            reinterpret_cast<HTREEITEM>(SendMessageW(picker.tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
        picker.tree.GetItemPath(path, &kind, selected, true, false);
        EXPECT_EQ(std::u16string(path.Text()), u"\\My Documents");
        // Creates the folder under the selected item and starts editing its label. Nothing is
        // typed, so the default name stays and is the one returned below.
        ASSERT_TRUE(picker.tree.NewFolder(selected));
        Key(VK_RETURN);  // ends the new folder's label edit
        platform::PressSoftKey(0);
        RunUntilIdle();
    });
    EXPECT_EQ(picker.Run(owner_, u"Choose"), IDOK);
    EXPECT_EQ(std::u16string(picker.tree.selectedPath.Text()), u"\\My Documents\\New Folder");
    EXPECT_EQ(picker.tree.selectedKind, kFolderTreeFolder);
    // The folder must exist on disk and not just as a tree item.
    EXPECT_TRUE(std::filesystem::is_directory(Host("\\My Documents\\New Folder")));

    // Cancel leaves the preset as it was.
    IDvFolderPickerDialog cancelled;
    cancelled.tree.selectedPath.Assign(u"\\My Documents\\Keys", -1);
    cancelled.tree.selectedKind = kFolderTreeFolder;
    WhenShown([&](HWND dialog) { Command(dialog, IDCANCEL); });
    EXPECT_EQ(cancelled.Run(owner_, nullptr), IDCANCEL);
    EXPECT_EQ(std::u16string(cancelled.tree.selectedPath.Text()), u"\\My Documents\\Keys");
}

}  // namespace
