/*
 * Keeps a tree of linked nodes under root_ and shows it as a flat list of rows. Handles given to
 * the parent are node pointers, and live_ holds the ones still allocated, so Find can reject a
 * stale handle without reading it. Edits to the tree mark the row list and scroll bar stale; Rows
 * rebuilds the list when next asked, and layout, hit testing, keys and painting all index into it
 * from top_. Notifications run parent code that may change the tree, so node pointers are looked
 * up in live_ again after many of them.
 */
#include "platform/controls/tree_view_control.h"

#include <algorithm>
#include <cstring>

#include "platform/controls/common_control_support.h"
#include "platform/controls/control_support.h"
#include "platform/text.h"

namespace platform::controls {
namespace {

constexpr int kButtonSize = 9;
// Blank space on each side of the label text; GeometryOf adds it twice to the text width.
constexpr int kLabelPadding = 2;

}  // namespace

LRESULT TreeViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ControlWindowProc<TreeView>(window, message, wParam, lParam);
}

TreeView::~TreeView() {
    // The editor closes while the nodes still exist, because its callback holds a raw node pointer
    // that EndEdit looks up in live_.
    editing_ = nullptr;
    editor_.End(true);
    DeleteChildren(&root_);
    if (boldFont_) DeleteObject(boldFont_);
}

// The pointer is only compared with the members of live_, never dereferenced, so a handle to a
// deleted item yields null. Null also yields null, and so does TVI_ROOT, which callers must map to
// root_ first.
TreeView::Node* TreeView::Find(HTREEITEM item) const {
    auto* node = reinterpret_cast<Node*>(item);
    return node && live_.count(node) ? node : nullptr;
}

bool TreeView::IsShown(const Node* node) const {
    for (const Node* p = node->parent; p && p != &root_; p = p->parent) {
        if (!(p->state & TVIS_EXPANDED)) return false;
    }
    return true;
}

// ---- items

HTREEITEM TreeView::Insert(const TVINSERTSTRUCTW* insert) {
    if (!insert) return nullptr;
    // A null parent means the top level, just as TVI_ROOT does; a handle that is not in live_
    // makes the insert fail.
    Node* parent = insert->hParent == TVI_ROOT || !insert->hParent ? &root_ : Find(insert->hParent);
    if (!parent) return nullptr;
    auto node = std::make_unique<Node>();
    const TVITEMW& item = insert->item;
    if ((item.mask & TVIF_TEXT) && item.pszText) node->text = item.pszText;
    if (item.mask & TVIF_IMAGE) node->image = item.iImage;
    if (item.mask & TVIF_SELECTEDIMAGE) node->selectedImage = item.iSelectedImage;
    // An item can't arrive selected: the bit must agree with selected_, which Select maintains.
    if (item.mask & TVIF_STATE) node->state = item.state & item.stateMask & ~TVIS_SELECTED;
    if (item.mask & TVIF_CHILDREN) node->children = item.cChildren;
    if (item.mask & TVIF_PARAM) node->param = item.lParam;

    Node* after = nullptr;  // null: first
    if (insert->hInsertAfter == TVI_LAST || !insert->hInsertAfter) {
        after = parent->last;
    } else if (insert->hInsertAfter == TVI_SORT) {
        // Stops at the first sibling that sorts after the new text. With siblings "a" and "c",
        // inserting "b" leaves `after` at "a"; an equal text goes behind the ones already there.
        // The siblings must already be in order for this to give a sorted list.
        for (Node* c = parent->first; c && lstrcmpW(c->text.c_str(), node->text.c_str()) <= 0; c = c->next)
            after = c;
    } else if (insert->hInsertAfter != TVI_FIRST) {
        after = Find(insert->hInsertAfter);
        // A sibling that is gone or belongs to another parent falls back to the end of the list.
        if (!after || after->parent != parent) after = parent->last;
    }
    // From here the tree owns the node through raw links, and FreeTree is what deletes it. It must
    // enter live_ before its handle is returned, or Find would refuse it.
    Node* raw = node.release();
    live_.insert(raw);
    Link(parent, raw, after);
    Changed();
    return Handle(raw);
}

// Places the node behind `after`, or first when that is null. The neighbours' links, or the
// parent's first and last at the ends, are updated to match. `after` must be a child of `parent`,
// and the node must not be in a list already, since its old links are simply overwritten.
void TreeView::Link(Node* parent, Node* node, Node* after) {
    RowsChanged();
    node->parent = parent;
    node->previous = after;
    node->next = after ? after->next : parent->first;
    if (node->next)
        node->next->previous = node;
    else
        parent->last = node;
    if (after)
        after->next = node;
    else
        parent->first = node;
}

// Closes the gap in the sibling list but leaves node->parent set. The node's own children stay
// attached, so a whole branch comes off at once.
void TreeView::Unlink(Node* node) {
    RowsChanged();
    Node* parent = node->parent;
    (node->previous ? node->previous->next : parent->first) = node->next;
    (node->next ? node->next->previous : parent->last) = node->previous;
    node->next = node->previous = nullptr;
}

