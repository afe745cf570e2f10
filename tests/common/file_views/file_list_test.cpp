// The file list on a real device root: its rows and their order, walking folders and
// shortcuts, check marks with their notifications, the pen (check area, double tap, dragging
// with auto-scroll) and keys, and a picture of the list with check marks.
#include <vector>

#include "common/file_views/file_list.h"
#include "platform/clock.h"
#include "tests/common/file_views/file_views_test_support.h"

namespace {

using platform::testing::RunUntilIdle;

// Hosts one file list in a window and plays the parent's part: it passes on drawing requests and
// writes down the notifications. Tests call Open, act on the list, then look at rows, check marks
// and recorded codes.
class FileListTest : public FileViewsTest {
  protected:
    void SetUp() override {
        FileViewsTest::SetUp();
        // Set before Open creates the list, so the notifications of the first fill are recorded as
        // well.
        Handler() = [this](UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
            if (message == WM_DRAWITEM) {
                *result = list_.OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
                return true;
            }
            if (message != WM_NOTIFY) return false;
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // The failed path is copied into a string of the fixture, so it can be compared after
            // the notification is over.
            if (header->code == FLN_FOLDER_FAILED)
                failed_ = reinterpret_cast<const IDvFileListFailure*>(lParam)->path;
            // A range test on the codes, so it relies on their numeric order: a code placed
            // between these two would be recorded too.
            if (header->code >= FLN_CHECK_CHANGED && header->code <= FLN_FOLDER_CHANGED)
                codes_.push_back(header->code);
            return false;
        };
    }
    // The handler holds a pointer to this fixture, so it is removed before the base class takes
    // the rest down.
    void TearDown() override {
        Handler() = nullptr;
        FileViewsTest::TearDown();
    }

