// The "SysListView32" control in report view: items and columns, owner data with owner drawing,
// check marks by pen and key, states with LVN_ITEMCHANGED, hit tests, sorting, label edits and
// the tap-and-hold gesture.
#include "platform/clock.h"
#include "platform/common_controls.h"
#include "platform/list_view.h"
#include "platform/shell.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "tests/platform/user_test_fixture.h"

namespace {

// Drives a report-view list with window messages, pen taps and key presses, then checks its
// answers, its item states and the notifications reaching the parent. SetUp makes the parent
// window and a handler that records drawn rows, notification codes and finished label text. A test
// then calls Make for the list and, unless the rows are owner data, Add to fill it. Simulated
// input is followed by RunUntilIdle, and states are read after that. The tap-and-hold test swaps
// in its own handler, so the shared records stop growing there.
class ListViewTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        parent_ = TopLevel(0, 0, 240, 320);
        ASSERT_TRUE(parent_);
        // True means that *result is the parent's answer; false leaves the message to its usual
        // handling.
        Log().handler = [this](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
            if (message == WM_DRAWITEM) {
                // Kept in drawing order, so front() and back() are the first and last rows
                // painted.
                drawn_.push_back(int(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->itemID));
                *result = TRUE;
                return true;
            }
            if (message != WM_NOTIFY) return false;
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            codes_.push_back(header->code);
            if (header->code == LVN_ENDLABELEDIT) {
                const auto* info = reinterpret_cast<const NMLVDISPINFOW*>(lParam);
                // A null text means the edit was cancelled. The text is copied, because the
                // notification's pointer need not outlive the message.
                edited_ = info->item.pszText ? info->item.pszText : u"(cancelled)";
                *result = 1;
                return true;
            }
            return false;
        };
    }

    // Makes the list with a single 200-pixel column, since a report view shows its items through
    // columns. The id travels in the menu argument, as for any child window, and comes back in
    // idFrom.
    HWND Make(DWORD style) {
        HWND list =
            CreateWindowExW(0, WC_LISTVIEW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, 0, 0, 240, 200,
                            parent_, reinterpret_cast<HMENU>(uintptr_t(kId)), nullptr, nullptr);
        EXPECT_TRUE(list);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<LPWSTR>(u"Name");
        column.cx = 200;
        SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        return list;
    }
    // Returns the index the item really got, which differs from the requested one when that lies
    // past the end. The param is the key that sorting compares.
    static int Add(HWND list, int index, const char16_t* text, LPARAM param = 0) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = index;
        item.pszText = const_cast<LPWSTR>(text);
        item.lParam = param;
        return int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    }
    // Joins the first column's texts in display order, with a comma after each item; an empty list
    // gives an empty string. The 64-character buffer includes the terminator, so longer texts
    // would be cut.
    static std::u16string Texts(HWND list) {
        std::u16string out;
        const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            WCHAR text[64] = {};
            LVITEMW item{};
            item.pszText = text;
            item.cchTextMax = 64;
            SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
            out += std::u16string(text) + u",";
        }
        return out;
    }
    static UINT State(HWND list, int index, UINT mask) {
        return UINT(SendMessageW(list, LVM_GETITEMSTATE, WPARAM(index), LPARAM(mask)));
    }
    // Returns the centre of a part of the row in screen coordinates, which the pen functions take.
    // LVM_GETITEMRECT reads the wanted part (LVIR_BOUNDS, LVIR_LABEL) from rect.left, so the code
    // has to be there before the call.
    static POINT RowPoint(HWND list, int index, LONG code) {
        RECT rect{code, 0, 0, 0};
        SendMessageW(list, LVM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&rect));
        POINT p{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(list, &p);
        return p;
    }

    static constexpr int kId = 101;
    HWND parent_ = nullptr;
    std::vector<UINT> codes_;
    std::vector<int> drawn_;
    std::u16string edited_;
};

// Receives the items' lParam values, not their indexes; a negative result puts a first. The
// difference is meant for small keys such as the 0 to 3 used here.
int CompareByParam(LPARAM a, LPARAM b, LPARAM) {
    return int(a - b);
}