// Frees a branch from the bottom up: children are detached and freed before their parent, so
// TVN_DELETEITEM reaches the parent window for the deepest items first. The node itself must
// already be unlinked, as the callers here do. Recursion goes as deep as the branch.
void TreeView::FreeTree(Node* node, bool notify) {
    while (node->first) {
        Node* child = node->first;
        Unlink(child);
        FreeTree(child, notify);
    }
    // root_ is a member and not a heap node, so it is never deleted or announced.
    if (node == &root_) return;
    if (node == editing_) {
        // Cleared before the editor ends, so nothing refers to this node as being edited while it
        // is going away.
        editing_ = nullptr;
        editor_.End(true);
    }
    if (notify) {
        NMTREEVIEWW info{};
        info.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        info.itemOld.hItem = Handle(node);
        info.itemOld.lParam = node->param;
        SendNotify(window_, &info.hdr, TVN_DELETEITEM);
    }
    // The node leaves live_ only after the notification, so the parent can still query the handle
    // while handling TVN_DELETEITEM.
    live_.erase(node);
    delete node;
}

// Empties a node but keeps the node itself. The selection is dropped without a notification when
// it lies at any depth below `parent`; if `parent` itself is selected, it stays selected. Callers
// that want a new selection must choose it themselves.
void TreeView::DeleteChildren(Node* parent) {
    bool hadSelection = false;
    for (Node* p = selected_; p; p = p->parent) {
        if (p->parent == parent) hadSelection = true;
    }
    if (hadSelection) selected_ = nullptr;
    // The destructor also comes through here, when the window may no longer exist to send from.
    const bool notify = window_ != nullptr && IsWindow(window_);
    while (parent->first) {
        Node* child = parent->first;
        Unlink(child);
        FreeTree(child, notify);
    }
}

bool TreeView::Delete(Node* node) {
    // The selection moves to a neighbour that stays, as the item and its branch go.
    bool selectedInside = false;
    for (Node* p = selected_; p; p = p->parent) {
        if (p == node) selectedInside = true;
    }
    Node* successor = nullptr;
    if (selectedInside) {
        // Next sibling first, then the previous one, then the parent. Deleting the selected B from
        // A, B, C selects C; deleting C from A, B, C selects B; deleting an only child selects its
        // parent. An only item at the top level leaves no selection.
        successor = node->next ? node->next : node->previous ? node->previous : node->parent;
        if (successor == &root_) successor = nullptr;
        // Dropped before the branch is freed, so that Select below doesn't treat a deleted node as
        // the old selection.
        selected_ = nullptr;
    }
    Node* parent = node->parent;
    Unlink(node);
    FreeTree(node, true);
    // A parent left without items, and not declared to have children by the application, goes back
    // to collapsed, so an item added later starts out hidden beneath it.
    if (parent != &root_ && !parent->first && parent->children <= 0) parent->state &= ~TVIS_EXPANDED;
    RowsChanged();
    if (successor) Select(successor, TVC_UNKNOWN);
    Changed();
    return true;
}

// Fills just the fields named in the mask. Text is copied into the caller's buffer, cut to fit and
// always terminated: "hello" with cchTextMax 4 gives "hel". Select and Expand leave TVIF_TEXT out
// of their masks, so their notifications carry no text.
void TreeView::FillItem(const Node* node, TVITEMW& item) const {
    item.hItem = Handle(const_cast<Node*>(node));
    if (item.mask & TVIF_TEXT && item.pszText && item.cchTextMax > 0) {
        const size_t n = std::min(node->text.size(), size_t(item.cchTextMax - 1));
        std::copy_n(node->text.data(), n, item.pszText);
        item.pszText[n] = 0;
    }
    if (item.mask & TVIF_IMAGE) item.iImage = node->image;
    if (item.mask & TVIF_SELECTEDIMAGE) item.iSelectedImage = node->selectedImage;
    if (item.mask & TVIF_STATE) item.state = node->state & item.stateMask;
    // Reports the answer of HasChildren as 0 or 1, not the raw value that was stored.
    if (item.mask & TVIF_CHILDREN) item.cChildren = HasChildren(node) ? 1 : 0;
    if (item.mask & TVIF_PARAM) item.lParam = node->param;
}

bool TreeView::GetItem(TVITEMW* item) const {
    Node* node = item ? Find(item->hItem) : nullptr;
    if (!node) return false;
    FillItem(node, *item);
    return true;
}

bool TreeView::SetItem(const TVITEMW* item) {
    Node* node = item ? Find(item->hItem) : nullptr;
    if (!node) return false;
    if (item->mask & TVIF_TEXT) node->text = item->pszText ? item->pszText : u"";
    if (item->mask & TVIF_IMAGE) node->image = item->iImage;
    if (item->mask & TVIF_SELECTEDIMAGE) node->selectedImage = item->iSelectedImage;
    if (item->mask & TVIF_STATE) {
        // The selection only changes through TVM_SELECTITEM.
        const UINT mask = item->stateMask & ~TVIS_SELECTED;
        // Bits outside the mask keep their value. With state 0x22 (expanded and selected), a
        // stateMask of 0x12 and a new state of 0x10, the mask shrinks to 0x10 and the result is
        // 0x32: bold is added and the selection stays.
        node->state = (node->state & ~mask) | (item->state & mask);
        RowsChanged();
    }
    if (item->mask & TVIF_CHILDREN) node->children = item->cChildren;
    if (item->mask & TVIF_PARAM) node->param = item->lParam;
    Changed();
    return true;
}

