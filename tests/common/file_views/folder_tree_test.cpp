// The folder tree on a real device root: lazy listing and its order, paths, finding, refresh,
// and the file operations with their companion files, checked on disk; the pen renames and
// opens the owner's context menu.
#include <cstring>
#include <vector>

#include "common/file_views/folder_tree.h"
#include "common/kit/icon_strip.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "tests/common/file_views/file_views_test_support.h"

namespace {

using platform::testing::RunUntilIdle;

// Fixture whose handler plays the tree's owner. Notifications the tree sends to host_ arrive as
// WM_NOTIFY and go on to tree_.OnNotify, except the context menu and the end of a label edit,
// which are answered here. The tree does not exist until a test calls Open, so files are normally
// written first.
class FolderTreeTest : public FileViewsTest {
  protected:
    // The base SetUp ends by clearing the handler, so it has to run before this one is installed.
    void SetUp() override {
        FileViewsTest::SetUp();
        Handler() = [this](UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
            // False passes the message on to DefWindowProcW.
            if (message != WM_NOTIFY) return false;
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // The count is all the tests need; no menu is shown, and the result stays 0 as
            // HostProc set it.
            if (header->code == GN_CONTEXTMENU) {
                ++contextMenus_;
                return true;
            }
            // A cancelled edit arrives with a null pszText, so RenameItem is not called and the
            // result is 0. A nonzero result tells the control to keep the typed text as the label,
            // so the label changes only when the rename on disk worked.
            if (header->code == TVN_ENDLABELEDIT) {
                // As the managers do: a finished label edit renames the item.
                const auto* info = reinterpret_cast<const NMTVDISPINFOW*>(lParam);
                *result = info->item.pszText && tree_.RenameItem(info->item.hItem, info->item.pszText);
                return true;
            }
            *result = tree_.OnNotify(header);
            // Every other notification counts as handled, even when OnNotify answers 0.
            return true;
        };
    }
    // The handler holds this and lives in a static, so it must not outlast the fixture.
    void TearDown() override {
        Handler() = nullptr;
        FileViewsTest::TearDown();
    }

    // Creates the tree under host_, with ".pel" as the listed type and ".txt" as its companion.
    // Root and types are given before Create. Messages are then run until idle, so tests start
    // from a settled window. The method returns void because ASSERT_TRUE requires it.
    void Open(LPCWSTR root = u"\\Data") {
        tree_.SetRoot(root, nullptr);
        tree_.SetFileTypes(u".pel", u".txt");
        ASSERT_TRUE(tree_.Create(
            host_, nullptr, 0,
            WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_SHOWSELALWAYS | TVS_EDITLABELS));
        RunUntilIdle();
    }
    HTREEITEM Root() const {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree_.window, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    }
    HTREEITEM Selected() const {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree_.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
    }
    // Gives the direct children in display order as one string, so one comparison checks names,
    // kinds and order. A folder "Sub" followed by a file "new" gives "Sub/,new,". It asks the
    // control itself and expands nothing.
    std::u16string Children(HTREEITEM parent) const {
        std::u16string out;
        HTREEITEM child = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree_.window, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
        for (; child; child = reinterpret_cast<HTREEITEM>(SendMessageW(
                          tree_.window, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)))) {
            IDvWideString label;
            tree_.GetItemText(child, label);
            out +=
                std::u16string(label.Text()) + (tree_.GetItemKind(child) == kFolderTreeFile ? u"," : u"/,");
        }
        return out;
    }
    // Takes a path relative to the root, such as "Sub\deep", which is what the false argument goes
    // with; full device paths are passed with true. The result depends on the flag, not the
    // returned item, so a miss gives null.
    HTREEITEM Find(LPCWSTR path, int32_t kind) {
        BOOL found = FALSE;
        HTREEITEM item = tree_.FindPath(path, kind, false, 0, &found);
        return found ? item : nullptr;
    }
    // Renames as the owner of a label edit does: on disk, then the label.
    BOOL Rename(HTREEITEM item, LPCWSTR name) {
        // A missing item or a refused rename leaves the label alone. In a real edit the control
        // sets the label after the owner's nonzero answer; here TVM_SETITEMW has to do it.
        if (!item || !tree_.RenameItem(item, name)) return FALSE;
        TVITEMW set{};
        set.mask = TVIF_TEXT;
        set.hItem = item;
        set.pszText = const_cast<LPWSTR>(name);
        return BOOL(SendMessageW(tree_.window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)));
    }
    // Full device path of the selection: a file comes with its extension, a folder without a
    // closing backslash.
    std::u16string SelectedPath() {
        IDvWideString path;
        int32_t kind = 0;
        tree_.GetItemPath(path, &kind, Selected(), true, true);
        return path.Text();
    }

    IDvFolderTree tree_;
    // GN_CONTEXTMENU notifications received since the fixture was built.
    int contextMenus_ = 0;
};