TEST_F(ListViewTest, ItemsInsertSortAndDelete) {
    HWND list = Make(0);
    // Step by step the list reads b, then b,c (99 is past the end and becomes 1), then a,b,c, then
    // a,d,b,c.
    EXPECT_EQ(Add(list, 0, u"b", 2), 0);
    EXPECT_EQ(Add(list, 99, u"c", 3), 1);
    EXPECT_EQ(Add(list, 0, u"a", 1), 0);
    EXPECT_EQ(Add(list, 1, u"d", 0), 1);
    EXPECT_EQ(Texts(list), u"a,d,b,c,");
    // The keys are d=0, a=1, b=2 and c=3, so the order no longer depends on where the items were
    // inserted.
    EXPECT_TRUE(SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&CompareByParam)));
    EXPECT_EQ(Texts(list), u"d,a,b,c,");
    EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 1, 0));
    // Three items remain after the first deletion, with indexes 0 to 2, so 3 is refused.
    EXPECT_FALSE(SendMessageW(list, LVM_DELETEITEM, 3, 0));
    EXPECT_EQ(Texts(list), u"d,b,c,");
    // The column grows to its widest text, and to its header with the header rule.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    const int content = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    EXPECT_GT(content, 0);
    // The column started 200 wide, so a value below 60 proves that it shrank to the one-letter
    // texts.
    EXPECT_LT(content, 60);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
    EXPECT_GE(int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0)), content);
}