// The first switch answers codes that need no item; the second returns null without one. Sibling,
// parent and child codes follow the links even inside collapsed branches, while the "visible"
// codes follow the row list, which also covers rows scrolled out of view.
HTREEITEM TreeView::NextItem(WPARAM code, Node* node) const {
    switch (code) {
        case TVGN_ROOT:
            return Handle(root_.first);
        case TVGN_CARET:
            return Handle(selected_);
        case TVGN_FIRSTVISIBLE: {
            const std::vector<Row>& rows = Rows();
            // top_ may lie past the end after deletions, until UpdateScrollBar clamps it.
            return top_ < int(rows.size()) ? Handle(rows[size_t(top_)].node) : nullptr;
        }
        default:
            break;
    }
    if (!node) return nullptr;
    switch (code) {
        case TVGN_NEXT:
            return Handle(node->next);
        case TVGN_PREVIOUS:
            return Handle(node->previous);
        case TVGN_PARENT:
            // root_ is internal, so a top-level item reports no parent.
            return node->parent == &root_ ? nullptr : Handle(node->parent);
        case TVGN_CHILD:
            return Handle(node->first);
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
            const std::vector<Row>& rows = Rows();
            const int row = RowOf(node);
            const int other = row + (code == TVGN_NEXTVISIBLE ? 1 : -1);
            // An item beneath a collapsed ancestor has no row, and the first and last rows have no
            // neighbour on one side.
            if (row < 0 || other < 0 || other >= int(rows.size())) return nullptr;
            return Handle(rows[size_t(other)].node);
        }
        default:
            return nullptr;
    }
}

bool TreeView::Sort(const TVSORTCB* sort) {
    if (!sort || !sort->lpfnCompare) return false;
    Node* parent = sort->hParent == TVI_ROOT || !sort->hParent ? &root_ : Find(sort->hParent);
    if (!parent) return false;
    // Orders the direct children only; their own branches move along with them. The callback gets
    // the items' params and not their texts, and children that compare equal keep their order.
    std::vector<Node*> children;
    for (Node* c = parent->first; c; c = c->next) children.push_back(c);
    std::stable_sort(children.begin(), children.end(), [&](const Node* a, const Node* b) {
        return sort->lpfnCompare(a->param, b->param, sort->lParam) < 0;
    });
    // Both ends are cleared first, so the first Link sees an empty list and each later one appends
    // at the end, rewriting the old sibling links as it goes.
    parent->first = parent->last = nullptr;
    for (Node* c : children) Link(parent, c, parent->last);
    Changed();
    return true;
}

// ---- selection, expansion, view

bool TreeView::Select(Node* node, UINT action) {
    if (node == selected_) {
        if (node) EnsureVisible(node);
        return true;
    }
    NMTREEVIEWW info{};
    info.action = action;
    info.itemOld.mask = info.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    info.itemOld.stateMask = info.itemNew.stateMask = 0xFFFF;
    if (selected_) FillItem(selected_, info.itemOld);
    if (node) FillItem(node, info.itemNew);
    if (SendNotify(window_, &info.hdr, TVN_SELCHANGING)) return false;
    if (node && !live_.count(node)) return false;  // the parent deleted it meanwhile
    // The old item may also have been deleted while the parent handled the notification, so it is
    // looked up before being written to.
    if (selected_ && live_.count(selected_)) selected_->state &= ~TVIS_SELECTED;
    selected_ = node;
    if (node) {
        node->state |= TVIS_SELECTED;
        EnsureVisible(node);
    }
    InvalidateRect(window_, nullptr, TRUE);
    // Both records were filled before the change, so their selected bits are corrected by hand for
    // TVN_SELCHANGED.
    info.itemOld.state &= ~TVIS_SELECTED;
    info.itemNew.state |= node ? TVIS_SELECTED : 0;
    SendNotify(window_, &info.hdr, TVN_SELCHANGED);
    return true;
}