// The expected order puts folders before files and ignores case within each group: "empty" before
// "Sub", "A" before "b". The extension is matched without case too, so A.PEL is listed.
TEST_F(FolderTreeTest, ListsFoldersFirstThenItsFilesWithoutTheExtension) {
    Write("\\Data\\b.pel");
    Write("\\Data\\A.PEL");
    Write("\\Data\\notes.txt");
    // A name that is nothing but the extension has no label left to show, so it must stay out of
    // the list.
    Write("\\Data\\.pel");
    Write("\\Data\\Sub\\deep.pel");
    MakeFolder("\\Data\\empty");
    Open();
    HTREEITEM root = Root();
    IDvWideString label;
    tree_.GetItemText(root, label);
    EXPECT_EQ(std::u16string(label.Text()), u"Data");
    EXPECT_EQ(tree_.GetItemKind(root), kFolderTreeRoot);
    EXPECT_EQ(Children(root), u"empty/,Sub/,A,b,");
    // Opening the tree has already listed the root.
    EXPECT_FALSE(tree_.IsUnlisted(root));
    // Sub-folders are probed: only Sub has something to open.
    HTREEITEM sub = Find(u"Sub", kFolderTreeFolder);
    ASSERT_TRUE(sub);
    // Sub still counts as unlisted although its child "deep" is already in the tree; the folder
    // "empty" is unlisted with no child at all.
    EXPECT_TRUE(tree_.IsUnlisted(sub));
    EXPECT_EQ(Children(sub), u"deep,");
    HTREEITEM empty = Find(u"empty", kFolderTreeFolder);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(tree_.IsUnlisted(empty));
    EXPECT_EQ(Children(empty), u"");

    IDvWideString path;
    int32_t kind = 0;
    ASSERT_TRUE(tree_.GetItemPath(path, &kind, Find(u"Sub\\deep", kFolderTreeFile), true, true));
    EXPECT_EQ(std::u16string(path.Text()), u"\\Data\\Sub\\deep.pel");
    EXPECT_EQ(kind, kFolderTreeFile);
    // With the last argument false, the root's path ends in a backslash, ready for a name to be
    // appended.
    tree_.GetItemPath(path, &kind, root, true, false);
    EXPECT_EQ(std::u16string(path.Text()), u"\\Data\\");

    // The root cannot be closed or renamed.
    EXPECT_FALSE(SendMessageW(tree_.window, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(root)));
    EXPECT_FALSE(SendMessageW(tree_.window, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(root)));
    // A path that is gone selects the deepest folder reached.
    EXPECT_FALSE(tree_.SelectPath(u"\\Data\\Sub\\gone\\x", kFolderTreeFile, true));
    EXPECT_EQ(SelectedPath(), u"\\Data\\Sub");
    // A full path that does not start at the root fails as well.
    EXPECT_FALSE(tree_.SelectPath(u"\\Elsewhere\\x", kFolderTreeFile, true));
}

// Files written behind the tree's back show up after Refresh, both in the root and in the opened
// Sub. Items are looked up again afterwards, so the test does not depend on old handles surviving.
TEST_F(FolderTreeTest, RefreshShowsOutsideChangesAndKeepsTheSelection) {
    Write("\\Data\\Sub\\deep.pel");
    Open();
    ASSERT_TRUE(tree_.SelectPath(u"Sub\\deep", kFolderTreeFile, false));
    Write("\\Data\\Sub\\added.pel");
    Write("\\Data\\new.pel");
    tree_.Refresh(true);
    EXPECT_EQ(SelectedPath(), u"\\Data\\Sub\\deep.pel");
    EXPECT_EQ(Children(Root()), u"Sub/,new,");
    EXPECT_EQ(Children(Find(u"Sub", kFolderTreeFolder)), u"added,deep,");
}

