// The "SysTreeView32" control: items and their handles, expansion with TVN_ITEMEXPANDING,
// selection, sorting, hit tests and label editing with the parent's answers.
#include <cstring>

#include "platform/common_controls.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "platform/tree_view.h"
#include "tests/platform/user_test_fixture.h"

namespace {

// Works a tree control through its messages and the pen, and checks its items, selection and
// notifications to the parent. SetUp makes the parent and an empty tree, then installs a handler
// that records notification codes and answers expansion and label-edit questions from
// refuseExpand_ and acceptEdit_. Tests build items with Add and read the tree back through Next,
// Text, Children and Expanded. The answer fields are read when a notification arrives, so a test
// sets them before the action that asks.
class TreeViewTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        parent_ = TopLevel(0, 0, 240, 320);
        ASSERT_TRUE(parent_);
        tree_ = CreateWindowExW(0, WC_TREEVIEW, u"",
                                WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, 0,
                                240, 300, parent_, reinterpret_cast<HMENU>(uintptr_t(kId)), nullptr, nullptr);
        ASSERT_TRUE(tree_);
        Log().Watch({WM_NOTIFY});
        Log().handler = [this](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
            if (message != WM_NOTIFY) return false;
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            codes_.push_back(header->code);
            // A nonzero answer forbids the change. The same notification precedes a collapse, so
            // one field serves both directions.
            if (header->code == TVN_ITEMEXPANDING) {
                *result = refuseExpand_;
                return true;
            }
            if (header->code == TVN_ENDLABELEDIT) {
                const auto* info = reinterpret_cast<const NMTVDISPINFOW*>(lParam);
                // A null text is how a cancelled edit reports itself; the marker keeps it apart
                // from an empty label.
                edited_ = info->item.pszText ? info->item.pszText : u"(cancelled)";
                *result = acceptEdit_;
                return true;
            }
            return false;
        };
    }

    // TVI_LAST keeps siblings in the order of the calls, which the tests rely on before sorting.
    // The param is the sort key.
    HTREEITEM Add(HTREEITEM parent, const char16_t* text, LPARAM param = 0) {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = const_cast<LPWSTR>(text);
        insert.item.lParam = param;
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    // The code picks the relation, such as child, next sibling or parent. The root and the
    // selection (TVGN_CARET) need no starting item, hence the null default.
    HTREEITEM Next(WPARAM code, HTREEITEM item = nullptr) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree_, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    // Gives "(none)" when the tree refuses the handle, so a deleted item can be told from one with
    // an empty label.
    std::u16string Text(HTREEITEM item) {
        WCHAR text[64] = {};
        TVITEMW get{};
        get.mask = TVIF_TEXT;
        get.hItem = item;
        get.pszText = text;
        get.cchTextMax = 64;
        if (!SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get))) return u"(none)";
        return text;
    }
    // Walks the direct children from first to last with a comma after each; deeper levels are left
    // out, and no children give an empty string.
    std::u16string Children(HTREEITEM parent) {
        std::u16string out;
        for (HTREEITEM c = Next(TVGN_CHILD, parent); c; c = Next(TVGN_NEXT, c)) out += Text(c) + u",";
        return out;
    }
    // The state starts at zero, so a refused handle reads as not expanded.
    bool Expanded(HTREEITEM item) {
        TVITEMW get{};
        get.mask = TVIF_STATE;
        get.hItem = item;
        get.stateMask = TVIS_EXPANDED;
        SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
        return (get.state & TVIS_EXPANDED) != 0;
    }
    // TVM_GETITEMRECT takes the item handle from the start of the RECT it later fills. Copying the
    // bytes avoids writing through a pointer of another type. TRUE asks for the label alone, in
    // client coordinates, and the item must not be hidden under a collapsed parent.
    RECT LabelRect(HTREEITEM item) {
        RECT rect{};
        std::memcpy(&rect, &item, sizeof(item));
        SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
        return rect;
    }

    static constexpr int kId = 31;
    HWND parent_ = nullptr;
    HWND tree_ = nullptr;
    std::vector<UINT> codes_;
    LRESULT refuseExpand_ = 0;
    // A nonzero value accepts the edited text; it is the default.
    LRESULT acceptEdit_ = 1;
    std::u16string edited_;
};

// Compares the items' lParam values; a negative result puts a first. The keys here are small, so
// the difference fits an int.
int CompareByParam(LPARAM a, LPARAM b, LPARAM) {
    return int(a - b);
}

TEST_F(TreeViewTest, ItemsSortAndStaleHandles) {
    HTREEITEM root = Add(TVI_ROOT, u"root");
    HTREEITEM c = Add(root, u"c", 3);
    Add(root, u"a", 1);
    HTREEITEM b = Add(root, u"b", 2);
    EXPECT_EQ(Children(root), u"c,a,b,");
    EXPECT_EQ(Next(TVGN_PARENT, b), root);
    EXPECT_EQ(Next(TVGN_ROOT), root);

    // Sorts the children of root by their keys, 3, 1, 2, which turns c,a,b into a,b,c.
    TVSORTCB sort{root, CompareByParam, 0};
    EXPECT_TRUE(SendMessageW(tree_, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
    EXPECT_EQ(Children(root), u"a,b,c,");

    EXPECT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c)));
    EXPECT_EQ(Children(root), u"a,b,");
    // A handle of a deleted item is refused, not followed.
    EXPECT_EQ(Text(c), u"(none)");
    EXPECT_FALSE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c)));
    // Counts root, a and b, though root was never expanded.
    EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 3);
}