// Returns true only if something was done: false for an item already in the wanted state, a
// refusal by the parent, or a code without an action.
bool TreeView::Expand(Node* node, WPARAM code) {
    // TVE_TOGGLE is 3 and covers both TVE_COLLAPSE (1) and TVE_EXPAND (2), so it serves as the
    // mask for the action. TVE_COLLAPSE | TVE_COLLAPSERESET is 0x8001 and gives 1.
    const WPARAM action = code & TVE_TOGGLE;
    const bool expanded = (node->state & TVIS_EXPANDED) != 0;
    const bool expand = action == TVE_TOGGLE ? !expanded : action == TVE_EXPAND;
    if (action == 0) return false;
    if (!expand && (code & TVE_COLLAPSERESET)) {
        // Clearing TVIS_EXPANDEDONCE as well makes the item look as if it had never been opened.
        // This path sends no expanding or expanded notifications.
        node->state &= ~(TVIS_EXPANDED | TVIS_EXPANDEDONCE);
        RowsChanged();
        // A selection inside the removed branch moves to the collapsed item.
        bool selectionInside = false;
        for (const Node* p = selected_ ? selected_->parent : nullptr; p; p = p->parent) {
            if (p == node) selectionInside = true;
        }
        // This clears selected_, which is why the search for the selection comes before it.
        DeleteChildren(node);
        if (selectionInside && node != &root_) Select(node, TVC_UNKNOWN);
        Changed();
        return true;
    }
    if (expand == expanded) return false;
    NMTREEVIEWW info{};
    info.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    info.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    info.itemNew.stateMask = 0xFFFF;
    FillItem(node, info.itemNew);
    // The parent can add children here just before they are shown, or return nonzero to refuse. It
    // can also delete the item, hence the lookup that follows.
    if (SendNotify(window_, &info.hdr, TVN_ITEMEXPANDING)) return false;
    if (!live_.count(node)) return false;
    if (expand)
        node->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else
        node->state &= ~TVIS_EXPANDED;
    // A selection hidden by the collapse moves to the collapsed item.
    if (!expand && selected_) {
        // The walk starts at the selection's parent, so a selection on the collapsing item itself
        // stays where it is. The expanded bit is already off, and EnsureVisible opens only the
        // ancestors of its node, so selecting this item doesn't open it again.
        for (Node* p = selected_->parent; p && p != &root_; p = p->parent) {
            if (p == node) {
                Select(node, TVC_UNKNOWN);
                break;
            }
        }
    }
    Changed();
    // Filled again so that the second notification carries the new expanded bit.
    FillItem(node, info.itemNew);
    SendNotify(window_, &info.hdr, TVN_ITEMEXPANDED);
    return true;
}

// Opens collapsed ancestors, nearest first, then scrolls as little as needed. With top_ 0 and 10
// visible rows, row 12 scrolls to 3, which makes it the last full row.
bool TreeView::EnsureVisible(Node* node) {
    for (Node* p = node->parent; p && p != &root_; p = p->parent) {
        if (!(p->state & TVIS_EXPANDED)) Expand(p, TVE_EXPAND);
    }
    if (!live_.count(node)) return false;
    const int row = RowOf(node);
    // An ancestor is still closed, for example because the parent refused to expand it.
    if (row < 0) return false;
    const int visible = std::max(1, VisibleCount());
    if (row < top_)
        ScrollTo(row);
    else if (row >= top_ + visible)
        ScrollTo(row - visible + 1);
    return true;
}

// Rebuilds the flat list of items whose ancestors are all expanded, in display order. The returned
// reference is to the cache itself, so its contents change at the next rebuild; copy it before
// running code that can alter the tree, as OnKeyDown does.
const std::vector<TreeView::Row>& TreeView::Rows() const {
    if (!rowsStale_) return rows_;
    rowsStale_ = false;
    std::vector<Row>& rows = rows_;
    rows.clear();
    const Node* node = root_.first;
    int level = 0;
    while (node) {
        rows.push_back({const_cast<Node*>(node), level});
        if ((node->state & TVIS_EXPANDED) && node->first) {
            node = node->first;
            ++level;
            continue;
        }
        // After a branch's last item, climbs until an ancestor has a next sibling. For an expanded
        // A holding B, followed by C, the rows are A at level 0, B at 1 and C at 0: B has no
        // sibling, so the walk returns to A and goes on to C. Reaching root_ ends it.
        while (node && !node->next) {
            node = node->parent == &root_ ? nullptr : node->parent;
            --level;
        }
        if (node) node = node->next;
    }
    return rows;
}

// A linear search; -1 means the item lies in a collapsed branch or is not in the tree.
int TreeView::RowOf(const Node* node) const {
    const std::vector<Row>& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].node == node) return int(i);
    }
    return -1;
}

int TreeView::VisibleCount() const {
    RECT client;
    GetClientRect(window_, &client);
    // Counts whole rows only: a height of 100 with rows of 18 gives 5, though Paint also draws the
    // part of a sixth.
    return int(client.bottom - client.top) / std::max(1, rowHeight_);
}

void TreeView::ScrollTo(int top) {
    const int rows = int(Rows().size());
    // The highest top row is the one that still fills the page: 30 rows with 10 visible allow 0 to
    // 20. A tree shorter than the page stays at 0.
    top = std::clamp(top, 0, std::max(0, rows - std::max(1, VisibleCount())));
    if (top == top_) return;
    top_ = top;
    UpdateScrollBar();
    InvalidateRect(window_, nullptr, TRUE);
}

void TreeView::UpdateScrollBar() {
    scrollBarStale_ = false;
    const int rows = int(Rows().size());
    const int visible = std::max(1, VisibleCount());
    const bool needed = rows > visible;
    if (!needed) top_ = 0;
    // Rows may have vanished since the last update, so top_ is brought back into range before it
    // is published as the position.
    top_ = std::clamp(top_, 0, std::max(0, rows - visible));
    ShowScrollBar(window_, SB_VERT, needed);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The range is inclusive, so it ends at the last row's index. For 30 rows and a page of 10,
    // nMax is 29 and the highest thumb position is 29 - 10 + 1 = 20, the same limit ScrollTo uses.
    info.nMax = std::max(0, rows - 1);
    info.nPage = UINT(visible);
    info.nPos = top_;
    SetScrollInfo(window_, SB_VERT, &info, TRUE);
}