    // Options go in before the list is created and filled. A failed assertion here leaves just
    // this helper, and the test itself goes on.
    void Open(LPCWSTR folder, DWORD options = kFileListCheckBoxes | kFileListMultipleSelection) {
        list_.options = options;
        RECT client{};
        GetClientRect(host_, &client);
        ASSERT_TRUE(list_.Create(host_, client, 0));
        ASSERT_TRUE(list_.SetFolder(folder));
        RunUntilIdle();
    }
    // Writes the target's length, a # and the target: "\\Other" becomes "6#\\Other".
    void Shortcut(const std::string& path, const std::string& target) {
        Write(path, std::to_string(target.size()) + "#" + target);
    }
    // Joins the texts as shown, with a comma after each, so one comparison checks both the rows
    // and their order.
    std::u16string Rows() const {
        std::u16string out;
        for (int32_t i = 0; i < list_.items.count; ++i)
            out += std::u16string(list_.items.items[i]->Shown()) + u",";
        return out;
    }
    std::u16string SelectedName() const {
        // Asks for a row that is both focused and selected, so a test fails if the two have
        // drifted apart.
        const int index =
            int(SendMessageW(list_.window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED | LVNI_SELECTED));
        const IDvFileListItem* item = list_.Item(index);
        return item ? item->name : u"(none)";
    }
    // Looks for the real file name, such as "go.lnk", not for the text shown in the row. Gives -1
    // when it is not there.
    int IndexOf(const char16_t* name) const {
        for (int32_t i = 0; i < list_.items.count; ++i) {
            if (std::u16string(list_.items.items[i]->name) == name) return i;
        }
        return -1;
    }
    void Select(std::initializer_list<int> rows) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        // Row -1 addresses all rows and clears the old selection first. The mask names just the
        // selected state, so the focus stays where it was.
        SendMessageW(list_.window, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED;
        for (int row : rows)
            SendMessageW(list_.window, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
    }
    POINT RowPoint(int index, int x) const {
        // The message reads which rectangle is wanted from the left field, then overwrites the
        // whole structure with the answer.
        RECT row{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(list_.window, LVM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&row));
        // The caller picks x, because it decides between the check area (4) and the name (80); y
        // is the middle of the row.
        POINT p{x, (row.top + row.bottom) / 2};
        ClientToScreen(list_.window, &p);
        return p;
    }
    int Count(UINT code) const { return int(std::count(codes_.begin(), codes_.end(), code)); }

    IDvFileList list_;
    // Recorded codes in order of arrival. Tests clear them before an action to count just what
    // follows.
    std::vector<UINT> codes_;
    std::u16string failed_;
};

TEST_F(FileListTest, FoldersAndShortcutsToFoldersComeFirst) {
    Write("\\Files\\b.txt", "bb");
    Write("\\Files\\a.txt", std::string(2048, 'a'));
    Write("\\Files\\.hidden");
    MakeFolder("\\Files\\A");
    MakeFolder("\\Other");
    Shortcut("\\Files\\go.lnk", "\\Other");
    Open(u"\\Files");
    // The shortcut to a folder sorts with the folders and shows its target; files follow by name,
    // and the hidden one is left out.
    EXPECT_EQ(Rows(), u"A,go -> \\Other,a.txt,b.txt,");
    const IDvFileListItem* link = list_.Item(1);
    EXPECT_EQ(link->kind, kFileItemFolder | kFileItemShortcut);
    EXPECT_EQ(list_.Item(2)->sizeLow, 2048u);
    EXPECT_EQ(SelectedName(), u"A");
    // A refill tells of the reset check marks, then of the new folder.
    EXPECT_EQ(codes_, (std::vector<UINT>{FLN_CHECK_CHANGED, FLN_FOLDER_CHANGED}));
    // A folder that cannot be listed is an empty list, still a folder change.
    codes_.clear();
    // Writes the folder directly and refreshes, so the list has to deal with a folder it cannot
    // read.
    list_.folder.Assign(u"\\Missing", -1);
    list_.Refresh(nullptr);
    EXPECT_EQ(list_.items.count, 0);
    EXPECT_EQ(Count(FLN_FOLDER_CHANGED), 1);
}

TEST_F(FileListTest, UpBackAndShortcuts) {
    Write("\\Files\\Sub\\inner.txt");
    Write("\\Other\\there.txt");
    Shortcut("\\Files\\go.lnk", "\\Other");
    Shortcut("\\Files\\gone.lnk", "\\Gone");
    // The target exists while the rows are made and is removed further down.
    MakeFolder("\\Gone");
    Open(u"\\Files");
    ASSERT_TRUE(list_.OpenItem(IndexOf(u"Sub")));
    EXPECT_EQ(std::u16string(list_.folder.Text()), u"\\Files\\Sub");
    ASSERT_TRUE(list_.GoUp());
    EXPECT_EQ(std::u16string(list_.folder.Text()), u"\\Files");
    // Going up selects the folder just left, so the user keeps the place.
    EXPECT_EQ(SelectedName(), u"Sub");

    // Back after a shortcut returns to it; after any other refresh Back is Up.
    ASSERT_TRUE(list_.OpenItem(IndexOf(u"go.lnk")));
    EXPECT_EQ(std::u16string(list_.folder.Text()), u"\\Other");
    list_.GoBack();
    EXPECT_EQ(std::u16string(list_.folder.Text()), u"\\Files");
    EXPECT_EQ(SelectedName(), u"go.lnk");
    // The return to the shortcut was used up by the first call, so this one goes up to "\\".
    list_.GoBack();
    EXPECT_EQ(std::u16string(list_.folder.Text()), u"\\");
    EXPECT_EQ(SelectedName(), u"Files");
    EXPECT_FALSE(list_.GoUp());  // the top only beeps
    EXPECT_EQ(std::u16string(list_.folder.Text()), u"\\");

    // A shortcut whose folder went away tells the parent its target.
    ASSERT_TRUE(list_.OpenItem(IndexOf(u"Files")));
    // Removed after the list was filled, so the row still stands for a folder when it is opened.
    // The failed opening must leave the current folder as it is.
    std::filesystem::remove(Host("\\Gone"));
    EXPECT_FALSE(list_.OpenItem(IndexOf(u"gone.lnk")));
    EXPECT_EQ(failed_, u"\\Gone");
    EXPECT_EQ(std::u16string(list_.folder.Text()), u"\\Files");
}

TEST_F(FileListTest, CheckMarksFollowTheSelectionOrStayAlone) {
    for (const char* name : {"\\F\\a", "\\F\\b", "\\F\\c", "\\F\\d"}) Write(name);
    Open(u"\\F");
    Select({0, 1, 2});
    codes_.clear();
    // Row 1 is part of the selection, so the three selected rows are checked together, with a
    // single notification. Toggling row 0 below clears the same three.
    list_.ToggleCheck(1);
    EXPECT_EQ(list_.checkedCount, 3);
    EXPECT_TRUE(list_.Item(0)->IsChecked() && list_.Item(2)->IsChecked());
    EXPECT_FALSE(list_.Item(3)->IsChecked());
    EXPECT_EQ(Count(FLN_CHECK_CHANGED), 1);
    list_.ToggleCheck(0);
    EXPECT_EQ(list_.checkedCount, 0);
    EXPECT_EQ(Count(FLN_CHECK_CHANGED), 2);

    // Without multiple selection a new check mark takes the place of the old one.
    list_.options = kFileListCheckBoxes;
    Select({});
    list_.ToggleCheck(0);
    list_.ToggleCheck(3);
    EXPECT_EQ(list_.checkedCount, 1);
    EXPECT_FALSE(list_.Item(0)->IsChecked());
    EXPECT_TRUE(list_.Item(3)->IsChecked());
    // CheckAll does not keep to that limit of one and marks the four rows.
    list_.CheckAll();
    EXPECT_EQ(list_.checkedCount, 4);
    // The argument is the row that keeps its mark.
    list_.UncheckAll(2);
    EXPECT_EQ(list_.checkedCount, 1);
    EXPECT_TRUE(list_.Item(2)->IsChecked());
}

TEST_F(FileListTest, PenAndKeys) {
    Write("\\F\\Sub\\x.txt");
    Write("\\F\\a.txt");
    Write("\\F\\b.txt");
    Open(u"\\F", kFileListCheckBoxes);
    // A tap in the check area checks and selects the row; the list does not see it.
    POINT box = RowPoint(2, 4);
    platform::testing::Tap(box.x, box.y);
    RunUntilIdle();
    EXPECT_TRUE(list_.Item(2)->IsChecked());
    EXPECT_EQ(SelectedName(), u"b.txt");
    platform::testing::PressKey(VK_UP);
    // Up has moved the focus from b.txt to a.txt, so Space checks row 1, and the mark on row 2
    // goes away.
    platform::testing::PressKey(VK_SPACE);
    RunUntilIdle();
    EXPECT_EQ(SelectedName(), u"a.txt");
    EXPECT_TRUE(list_.Item(1)->IsChecked());
    EXPECT_FALSE(list_.Item(2)->IsChecked());  // one check mark without multiple selection

    // A double tap on a folder's name opens it; Backspace comes back, Ctrl+Backspace goes up.
    platform::AdvanceManualClock(2000);
    // The clock was moved on by two seconds first, so the earlier tap in the check area cannot
    // count as half of this double tap.
    const POINT name = RowPoint(0, 80);
    platform::testing::Tap(name.x, name.y);
    platform::testing::Tap(name.x, name.y);
    RunUntilIdle();
    EXPECT_EQ(std::u16string(list_.folder.Text()), u"\\F\\Sub");
    platform::testing::PressKey(VK_BACK);
    RunUntilIdle();
    EXPECT_EQ(std::u16string(list_.folder.Text()), u"\\F");
    EXPECT_EQ(SelectedName(), u"Sub");
    platform::testing::PressKey(VK_RIGHT);
    RunUntilIdle();
    EXPECT_EQ(std::u16string(list_.folder.Text()), u"\\F\\Sub");
    // The last argument holds Ctrl down. Both ways back end in the same folder here, since Sub was
    // not opened through a shortcut.
    platform::testing::PressKey(VK_BACK, false, true);
    RunUntilIdle();
    EXPECT_EQ(std::u16string(list_.folder.Text()), u"\\F");
}

TEST_F(FileListTest, DraggingBelowTheListScrollsOneRowEvery110Ms) {
    for (int i = 0; i < 40; ++i) Write("\\Many\\f" + std::to_string(100 + i));
    Open(u"\\Many");
    const int page = int(SendMessageW(list_.window, LVM_GETCOUNTPERPAGE, 0, 0));
    // The list must show more than 3 rows and fewer than 40, otherwise there would be nothing to
    // scroll or no room for the steps below.
    ASSERT_GT(page, 3);
    ASSERT_LT(page, 40);
    const POINT start = RowPoint(0, 80);
    RECT client{};
    GetClientRect(list_.window, &client);
    // The last pixel line inside the list is already low enough to start the scrolling.
    POINT below{80, client.bottom - 1};
    ClientToScreen(list_.window, &below);
    platform::testing::PenDown(start.x, start.y);
    platform::testing::PenMove(below.x, below.y);
    RunUntilIdle();
    // Moving the pen does not scroll by itself; the first row moves when the timer has run.
    EXPECT_EQ(SendMessageW(list_.window, LVM_GETTOPINDEX, 0, 0), 0);
    for (int step = 1; step <= 3; ++step) {
        platform::AdvanceManualClock(110);
        RunUntilIdle();
        EXPECT_EQ(SendMessageW(list_.window, LVM_GETTOPINDEX, 0, 0), step);
    }
    // 60 steps are more than the rows left to scroll, so the list must stop at the last page. The
    // first row shown is then 40 minus the rows per page.
    for (int i = 0; i < 60; ++i) {
        platform::AdvanceManualClock(110);
        RunUntilIdle();
    }
    EXPECT_EQ(SendMessageW(list_.window, LVM_GETTOPINDEX, 0, 0), 40 - page);
    EXPECT_EQ(list_.autoScrollTimer, 0u);  // stopped at the end
    platform::testing::PenUp(below.x, below.y);
    RunUntilIdle();
    // Lifting the pen ends the drag, and -1 means that no row is held.
    EXPECT_EQ(list_.penDownItem, -1);
}

TEST_F(FileListTest, Picture) {
    Write("\\Pictures\\holiday.gif", std::string(150000, 'x'));
    Write("\\Pictures\\notes.txt", std::string(900, 'x'));
    Write("\\Pictures\\readme.txt", "short");
    MakeFolder("\\Pictures\\Archive");
    MakeFolder("\\Pictures\\Shared");
    Shortcut("\\Pictures\\docs.lnk", "\\My Documents");
    Open(u"\\Pictures");
    // Checked while another row is selected. Selecting holiday.gif and toggling it afterwards adds
    // a second mark, so the picture shows one checked row with the selection and one without.
    list_.ToggleCheck(IndexOf(u"notes.txt"));
    Select({IndexOf(u"holiday.gif")});
    list_.ToggleCheck(IndexOf(u"holiday.gif"));
    // The list takes the focus before the comparison, so the selected row is drawn in its focused
    // state.
    SetFocus(list_.window);
    RunUntilIdle();
    ExpectScreenMatches("file_list");
}

}  // namespace