TEST_F(TreeViewTest, ExpansionAsksTheParentAndCanBeRefused) {
    HTREEITEM root = Add(TVI_ROOT, u"root");
    HTREEITEM child = Add(root, u"child");
    // Forgets notifications from building the tree, so the exact comparison below covers the
    // expansion alone.
    codes_.clear();
    EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root)));
    EXPECT_TRUE(Expanded(root));
    EXPECT_EQ(codes_, (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));

    refuseExpand_ = 1;
    // The refusal shows twice: the message returns false and the item stays open.
    EXPECT_FALSE(SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(root)));
    EXPECT_TRUE(Expanded(root));

    // A collapse with reset removes the children without asking; a selection among them moves to
    // the collapsed item, and one elsewhere stays.
    const auto reset = [&] {
        return SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET,
                            reinterpret_cast<LPARAM>(root));
    };
    // refuseExpand_ is still 1 here, so the resets below succeed because no answer is consulted.
    HTREEITEM other = Add(TVI_ROOT, u"other");
    SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(other));
    Add(root, u"again");
    EXPECT_TRUE(reset());
    EXPECT_EQ(Next(TVGN_CARET), other);
    // The first reset emptied root, so a new child is needed to hold the selection that the second
    // reset moves up.
    HTREEITEM again = Add(root, u"again");
    SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(again));
    EXPECT_TRUE(reset());
    EXPECT_EQ(Children(root), u"");
    // This child went with the first reset, and its old handle is refused.
    EXPECT_EQ(Text(child), u"(none)");
    EXPECT_EQ(Next(TVGN_CARET), root);
}

TEST_F(TreeViewTest, PenSelectsAndToggles) {
    HTREEITEM root = Add(TVI_ROOT, u"root");
    HTREEITEM child = Add(root, u"child");
    // The child has to be visible before it has a rectangle to tap.
    SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    RECT label = LabelRect(child);
    TVHITTESTINFO hit{{label.left + 2, (label.top + label.bottom) / 2}, 0, nullptr};
    EXPECT_EQ(
        reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))),
        child);
    EXPECT_EQ(hit.flags, TVHT_ONITEMLABEL);

    // The tree and its parent both sit at 0, 0, so client coordinates serve as screen coordinates.
    platform::testing::Tap(label.left + 2, (label.top + label.bottom) / 2);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Next(TVGN_CARET), child);

    // The button of the root toggles it, and the selection hidden by the collapse moves up.
    RECT rootLabel = LabelRect(root);
    // The button lies left of the label. The hit test confirms that 8 pixels reach it before the
    // tap depends on it.
    TVHITTESTINFO button{{rootLabel.left - 8, (rootLabel.top + rootLabel.bottom) / 2}, 0, nullptr};
    SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&button));
    ASSERT_EQ(button.flags, TVHT_ONITEMBUTTON);
    platform::testing::Tap(button.pt.x, button.pt.y);
    platform::testing::RunUntilIdle();
    EXPECT_FALSE(Expanded(root));
    EXPECT_EQ(Next(TVGN_CARET), root);
}

TEST_F(TreeViewTest, LabelEditEndsWithTheParentsAnswer) {
    // One way to end an edit, the parent's answer, the text the parent hears and the label left in
    // the tree.
    struct Case {
        int endKey;
        LRESULT accept;
        const char16_t* edited;
        const char16_t* label;
    };
    // Text stays when Return meets a 1. A 0 brings "old" back, and Escape keeps "old" even though
    // the answer is 1.
    const Case cases[] = {
        {VK_RETURN, 1, u"renamed", u"renamed"},
        {VK_RETURN, 0, u"renamed", u"old"},
        {VK_ESCAPE, 1, u"(cancelled)", u"old"},
    };
    for (const Case& c : cases) {
        // Deleting TVI_ROOT empties the tree, so each case starts with a single item called "old".
        SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        HTREEITEM item = Add(TVI_ROOT, u"old");
        acceptEdit_ = c.accept;
        HWND edit =
            reinterpret_cast<HWND>(SendMessageW(tree_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item)));
        ASSERT_TRUE(edit);
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0)), edit);
        SetWindowTextW(edit, u"renamed");
        platform::testing::PressKey(c.endKey);
        platform::testing::RunUntilIdle();
        EXPECT_EQ(edited_, c.edited);
        EXPECT_EQ(Text(item), c.label);
        // The edit window goes away however the edit ended.
        EXPECT_FALSE(IsWindow(edit));
    }
}

}  // namespace