// Only marks things as stale, so inserting a thousand items in a row walks the tree once, at the
// next query or paint, and not a thousand times.
void TreeView::Changed() {
    // The scroll bar follows when the tree is next painted or scrolled.
    RowsChanged();
    scrollBarStale_ = true;
    InvalidateRect(window_, nullptr, TRUE);
}

// ---- layout and painting

void TreeView::Measure() {
    MeasuringDC measure(font_);
    int height = TextHeight(measure.dc()) + 2;
    int width = 0, imageHeight = 0;
    if (images_ && ImageList_GetIconSize(images_, &width, &imageHeight))
        height = std::max(height, imageHeight + 2);
    if (stateImages_ && ImageList_GetIconSize(stateImages_, &width, &imageHeight))
        height = std::max(height, imageHeight + 2);
    rowHeight_ = height;
    int iconWidth = 0;
    if (images_) ImageList_GetIconSize(images_, &iconWidth, &imageHeight);
    indent_ = std::max(kButtonSize + 7, iconWidth + 3);
}

// Gives the left edges of a row's parts in client coordinates, each one where the previous part
// ends. With an indent of 19, level 1 and TVS_LINESATROOT, levels is 2: the button starts at 21
// and the state icon at 40. Without a state image the icon starts at 40 too, and a 16 pixel icon
// puts the label at 57.
TreeView::Geometry TreeView::GeometryOf(const Row& row) const {
    const int levels = row.level + ((Style() & TVS_LINESATROOT) ? 1 : 0);
    Geometry g{};
    g.button = 2 + (levels - 1) * indent_;
    g.stateIcon = 2 + levels * indent_;
    int width = 0, height = 0;
    g.icon = g.stateIcon;
    if (stateImages_ && ImageList_GetIconSize(stateImages_, &width, &height) && (row.node->state >> 12))
        g.icon += width;
    g.label = g.icon;
    if (images_ && ImageList_GetIconSize(images_, &width, &height)) g.label += width + 1;
    // Bold text is wider, so it is measured in the font PaintRow draws it with.
    MeasuringDC measure(row.node->state & TVIS_BOLD ? boldFont_ : font_);
    g.labelEnd =
        g.label + TextWidth(measure.dc(), row.node->text.data(), row.node->text.size()) + 2 * kLabelPadding;
    return g;
}

bool TreeView::ItemRect(Node* node, bool labelOnly, RECT* rect) const {
    const std::vector<Row>& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].node != node) continue;
        RECT client;
        GetClientRect(window_, &client);
        // Rows scrolled out of view still get a rectangle: row 3 with top_ 5 and a height of 18
        // starts at -36.
        const int y = (int(i) - top_) * rowHeight_;
        if (labelOnly) {
            const Geometry g = GeometryOf(rows[i]);
            *rect = RECT{g.label, y, g.labelEnd, y + rowHeight_};
        } else {
            *rect = RECT{0, y, client.right, y + rowHeight_};
        }
        return true;
    }
    return false;
}

// Writes the part hit into info->flags and the item into hItem. Outside the client area the flags
// may combine, such as above and to the left, and no item is returned.
HTREEITEM TreeView::HitTest(TVHITTESTINFO* info) const {
    if (!info) return nullptr;
    info->hItem = nullptr;
    RECT client;
    GetClientRect(window_, &client);
    const POINT p = info->pt;
    info->flags = 0;
    if (p.x < client.left) info->flags |= TVHT_TOLEFT;
    if (p.x >= client.right) info->flags |= TVHT_TORIGHT;
    if (p.y < client.top) info->flags |= TVHT_ABOVE;
    if (p.y >= client.bottom) info->flags |= TVHT_BELOW;
    if (info->flags) return nullptr;
    const std::vector<Row>& rows = Rows();
    const int index = top_ + int(p.y) / std::max(1, rowHeight_);
    if (index >= int(rows.size())) {
        info->flags = TVHT_NOWHERE;
        return nullptr;
    }
    const Row& row = rows[size_t(index)];
    const Geometry g = GeometryOf(row);
    // The edges never decrease from button to labelEnd, so the first one right of the point names
    // the part. A missing state icon or image has zero width and can't match. With edges 21, 40,
    // 40 and 57, x = 30 falls on the button and x = 60 on the label if it reaches that far.
    if (p.x < g.button)
        info->flags = TVHT_ONITEMINDENT;
    else if (p.x < g.stateIcon)
        info->flags =
            (Style() & TVS_HASBUTTONS) && HasChildren(row.node) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    else if (p.x < g.icon)
        info->flags = TVHT_ONITEMSTATEICON;
    else if (p.x < g.label)
        info->flags = TVHT_ONITEMICON;
    else if (p.x < g.labelEnd)
        info->flags = TVHT_ONITEMLABEL;
    else
        info->flags = TVHT_ONITEMRIGHT;
    info->hItem = Handle(row.node);
    return info->hItem;
}