TEST_F(ListViewTest, OwnerDataDrawsVisibleRowsThroughTheParent) {
    // With owner data the list holds a count rather than item texts, so no rows are added.
    HWND list = Make(LVS_OWNERDATA | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER);
    SendMessageW(list, LVM_SETITEMCOUNT, 10000, 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 10000);
    const int page = int(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(page, 0);
    // Paints before returning, so drawn_ is filled without pumping messages.
    UpdateWindow(list);
    ASSERT_FALSE(drawn_.empty());
    EXPECT_EQ(drawn_.front(), 0);
    // The page counts whole rows; one more may show in part at the bottom.
    EXPECT_LE(int(drawn_.size()), page + 1);

    drawn_.clear();
    // FALSE demands the whole row in view. Row 9999 then ends the page, which puts the top at
    // 10000 - page.
    SendMessageW(list, LVM_ENSUREVISIBLE, 9999, FALSE);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 10000 - page);
    UpdateWindow(list);
    ASSERT_FALSE(drawn_.empty());
    EXPECT_EQ(drawn_.back(), 9999);

    LVITEMW state{};
    state.state = state.stateMask = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, 5, reinterpret_cast<LPARAM>(&state));
    SendMessageW(list, LVM_SETITEMSTATE, 7, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    // The search starts after the given index: -1 includes row 0, while 5 skips itself and finds
    // 7.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 5);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, 5, LVNI_SELECTED), 7);
    state.state = 0;
    // Index -1 addresses all items. The mask still names LVIS_SELECTED, so a zero state clears the
    // selection everywhere.
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(ListViewTest, CheckMarksByPenAndSpace) {
    HWND list = Make(LVS_SINGLESEL);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    Add(list, 0, u"one");
    Add(list, 1, u"two");
    // State image 1 is the empty box and 2 the checked one.
    EXPECT_EQ(State(list, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    // Drops what the setup caused, so an LVN_ITEMCHANGED found later comes from the tap.
    codes_.clear();
    POINT box = RowPoint(list, 1, LVIR_BOUNDS);
    // Moves from the middle of the row to its left edge, where the check box is.
    box.x = 4;
    LVHITTESTINFO hit{box, 0, -1, 0};
    ScreenToClient(list, &hit.pt);
    EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    EXPECT_EQ(hit.flags, LVHT_ONITEMSTATEICON);
    platform::testing::Tap(box.x, box.y);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(State(list, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_NE(std::find(codes_.begin(), codes_.end(), LVN_ITEMCHANGED), codes_.end());

    // This tap must select without checking: had it toggled the box, the space key below would
    // bring it back to image 1 instead of 2.
    const POINT label = RowPoint(list, 0, LVIR_LABEL);
    platform::testing::Tap(label.x, label.y);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(State(list, 0, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    platform::testing::PressKey(VK_SPACE);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(State(list, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    // With single selection, moving down takes the selection from row 0 as it gives it to row 1.
    platform::testing::PressKey(VK_DOWN);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(State(list, 0, LVIS_SELECTED), 0u);
    EXPECT_EQ(State(list, 1, LVIS_SELECTED), LVIS_SELECTED);
}

// Holding the pen selects the row under it and asks the owner before the gesture; unless the
// owner refuses, the owner hears GN_CONTEXTMENU (screen point, item) instead of a click.
TEST_F(ListViewTest, TapAndHoldNotifiesTheOwnerUnlessItRefusesTheGesture) {
    struct Case {
        int row;  // -1: below the last row
        DWORD heldMs;
        bool refuse;
        // Notification codes expected from one pen action, in order.
        std::vector<UINT> heard;
    };
    const Case cases[] = {
        {1, platform::kTapAndHoldMs, false, {NM_RECOGNIZEGESTURE, GN_CONTEXTMENU}},
        {-1, platform::kTapAndHoldMs, false, {NM_RECOGNIZEGESTURE, GN_CONTEXTMENU}},
        {1, 0, false, {NM_RECOGNIZEGESTURE, NM_CLICK}},
        {1, platform::kTapAndHoldMs, true, {NM_RECOGNIZEGESTURE, NM_CLICK}},
    };
    HWND list = Make(LVS_SINGLESEL);
    Add(list, 0, u"one");
    Add(list, 1, u"two");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " held " << c.heldMs << " refuse " << c.refuse);
        POINT at = RowPoint(list, c.row < 0 ? 1 : c.row, LVIR_LABEL);
        // Row 1 is the last, so 40 pixels below its centre is empty list area.
        if (c.row < 0) at.y += 40;
        std::vector<UINT> heard;
        NMRGINFO held{};
        UINT selectedWhenHeld = 0;
        Log().handler = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
            if (message != WM_NOTIFY) return false;
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->code != NM_RECOGNIZEGESTURE && header->code != GN_CONTEXTMENU && header->code != NM_CLICK)
                return false;
            heard.push_back(header->code);
            if (header->code == GN_CONTEXTMENU) {
                // Copied whole, so it can be checked after the message has returned.
                held = *reinterpret_cast<const NMRGINFO*>(lParam);
                // Read inside the notification, which proves that the row was selected before the
                // owner heard of the gesture.
                selectedWhenHeld = State(list, 1, LVIS_SELECTED);
            }
            *result = header->code == NM_RECOGNIZEGESTURE && c.refuse;
            return true;
        };
        platform::testing::PenDown(at.x, at.y);
        // A hold moves the clock while the pen is still down and lifts it after the messages have
        // run; a tap lifts it before they run.
        if (c.heldMs) platform::AdvanceManualClock(c.heldMs);
        else platform::testing::PenUp(at.x, at.y);
        platform::testing::RunUntilIdle();
        if (c.heldMs) platform::testing::PenUp(at.x, at.y);
        platform::testing::RunUntilIdle();
        EXPECT_EQ(heard, c.heard);
        if (c.heard.back() == GN_CONTEXTMENU) {
            EXPECT_EQ(held.hdr.hwndFrom, list);
            EXPECT_EQ(held.hdr.idFrom, UINT_PTR(kId));
            EXPECT_EQ(held.ptAction.x, at.x);
            EXPECT_EQ(held.ptAction.y, at.y);
            EXPECT_EQ(held.dwItemSpec, DWORD(c.row));
            // The first case leaves row 1 selected, so 0 in the second shows that holding below
            // the rows clears the selection. The item is then reported as DWORD(-1).
            EXPECT_EQ(selectedWhenHeld, c.row < 0 ? 0u : LVIS_SELECTED);
        }
        platform::AdvanceManualClock(2000);  // the next pen down is no double tap
    }
}

TEST_F(ListViewTest, LabelEditTakesTheAcceptedText) {
    HWND list = Make(LVS_EDITLABELS);
    Add(list, 0, u"old");
    HWND edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 0, 0));
    ASSERT_TRUE(edit);
    SetWindowTextW(edit, u"new");
    platform::testing::PressKey(VK_RETURN);
    // The fixture's handler answers 1 to LVN_ENDLABELEDIT, which makes the list take the new text.
    platform::testing::RunUntilIdle();
    EXPECT_EQ(edited_, u"new");
    EXPECT_EQ(Texts(list), u"new,");
    EXPECT_FALSE(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0));
}

}  // namespace