TEST_F(FolderTreeTest, NewFoldersAndFilesGetUniqueNames) {
    MakeFolder("\\Data");
    Open();
    // A null parent puts the folder in \Data here, the same place as the explicit Root() below, so
    // the second one finds the name taken and becomes "New Folder (1)".
    ASSERT_TRUE(tree_.NewFolder(nullptr));
    // Its label edit starts at once; Esc keeps the name.
    ASSERT_TRUE(SendMessageW(tree_.window, TVM_GETEDITCONTROL, 0, 0));
    // TRUE cancels the edit, so the handler gets a null text and the folder keeps its name.
    SendMessageW(tree_.window, TVM_ENDEDITLABELNOW, TRUE, 0);
    ASSERT_TRUE(tree_.NewFolder(Root()));
    SendMessageW(tree_.window, TVM_ENDEDITLABELNOW, TRUE, 0);
    EXPECT_TRUE(std::filesystem::is_directory(Host("\\Data\\New Folder")));
    EXPECT_TRUE(std::filesystem::is_directory(Host("\\Data\\New Folder (1)")));
    EXPECT_EQ(SelectedPath(), u"\\Data\\New Folder (1)");

    IDvWideString path;
    HTREEITEM item = nullptr;
    ASSERT_TRUE(tree_.NewFile(Find(u"New Folder", kFolderTreeFolder), u"token", &path, &item));
    EXPECT_EQ(std::u16string(path.Text()), u"\\Data\\New Folder\\token.pel");
    EXPECT_TRUE(Exists("\\Data\\New Folder\\token.pel"));
    EXPECT_EQ(item, Selected());
    // Given a file instead of a folder, NewFile creates beside it. "token" is taken, so the number
    // goes before the extension: "token (1).pel". The item output may be null.
    ASSERT_TRUE(tree_.NewFile(item, u"token", &path, nullptr));
    EXPECT_EQ(std::u16string(path.Text()), u"\\Data\\New Folder\\token (1).pel");
    EXPECT_EQ(Children(Find(u"New Folder", kFolderTreeFolder)), u"token,token (1),");
}

TEST_F(FolderTreeTest, OperationsCarryTheCompanionFile) {
    Write("\\Data\\a.pel", "token a");
    Write("\\Data\\a.txt", "memo a");
    Write("\\Data\\x.pel", "token x");
    Write("\\Data\\x (1).pel", "token x1");
    MakeFolder("\\Data\\Dest");
    Open();

    // "x (1).pel" already exists, so the copy must skip to number 2. It holds the text of x.pel,
    // not of "x (1).pel", and becomes the selection.
    HTREEITEM copy = tree_.DuplicateItem(Find(u"x", kFolderTreeFile));
    ASSERT_TRUE(copy);
    EXPECT_EQ(Read("\\Data\\x (2).pel"), "token x");
    EXPECT_EQ(copy, Selected());

    // The companion shares the base name, so a.txt has to become b.txt along with a.pel.
    ASSERT_TRUE(Rename(Find(u"a", kFolderTreeFile), u"b"));
    EXPECT_EQ(Read("\\Data\\b.pel"), "token a");
    EXPECT_EQ(Read("\\Data\\b.txt"), "memo a");
    EXPECT_FALSE(Exists("\\Data\\a.txt"));

    // The companion never replaces an unrelated file of its new name.
    Write("\\Data\\c.txt", "someone else's");
    // Here c.txt is in the way: the main file is renamed, while the memo stays behind as b.txt.
    ASSERT_TRUE(Rename(Find(u"b", kFolderTreeFile), u"c"));
    EXPECT_EQ(Read("\\Data\\c.pel"), "token a");
    EXPECT_EQ(Read("\\Data\\c.txt"), "someone else's");
    EXPECT_EQ(Read("\\Data\\b.txt"), "memo a");

    ASSERT_TRUE(tree_.MoveItem(Find(u"c", kFolderTreeFile), u"\\Data\\Dest"));
    EXPECT_EQ(Read("\\Data\\Dest\\c.pel"), "token a");
    EXPECT_EQ(SelectedPath(), u"\\Data\\Dest\\c.pel");
    EXPECT_EQ(Read("\\Data\\Dest\\c.txt"), "someone else's");  // a file of that name now follows c.pel

    // Both files go from disk and the item goes from the tree, leaving Dest empty.
    ASSERT_TRUE(tree_.DeleteItem(Find(u"Dest\\c", kFolderTreeFile)));
    EXPECT_FALSE(Exists("\\Data\\Dest\\c.pel"));
    EXPECT_FALSE(Exists("\\Data\\Dest\\c.txt"));
    EXPECT_EQ(Children(Find(u"Dest", kFolderTreeFolder)), u"");
}