void TreeView::PaintRow(HDC dc, const Row& row, int y) {
    const Geometry g = GeometryOf(row);
    const DWORD style = Style();
    const int middle = y + rowHeight_ / 2;
    const int buttonCentre = g.button + indent_ / 2;
    if ((style & TVS_HASLINES) && (row.level > 0 || (style & TVS_LINESATROOT))) {
        // Dotted lines: through the rows of every ancestor that has a later sibling, and from
        // this item's own column to its content.
        const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
        auto dot = [&](int x, int yy) { SetPixel(dc, x, yy, grey); };
        for (int x = buttonCentre + 2; x < g.stateIcon; x += 2) dot(x, middle);
        const int bottom = row.node->next ? y + rowHeight_ : middle + 1;
        // Dots start on an even pixel whatever the row's height, so the pattern continues evenly
        // across rows: a row at y = 19 starts its dots at 20. For a last sibling the line stops at
        // the middle of the row.
        for (int yy = y + (y & 1); yy < bottom; yy += 2) dot(buttonCentre, yy);
        int column = buttonCentre;
        int level = row.level;
        for (const Node* p = row.node->parent; p && p != &root_; p = p->parent) {
            column -= indent_;
            --level;
            // An ancestor at level 0 has a line column only with TVS_LINESATROOT.
            if (p->next && (level > 0 || (style & TVS_LINESATROOT))) {
                for (int yy = y + (y & 1); yy < y + rowHeight_; yy += 2) dot(column, yy);
            }
        }
    }
    if ((style & TVS_HASBUTTONS) && HasChildren(row.node) && (row.level > 0 || (style & TVS_LINESATROOT))) {
        // Painted after the lines so that its fill covers the dots behind it. Right and bottom are
        // exclusive, so the box runs from centre - 4 to centre + 5, which is 9 pixels.
        RECT box{buttonCentre - kButtonSize / 2, middle - kButtonSize / 2, buttonCentre + kButtonSize / 2 + 1,
                 middle + kButtonSize / 2 + 1};
        HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
        FillRect(dc, &box, window);
        FrameRect(dc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
        HBRUSH text = GetSysColorBrush(COLOR_WINDOWTEXT);
        RECT bar{box.left + 2, middle, box.right - 2, middle + 1};
        FillRect(dc, &bar, text);
        // The bar alone is a minus for an open item; the stem turns it into a plus.
        if (!(row.node->state & TVIS_EXPANDED)) {
            RECT stem{buttonCentre, box.top + 2, buttonCentre + 1, box.bottom - 2};
            FillRect(dc, &stem, text);
        }
    }
    int width = 0, height = 0;
    // The image number sits in bits 12 to 15 of the state, and 0 means no state image.
    const UINT stateIndex = (row.node->state & TVIS_STATEIMAGEMASK) >> 12;
    if (stateImages_ && stateIndex && ImageList_GetIconSize(stateImages_, &width, &height))
        ImageList_Draw(stateImages_, int(stateIndex), dc, g.stateIcon, middle - height / 2, ILD_NORMAL);
    const bool selected = row.node == selected_;
    if (images_ && ImageList_GetIconSize(images_, &width, &height)) {
        const int image = selected ? row.node->selectedImage : row.node->image;
        ImageList_Draw(images_, image, dc, g.icon, middle - height / 2, ILD_TRANSPARENT);
    }
    // Without the focus the selection is shown only if TVS_SHOWSELALWAYS asks for it.
    const bool highlight = selected && (focused_ || (style & TVS_SHOWSELALWAYS));
    RECT label{g.label, y + 1, g.labelEnd, y + rowHeight_ - 1};
    if (highlight) FillRect(dc, &label, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(highlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ previous = SelectObject(dc, row.node->state & TVIS_BOLD ? boldFont_ : FontOrSystem(font_));
    RECT text{label.left + kLabelPadding, y, label.right, y + rowHeight_};
    DrawRowText(dc, row.node->text, text);
    SelectObject(dc, previous);
    if (selected && focused_ && !editing_) DrawFocusRect(dc, &label);
}

void TreeView::Paint() {
    // Runs before BeginPaint because showing or hiding the bar changes the client width, and
    // because top_ must be in range before it is used as an index below.
    if (scrollBarStale_) UpdateScrollBar();
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    RECT client;
    GetClientRect(window_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    const std::vector<Row>& rows = Rows();
    for (size_t i = size_t(top_); i < rows.size(); ++i) {
        const int y = (int(i) - top_) * rowHeight_;
        // Stops at the first row wholly below the client area, so a partly visible last row is
        // still drawn.
        if (y >= client.bottom) break;
        PaintRow(dc, rows[i], y);
    }
    EndPaint(window_, &paint);
}

// ---- input

void TreeView::OnPenDown(POINT point, bool doubleTap) {
    // While a label is being edited, a tap only ends the edit and keeps the text; it selects
    // nothing.
    if (editing_) {
        editor_.End(false);
        return;
    }
    SetFocus(window_);
    TVHITTESTINFO hit{point, 0, nullptr};
    // The item is taken before any notification is sent for this tap; a tap outside the rows ends
    // here.
    Node* node = Find(HitTest(&hit));
    if (!node) return;
    NMHDR header{};
    // The button opens or closes the branch without selecting the item.
    if (hit.flags & TVHT_ONITEMBUTTON) {
        Expand(node, TVE_TOGGLE);
        return;
    }
    if (hit.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) {
        Select(node, TVC_BYMOUSE);
        SendNotify(window_, &header, doubleTap ? NM_DBLCLK : NM_CLICK);
        // The parent may have deleted the item while handling the double click.
        if (doubleTap && live_.count(node)) Expand(node, TVE_TOGGLE);
    }
}

void TreeView::OnKeyDown(int key) {
    NMTVKEYDOWN down{};
    down.wVKey = WORD(key);
    SendNotify(window_, &down.hdr, TVN_KEYDOWN);
    // A copy, taken after TVN_KEYDOWN so that it includes the parent's changes. Select sends
    // notifications and may expand items, which can rebuild the cached list.
    const std::vector<Row> rows = Rows();
    if (rows.empty()) return;
    int row = selected_ ? RowOf(selected_) : -1;
    auto selectRow = [&](int r) {
        // Clamping handles both ends and a missing selection: Down from row -1 gives row 0, and Up
        // on the first row stays there.
        Select(rows[size_t(std::clamp(r, 0, int(rows.size()) - 1))].node, TVC_BYKEYBOARD);
    };
    // One row less than a page, so a row of the old view stays in sight.
    const int page = std::max(1, VisibleCount() - 1);
    switch (key) {
        case VK_UP:
            selectRow(row < 0 ? 0 : row - 1);
            break;
        case VK_DOWN:
            selectRow(row + 1);
            break;
        case VK_PRIOR:
            selectRow(row - page);
            break;
        case VK_NEXT:
            selectRow(row + page);
            break;
        case VK_HOME:
            selectRow(0);
            break;
        case VK_END:
            selectRow(int(rows.size()) - 1);
            break;
        case VK_LEFT:
            if (!selected_) break;
            // Left closes an open branch first and only then moves to the parent; Right opens a
            // closed one first and then moves to the first child.
            if ((selected_->state & TVIS_EXPANDED) && selected_->first)
                Expand(selected_, TVE_COLLAPSE);
            else if (selected_->parent != &root_)
                Select(selected_->parent, TVC_BYKEYBOARD);
            break;
        case VK_RIGHT:
            if (!selected_) break;
            if (!(selected_->state & TVIS_EXPANDED) && HasChildren(selected_))
                Expand(selected_, TVE_EXPAND);
            else if (selected_->first)
                Select(selected_->first, TVC_BYKEYBOARD);
            break;
        case VK_RETURN: {
            NMHDR header{};
            SendNotify(window_, &header, NM_RETURN);
            break;
        }
        case VK_F2:
            if (selected_ && (Style() & TVS_EDITLABELS)) EditLabel(selected_);
            break;
        default:
            break;
    }
}

HWND TreeView::EditLabel(Node* node) {
    // Ending the earlier edit notifies the parent, which may delete the item about to be edited.
    if (editing_) editor_.End(false);
    if (!live_.count(node)) return nullptr;
    EnsureVisible(node);
    NMTVDISPINFOW info{};
    info.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_PARAM;
    info.item.hItem = Handle(node);
    info.item.pszText = node->text.data();
    info.item.cchTextMax = int(node->text.size()) + 1;
    info.item.state = node->state;
    info.item.lParam = node->param;
    // The parent refuses the edit by returning nonzero. It sees the node's own text buffer, whose
    // size in cchTextMax includes the terminator.
    if (SendNotify(window_, &info.hdr, TVN_BEGINLABELEDIT)) return nullptr;
    RECT rect{};
    if (!live_.count(node) || !ItemRect(node, true, &rect)) return nullptr;
    RECT client;
    GetClientRect(window_, &client);
    // Leaves room to type: 24 pixels past the label, or up to 80 from its left edge if the client
    // area allows. A label from 57 to 100 in a client 200 wide gives max(124, 137) = 137.
    rect.right = std::max(rect.right + 24, std::min(LONG(client.right), rect.left + 80));
    editing_ = node;
    HWND edit = editor_.Begin(window_, rect, node->text, FontOrSystem(font_),
                              [this, node](const std::u16string* text) { EndEdit(node, text); });
    if (!edit) editing_ = nullptr;
    InvalidateRect(window_, nullptr, TRUE);
    return edit;
}

// The editor's callback. Null text means the edit was cancelled; the parent is still told, with a
// null pszText. The text is stored only if the parent returns nonzero and the item still exists.
void TreeView::EndEdit(Node* node, const std::u16string* text) {
    editing_ = nullptr;
    if (!live_.count(node)) return;
    // A private copy, because the notification passes a writable buffer; what the parent changes
    // in it in place is what gets stored.
    std::u16string edited = text ? *text : std::u16string();
    NMTVDISPINFOW info{};
    info.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
    info.item.hItem = Handle(node);
    info.item.pszText = text ? edited.data() : nullptr;
    info.item.cchTextMax = int(edited.size()) + 1;
    info.item.lParam = node->param;
    const LRESULT accepted = SendNotify(window_, &info.hdr, TVN_ENDLABELEDIT);
    if (text && accepted && live_.count(node)) node->text = edited;
    InvalidateRect(window_, nullptr, TRUE);
}

// Handles from the parent go through Find before use, so messages naming a deleted item fail or
// return null.
LRESULT TreeView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            Measure();
            boldFont_ = CreateBoldFont(font_);
            return 0;
        case TVM_INSERTITEMW:
            return reinterpret_cast<LRESULT>(Insert(reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
        case TVM_DELETEITEM: {
            auto item = reinterpret_cast<HTREEITEM>(lParam);
            // A null item counts as the root here and empties the whole tree.
            if (item == TVI_ROOT || !item) {
                top_ = 0;
                DeleteChildren(&root_);
                Changed();
                return TRUE;
            }
            Node* node = Find(item);
            return node && Delete(node);
        }
        case TVM_EXPAND: {
            Node* node = Find(reinterpret_cast<HTREEITEM>(lParam));
            return node && Expand(node, wParam);
        }
        case TVM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (!rect) return FALSE;
            HTREEITEM item = nullptr;  // the item travels in the rectangle's first bytes
            // Copied out before ItemRect overwrites the same memory with the result.
            std::memcpy(&item, rect, sizeof(item));
            Node* node = Find(item);
            return node && ItemRect(node, wParam != 0, rect);
        }
        case TVM_GETCOUNT:
            // Includes items in collapsed branches, as live_ holds the whole tree.
            return LRESULT(live_.size());
        case TVM_GETINDENT:
            return indent_;
        case TVM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? stateImages_ : images_);
        case TVM_SETIMAGELIST: {
            // The caller keeps ownership of both lists: the old one is handed back, and the
            // destructor doesn't destroy either.
            HIMAGELIST& slot = wParam == TVSIL_STATE ? stateImages_ : images_;
            HIMAGELIST previous = slot;
            slot = reinterpret_cast<HIMAGELIST>(lParam);
            Measure();
            Changed();
            return reinterpret_cast<LRESULT>(previous);
        }
        case TVM_GETNEXTITEM:
            return reinterpret_cast<LRESULT>(NextItem(wParam, Find(reinterpret_cast<HTREEITEM>(lParam))));
        case TVM_SELECTITEM: {
            if (wParam != TVGN_CARET) return FALSE;
            Node* node = Find(reinterpret_cast<HTREEITEM>(lParam));
            // Zero clears the selection, but a stale handle must fail and not be taken as a
            // request to clear it.
            if (lParam && !node) return FALSE;
            return Select(node, TVC_UNKNOWN);
        }
        case TVM_GETEDITCONTROL:
            return reinterpret_cast<LRESULT>(editor_.Edit());
        case TVM_GETVISIBLECOUNT:
            return VisibleCount();
        case TVM_HITTEST:
            return reinterpret_cast<LRESULT>(HitTest(reinterpret_cast<TVHITTESTINFO*>(lParam)));
        case TVM_ENSUREVISIBLE: {
            Node* node = Find(reinterpret_cast<HTREEITEM>(lParam));
            return node && EnsureVisible(node);
        }
        case TVM_SORTCHILDRENCB:
            return Sort(reinterpret_cast<const TVSORTCB*>(lParam));
        case TVM_ENDEDITLABELNOW:
            if (!editor_.Edit()) return FALSE;
            // A nonzero wParam cancels the edit; zero keeps the text.
            editor_.End(wParam != 0);
            return TRUE;
        case TVM_GETITEMW:
            return GetItem(reinterpret_cast<TVITEMW*>(lParam));
        case TVM_SETITEMW:
            return SetItem(reinterpret_cast<const TVITEMW*>(lParam));
        case TVM_EDITLABELW: {
            Node* node = Find(reinterpret_cast<HTREEITEM>(lParam));
            return node ? reinterpret_cast<LRESULT>(EditLabel(node)) : 0;
        }
        case WM_SETFONT:
            font_ = reinterpret_cast<HFONT>(wParam);
            // The bold font is made here and owned by the control, unlike font_, which belongs to
            // the sender. It is replaced before Measure and the repaint that rely on the new
            // fonts.
            if (boldFont_) DeleteObject(boldFont_);
            boldFont_ = CreateBoldFont(font_);
            Measure();
            Changed();
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_SIZE:
            // The number of visible rows has changed, so the page size and top_ are adjusted at
            // once.
            UpdateScrollBar();
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the background itself.
            return 1;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            focused_ = message == WM_SETFOCUS;
            NotifyFocus(window_, focused_);
            return 0;
        case WM_GETDLGCODE:
            // Keeps a dialog from using the arrow keys for its own navigation, so they reach
            // OnKeyDown.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            OnPenDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, message == WM_LBUTTONDBLCLK);
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(int(wParam));
            return 0;
        case WM_VSCROLL:
            ScrollTo(ScrollBarTarget(wParam, top_, std::max(1, VisibleCount())));
            return 0;
        case WM_DESTROY:
            // The edit is cancelled while the window can still be used, before the destructor
            // runs.
            editing_ = nullptr;
            editor_.End(true);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace platform::controls