TEST_F(FolderTreeTest, AMoveOntoAnExistingNameAsksAndKeepsTheOldFileOnNo) {
    Write("\\Data\\a.pel", "new");
    Write("\\Data\\Dest\\a.pel", "old");
    Open();
    // Answers are queued before the call that asks. Pending() being 0 at the end proves that the
    // question really came up.
    device_.Script().AnswerMessageBox(IDNO);
    EXPECT_FALSE(tree_.MoveItem(Find(u"a", kFolderTreeFile), u"\\Data\\Dest"));
    EXPECT_EQ(Read("\\Data\\Dest\\a.pel"), "old");
    EXPECT_EQ(Read("\\Data\\a.pel"), "new");
    // A refused move must leave the item in the tree as well as the file on disk.
    EXPECT_TRUE(Find(u"a", kFolderTreeFile));
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(FolderTreeTest, ACopyOntoAnExistingNameAsksAndKeepsTheOldFileOnNo) {
    Write("\\Data\\a.pel", "new");
    Write("\\Data\\a.txt", "new memo");
    Write("\\Data\\b.pel", "old");
    Open();
    device_.Script().AnswerMessageBox(IDNO);
    EXPECT_FALSE(tree_.ShellFileOperation(u"\\Data\\a.pel", u"\\Data\\b.pel", FO_COPY));
    EXPECT_EQ(Read("\\Data\\b.pel"), "old");
    EXPECT_FALSE(Exists("\\Data\\b.txt"));  // nothing follows a refused copy
    // One Yes covers the whole copy: b.txt does not exist yet, so the companion raises no second
    // question, and none is left pending.
    device_.Script().AnswerMessageBox(IDYES);
    EXPECT_TRUE(tree_.ShellFileOperation(u"\\Data\\a.pel", u"\\Data\\b.pel", FO_COPY));
    EXPECT_EQ(Read("\\Data\\b.pel"), "new");
    EXPECT_EQ(Read("\\Data\\b.txt"), "new memo");
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(FolderTreeTest, KeysRenameTheSelectedFolder) {
    MakeFolder("\\Data\\old");
    MakeFolder("\\Database\\other");
    Open();
    ASSERT_TRUE(tree_.SelectPath(u"\\Data\\old", kFolderTreeFolder, true));
    // "\Database" begins with the letters of "\Data" but is another folder, so a plain prefix
    // comparison would wrongly accept it.
    EXPECT_FALSE(tree_.FindPath(u"\\Database\\other", kFolderTreeFolder, true, 0, nullptr));
    // Key presses go to the focused window, so the tree needs the focus before F2.
    SetFocus(tree_.window);
    platform::testing::PressKey(VK_F2);
    RunUntilIdle();
    ASSERT_TRUE(SendMessageW(tree_.window, TVM_GETEDITCONTROL, 0, 0));
    // The label edit starts with its text selected, so typing replaces "old" instead of adding to
    // it. Enter then ends the edit, and the fixture's handler renames the folder on disk.
    platform::testing::TypeText(u"new");
    platform::testing::PressKey(VK_RETURN);
    RunUntilIdle();
    EXPECT_TRUE(std::filesystem::is_directory(Host("\\Data\\new")));
    EXPECT_FALSE(Exists("\\Data\\old"));
    EXPECT_EQ(Children(Root()), u"new/,");
}

TEST_F(FolderTreeTest, NamesThatLeaveTheFolderAreRefused) {
    Write("\\Data\\Sub\\a.pel", "a");
    Write("\\outside.pel", "outside");
    Open();
    // From \Data\Sub, the first name would climb two levels and land on \outside.pel, which exists
    // with other content. The rest try a parent step, separators and characters a file name may
    // not hold.
    const char16_t* names[] = {u"..\\..\\outside", u"..", u"x\\y", u"x/y", u"a:b", u"what?", u""};
    for (const char16_t* name : names) {
        // An answer is queued for each name, since a refusal shows a message box.
        device_.Script().AnswerMessageBox(IDOK);
        EXPECT_FALSE(tree_.RenameItem(Find(u"Sub\\a", kFolderTreeFile), name));
        EXPECT_EQ(GetLastError(), 123u);
    }
    // This must be fatal: back() on an empty list is undefined.
    ASSERT_FALSE(device_.Script().Asked().empty());
    EXPECT_NE(device_.Script().Asked().back().find(u"Invalid character(s) used!"), std::u16string::npos);
    EXPECT_EQ(Read("\\Data\\Sub\\a.pel"), "a");
    EXPECT_EQ(Read("\\outside.pel"), "outside");
    // A count of 1 shows that a.pel is the only entry, so no refused name left a stray file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("\\Data\\Sub")), {}), 1);
}

TEST_F(FolderTreeTest, PenRenamesTheSelectedItemOrOpensTheContextMenu) {
    Write("\\Data\\a.pel", "a");
    Open();
    HTREEITEM item = Find(u"a", kFolderTreeFile);
    // The item is selected beforehand, because a tap renames only an item that is already
    // selected.
    ASSERT_TRUE(tree_.SelectPath(u"a", kFolderTreeFile, false));
    RECT label{};
    // TVM_GETITEMRECT reads the item handle from the start of the rectangle it will fill, so the
    // handle is copied in first. TRUE asks for the label's rectangle alone, which keeps the pen on
    // the text.
    std::memcpy(&label, &item, sizeof(item));
    ASSERT_TRUE(SendMessageW(tree_.window, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
    const POINT at = ScreenCentre(tree_.window, label);

    // Held: the owner's context menu, no rename.
    platform::testing::PenDown(at.x, at.y);
    // The clock is manual, so the hold time passes only when advanced; running the messages
    // afterwards lets the tree notice it while the pen is still down.
    platform::AdvanceManualClock(platform::kTapAndHoldMs);
    RunUntilIdle();
    platform::testing::PenUp(at.x, at.y);
    RunUntilIdle();
    EXPECT_EQ(contextMenus_, 1);
    EXPECT_FALSE(SendMessageW(tree_.window, TVM_GETEDITCONTROL, 0, 0));

    // Tapped (later than a double tap): renamed in place, and on disk when the edit ends.
    platform::AdvanceManualClock(2000);
    platform::testing::Tap(at.x, at.y);
    RunUntilIdle();
    HWND edit = reinterpret_cast<HWND>(SendMessageW(tree_.window, TVM_GETEDITCONTROL, 0, 0));
    ASSERT_TRUE(edit);
    // Sets the whole text at once, replacing the old label.
    SetWindowTextW(edit, u"renamed");
    platform::testing::PressKey(VK_RETURN);
    RunUntilIdle();
    EXPECT_EQ(Read("\\Data\\renamed.pel"), "a");
    EXPECT_FALSE(Exists("\\Data\\a.pel"));
    EXPECT_EQ(Children(Root()), u"renamed,");
    // The tap must not have counted as a second hold.
    EXPECT_EQ(contextMenus_, 1);
}

}  // namespace

namespace {

TEST_F(FolderTreeTest, Picture) {
    Write("\\Data\\Work\\Servers\\main.pel");
    Write("\\Data\\Work\\backup.pel");
    Write("\\Data\\home.pel");
    Write("\\Data\\router.pel");
    MakeFolder("\\Data\\Empty");
    IDvIconStrip strip{};
    strip.keyColour = kIconKeyColour;
    // Four entries, matching the count passed to BuildIconImageList.
    const IDvIconPick picks[] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}};
    tree_.SetImageList(BuildIconImageList(strip, picks, 4));
    ASSERT_TRUE(tree_.imageList);
    Open();
    // Selecting a file two folders down opens Work and Servers, so the picture shows nested levels
    // beside the closed folder "Empty".
    ASSERT_TRUE(tree_.SelectPath(u"Work\\Servers\\main", kFolderTreeFile, false));
    SetFocus(tree_.window);
    // Painting has to finish before the screen is compared.
    RunUntilIdle();
    ExpectScreenMatches("folder_tree");
}

}  // namespace
