/*
 * Implements a report-style list view window whose rows scroll vertically in whole steps. Messages
 * enter through OnMessage, which hands them to methods that edit the rows and columns, answer
 * geometry questions, paint or react to pen and keys. Row contents live in items_ and row states
 * in states_, two arrays kept in the same order; in owner-data mode only states_ is filled.
 * Structural edits finish with Changed, which clamps top_ and repaints, while Measure must run
 * again whenever the font, an image list or the check box style changes. Parent notifications go
 * out in the middle of operations, so indexes are often validated again afterwards.
 */
#include "platform/controls/list_view_control.h"

#include <algorithm>
#include <numeric>

#include "platform/controls/common_control_support.h"
#include "platform/controls/control_support.h"
#include "platform/shell.h"
#include "platform/text.h"

namespace platform::controls {
namespace {

// Pixels kept free on each side of a cell's text. PaintRow insets by it, and ContentWidth adds it
// twice so that an autosized column still fits its widest text.
constexpr int kLabelPadding = 2;
// Side of the drawn box in pixels. Measure keeps check box rows at least 15 high, and
// StateIconWidth reserves 17 pixels for the box and its margin.
constexpr int kCheckBoxSize = 13;
// State images of a check box list: 1 unchecked, 2 checked.
constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
// The macro places the index in bits 12 to 15, so unchecked is 0x1000 and checked is 0x2000.
// PaintRow shifts right by 12 to get the index back.
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);

}  // namespace

LRESULT ListViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ControlWindowProc<ListView>(window, message, wParam, lParam);
}

ListView::~ListView() {
    // Cleared before the editor ends because the edit callback passes editing_ to EndEdit, which
    // returns early on -1. The parent therefore gets no LVN_ENDLABELEDIT for an edit that is torn
    // down this way.
    editing_ = -1;
    editor_.End(true);
    // The control owns its image lists unless LVS_SHAREIMAGELISTS is set, in which case the
    // application must destroy them.
    if (!(Style() & LVS_SHAREIMAGELISTS)) {
        for (HIMAGELIST list : {smallImages_, stateImages_, normalImages_}) {
            if (list) ImageList_Destroy(list);
        }
    }
}

// ---- items and columns

int ListView::Insert(const LVITEMW* item) {
    // A null item, owner-data mode and a full list are all refused with -1. An out-of-range
    // position is not an error: with 3 rows, iItem 99 becomes 3 and appends.
    if (!item || OwnerData() || Count() >= kMaxListItems) return -1;
    const int index = std::clamp(item->iItem, 0, Count());
    Item entry;
    entry.texts.resize(1);
    if ((item->mask & LVIF_TEXT) && item->pszText) entry.texts[0] = item->pszText;
    if (item->mask & LVIF_IMAGE) entry.image = item->iImage;
    if (item->mask & LVIF_PARAM) entry.param = item->lParam;
    // Check box rows start unchecked. Only the bits named in the caller's stateMask replace that
    // default, so inserting with a selection state alone keeps the unchecked image.
    UINT state = Checkboxes() ? kUnchecked : 0;
    if (item->mask & LVIF_STATE) state = (state & ~item->stateMask) | (item->state & item->stateMask);
    items_.insert(items_.begin() + index, std::move(entry));
    states_.insert(states_.begin() + index, state);
    // Stored indexes at or after the new row move down with their rows: inserting at 2 turns a
    // focused_ of 2 into 3. An unset slot holds -1, which is below every valid position and stays
    // as it is.
    for (int* slot : {&focused_, &anchor_, &editing_}) {
        if (*slot >= index) ++*slot;
    }
    // The LVIS_FOCUSED bit and focused_ must name the same row, so the previous holder loses its
    // bit. This runs after the shift above, when focused_ already points to the old row's new
    // place.
    if (state & LVIS_FOCUSED) {
        if (Valid(focused_)) states_[size_t(focused_)] &= ~LVIS_FOCUSED;
        focused_ = index;
    }
    Changed();
    return index;
}

bool ListView::Delete(int index) {
    if (!Valid(index)) return false;
    // An edit of the row being removed is dropped without telling the parent, while an edit of
    // another row stays open and has its index adjusted below.
    if (index == editing_) {
        editing_ = -1;
        editor_.End(true);
    }
    // The parent is told while the row still exists, so it can look the row up or release whatever
    // lParam refers to.
    NMLISTVIEW info{};
    info.iItem = index;
    info.lParam = OwnerData() ? 0 : items_[size_t(index)].param;
    SendNotify(window_, &info.hdr, LVN_DELETEITEM);
    // The notification handler may have changed the list itself, so the index is checked again
    // before anything is erased.
    if (!Valid(index)) return false;
    if (!OwnerData()) items_.erase(items_.begin() + index);
    states_.erase(states_.begin() + index);
    // A slot naming the deleted row becomes unset, and later ones move up by one: deleting row 2
    // turns a focused_ of 4 into 3.
    for (int* slot : {&focused_, &anchor_, &editing_}) {
        if (*slot == index)
            *slot = -1;
        else if (*slot > index)
            --*slot;
    }
    Changed();
    return true;
}

void ListView::DeleteAll() {
    editing_ = -1;
    editor_.End(true);
    NMLISTVIEW info{};
    info.iItem = -1;
    // A nonzero answer asks for no LVN_DELETEITEM per item.
    const bool each = !SendNotify(window_, &info.hdr, LVN_DELETEALLITEMS) && !OwnerData();
    if (each) {
        // Rows stay in place during this loop and are cleared only afterwards, so every index
        // reported here still matches the row it is sent for.
        for (size_t i = 0; i < items_.size(); ++i) {
            NMLISTVIEW one{};
            one.iItem = int(i);
            one.lParam = items_[i].param;
            SendNotify(window_, &one.hdr, LVN_DELETEITEM);
        }
    }
    items_.clear();
    states_.clear();
    focused_ = anchor_ = -1;
    top_ = 0;
    Changed();
}

// Sets the number of rows in owner-data mode and does nothing otherwise. States are rebuilt from
// scratch, so selection, checks, focus and scroll position are all lost, even when the count is
// unchanged.
void ListView::SetCount(int count) {
    if (!OwnerData()) return;
    count = std::clamp(count, 0, kMaxListItems);
    editing_ = -1;
    editor_.End(true);
    states_.assign(size_t(count), Checkboxes() ? kUnchecked : 0);
    focused_ = anchor_ = -1;
    top_ = 0;
    Changed();
}

// Fills only the fields requested in the mask. In owner-data mode there is no stored item to read,
// so iImage and lParam keep the caller's values and the text comes back empty.
bool ListView::GetItem(LVITEMW* item) const {
    if (!item || !Valid(item->iItem)) return false;
    const size_t index = size_t(item->iItem);
    if (item->mask & LVIF_TEXT) GetText(item->iItem, item);
    if (item->mask & LVIF_STATE) item->state = states_[index] & item->stateMask;
    if (!OwnerData()) {
        if (item->mask & LVIF_IMAGE) item->iImage = items_[index].image;
        if (item->mask & LVIF_PARAM) item->lParam = items_[index].param;
    }
    return true;
}

bool ListView::SetItem(const LVITEMW* item) {
    if (!item || !Valid(item->iItem)) return false;
    // State changes go through SetState so that focus stays unique and the parent gets
    // LVN_ITEMCHANGED. The text, image and lParam are stored without that notification.
    if (item->mask & LVIF_STATE) SetState(item->iItem, item->state, item->stateMask);
    if (!OwnerData()) {
        Item& entry = items_[size_t(item->iItem)];
        if (item->mask & LVIF_TEXT) SetText(item->iItem, item->iSubItem, item->pszText);
        if (item->mask & LVIF_IMAGE) entry.image = item->iImage;
        if (item->mask & LVIF_PARAM) entry.param = item->lParam;
    }
    InvalidateRows(item->iItem, item->iItem);
    return true;
}

// Copies the text of one cell and returns its length without the terminator. Long text is cut to
// fit: "Monday" with cchTextMax 5 yields "Mond" and returns 4. The buffer is emptied first, so a
// bad index or a cell that was never set reads as an empty string.
int ListView::GetText(int index, LVITEMW* item) const {
    if (!item || !item->pszText || item->cchTextMax <= 0) return 0;
    item->pszText[0] = 0;
    if (!Valid(index) || OwnerData() || item->iSubItem < 0) return 0;
    const Item& entry = items_[size_t(index)];
    // A row holds texts only up to the last column that was set, so a column past the end is
    // simply empty.
    if (size_t(item->iSubItem) >= entry.texts.size()) return 0;
    const std::u16string& text = entry.texts[size_t(item->iSubItem)];
    const size_t n = std::min(text.size(), size_t(item->cchTextMax - 1));
    std::copy_n(text.data(), n, item->pszText);
    item->pszText[n] = 0;
    return int(n);
}

bool ListView::SetText(int index, int column, const WCHAR* text) {
    // Column 0 is accepted even when no columns exist, because the row label is stored there and
    // PaintRow draws it without columns too.
    if (!Valid(index) || OwnerData() || column < 0 || column >= std::max(1, int(columns_.size())))
        return false;
    std::vector<std::u16string>& texts = items_[size_t(index)].texts;
    if (size_t(column) >= texts.size()) texts.resize(size_t(column) + 1);
    texts[size_t(column)] = text ? text : u"";
    InvalidateRows(index, index);
    return true;
}

// Orders rows by calling the parent's function with two lParam values and sortValue; the texts are
// not compared. The sort runs on a list of old indexes, so nothing moves until the final order is
// known, and equal rows keep their relative order.
bool ListView::Sort(LPARAM sortValue, PFNLVCOMPARE compare) {
    if (!compare || OwnerData()) return false;
    std::vector<size_t> order(items_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return compare(items_[a].param, items_[b].param, sortValue) < 0;
    });
    std::vector<Item> items;
    std::vector<UINT> states;
    items.reserve(order.size());
    states.reserve(order.size());
    int focused = -1;
    // Entry i of order names the old row that lands at i. With order {2, 0, 1}, old row 2 comes
    // first and a focused_ of 2 becomes 0. Items and states are rebuilt in the same pass so that
    // they stay paired.
    for (size_t i = 0; i < order.size(); ++i) {
        items.push_back(std::move(items_[order[i]]));
        states.push_back(states_[order[i]]);
        if (int(order[i]) == focused_) focused = int(i);
    }
    items_ = std::move(items);
    states_ = std::move(states);
    focused_ = focused;
    // The anchor's row may now be anywhere, so range selection needs a new starting point.
    anchor_ = -1;
    Changed();
    return true;
}

int ListView::InsertColumn(int index, const LVCOLUMNW* column) {
    if (!column) return -1;
    index = std::clamp(index, 0, int(columns_.size()));
    Column entry;
    if ((column->mask & LVCF_TEXT) && column->pszText) entry.text = column->pszText;
    if (column->mask & LVCF_WIDTH) entry.width = std::max(0, column->cx);
    if (column->mask & LVCF_FMT) entry.format = column->fmt;
    columns_.insert(columns_.begin() + index, std::move(entry));
    // Sub-item texts follow their column.
    if (index > 0) {
        for (Item& item : items_) {
            // Rows whose texts end before the new column need no gap, since missing entries
            // already read as empty.
            if (size_t(index) < item.texts.size())
                item.texts.insert(item.texts.begin() + index, std::u16string());
        }
    }
    Changed();
    return index;
}

// Width in pixels that shows every stored text of a column in full: the widest text plus 8. Column
// 0 also holds the state and small icons. The header text is left to SetColumnWidth.
int ListView::ContentWidth(int column) const {
    MeasuringDC measure(font_);
    int widest = 0;
    for (const Item& item : items_) {
        if (size_t(column) >= item.texts.size()) continue;
        const std::u16string& text = item.texts[size_t(column)];
        widest = std::max(widest, TextWidth(measure.dc(), text.data(), text.size()));
    }
    widest += 2 * kLabelPadding + 4;
    if (column == 0) widest += StateIconWidth() + SmallIconWidth();
    return widest;
}

// Accepts a pixel width or one of the two negative autosize codes, which are resolved to pixels
// before being stored. Any other negative width becomes 0.
bool ListView::SetColumnWidth(int index, int width) {
    if (index < 0 || size_t(index) >= columns_.size()) return false;
    Column& column = columns_[size_t(index)];
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        int content = ContentWidth(index);
        if (width == LVSCW_AUTOSIZE_USEHEADER) {
            MeasuringDC measure(font_);
            content = std::max(content, TextWidth(measure.dc(), column.text.data(), column.text.size()) + 12);
            // The last column takes what is left of the client width.
            if (size_t(index) + 1 == columns_.size()) {
                RECT client;
                GetClientRect(window_, &client);
                int others = 0;
                for (size_t i = 0; i + 1 < columns_.size(); ++i) others += columns_[i].width;
                // With a client 240 wide and the other columns taking 150, the last column gets at
                // least 90, or more if its content needs it.
                content = std::max(content, int(client.right) - others);
            }
        }
        width = content;
    }
    column.width = std::max(0, width);
    Changed();
    return true;
}

// Finds the first row after start that carries all the requested bits, or -1. A start of -1 begins
// at row 0, and passing the previous result back in continues the walk, as SelectOnly does.
int ListView::NextItem(int start, LPARAM flags) const {
    for (int i = std::max(-1, start) + 1; i < Count(); ++i) {
        const UINT state = states_[size_t(i)];
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
        return i;
    }
    return -1;
}

// ---- states

void ListView::SetOneState(int index, UINT state, UINT mask) {
    UINT& slot = states_[size_t(index)];
    if (mask & LVIS_FOCUSED) {
        if (state & LVIS_FOCUSED) {
            // At most one row has the focus, so granting it here takes the bit from the old holder
            // and repaints that row. The caller repaints the row at index.
            if (Valid(focused_) && focused_ != index) {
                states_[size_t(focused_)] &= ~LVIS_FOCUSED;
                InvalidateRows(focused_, focused_);
            }
            focused_ = index;
        } else if (focused_ == index) {
            focused_ = -1;
        }
    }
    // Bits outside the mask survive, so a change of selection keeps the check image.
    slot = (slot & ~mask) | (state & mask);
}

// Changes the masked state bits of one row, or of every row when index is -1, and reports it with
// LVN_ITEMCHANGED. A call for all rows sends a single notification with iItem -1 and an old state
// of 0, not one per row.
bool ListView::SetState(int index, UINT state, UINT mask) {
    if (index != -1 && !Valid(index)) return false;
    if (index == -1) mask &= ~LVIS_FOCUSED;  // one item at most has the focus
    const UINT old = index >= 0 ? states_[size_t(index)] : 0;
    // Setting what is already set succeeds silently. Without this the parent would hear of changes
    // that did not happen.
    if (index >= 0 && (old & mask) == (state & mask)) return true;
    if (index >= 0) {
        SetOneState(index, state, mask);
        InvalidateRows(index, index);
    } else {
        for (int i = 0; i < Count(); ++i) SetOneState(i, state, mask);
        InvalidateRect(window_, nullptr, TRUE);
    }
    NMLISTVIEW info{};
    info.iItem = index;
    info.uChanged = LVIF_STATE;
    info.uOldState = old & mask;
    info.uNewState = state & mask;
    info.lParam = index >= 0 && !OwnerData() ? items_[size_t(index)].param : 0;
    SendNotify(window_, &info.hdr, LVN_ITEMCHANGED);
    return true;
}

void ListView::ToggleCheck(int index) {
    if (!Valid(index)) return;
    // Any state image other than the checked one counts as unchecked, so a row without an image
    // becomes checked on the first toggle.
    const bool checked = (states_[size_t(index)] & LVIS_STATEIMAGEMASK) == kChecked;
    SetState(index, checked ? kUnchecked : kChecked, LVIS_STATEIMAGEMASK);
}

// Other rows are deselected first, each with its own notification, and only then is the target
// selected and focused. The parent therefore sees the old selection go before the new one arrives.
void ListView::SelectOnly(int index) {
    for (int i = NextItem(-1, LVNI_SELECTED); i >= 0; i = NextItem(i, LVNI_SELECTED)) {
        if (i != index) SetState(i, 0, LVIS_SELECTED);
    }
    if (Valid(index)) SetState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// ---- view

void ListView::Measure() {
    MeasuringDC measure(font_);
    textHeight_ = TextHeight(measure.dc());
    // A row is as tall as its tallest part: text plus 2, the small image, the state image, or 15
    // for a check box. All rows share this height, which lets scrolling and hit testing work by
    // plain division.
    int height = textHeight_ + 2;
    int width = 0, imageHeight = 0;
    if (smallImages_ && ImageList_GetIconSize(smallImages_, &width, &imageHeight))
        height = std::max(height, imageHeight);
    if (stateImages_ && ImageList_GetIconSize(stateImages_, &width, &imageHeight))
        height = std::max(height, imageHeight);
    if (Checkboxes()) height = std::max(height, kCheckBoxSize + 2);
    rowHeight_ = height;
}

// Depends on textHeight_, so Measure must have run first. A text height of 16 gives a header of
// 22.
int ListView::HeaderHeight() const {
    return (Style() & LVS_NOCOLUMNHEADER) ? 0 : textHeight_ + 6;
}

// Counts only rows that fit completely. A client height of 200 with a header of 22 and rows of 18
// gives 178 / 18 = 9, with 16 pixels left for a cut-off tenth row. The divisor is kept at 1 or
// more in case no row height has been measured yet.
int ListView::RowsPerPage() const {
    RECT client;
    GetClientRect(window_, &client);
    return std::max(0, int(client.bottom) - HeaderHeight()) / std::max(1, rowHeight_);
}

int ListView::TotalWidth() const {
    int width = 0;
    for (const Column& column : columns_) width += column.width;
    return width;
}

// A state image list takes precedence over the built-in box. Painting, hit testing and ItemRect
// all use this width, so they agree on where the label starts.
int ListView::StateIconWidth() const {
    int width = 0, height = 0;
    if (stateImages_ && ImageList_GetIconSize(stateImages_, &width, &height)) return width;
    return Checkboxes() ? kCheckBoxSize + 4 : 0;
}

int ListView::SmallIconWidth() const {
    int width = 0, height = 0;
    if (smallImages_ && ImageList_GetIconSize(smallImages_, &width, &height)) return width;
    return 0;
}

// Position of a row in client coordinates, whether or not it is in view. With a header of 22, rows
// of 18 and top_ 5, row 7 spans 58 to 76. Rows above top_ get positions that run under or above
// the header.
RECT ListView::RowRect(int index) const {
    RECT client;
    GetClientRect(window_, &client);
    const int y = HeaderHeight() + (index - top_) * rowHeight_;
    return RECT{0, y, std::max(LONG(TotalWidth()), client.right), y + rowHeight_};
}

void ListView::InvalidateRows(int first, int last) {
    // The row at top_ + RowsPerPage() may be partly visible, so it counts as on screen here and in
    // the clamp below.
    if (last < top_ || first > top_ + RowsPerPage()) return;
    RECT rect = RowRect(std::max(first, top_));
    rect.bottom = RowRect(std::min(last, top_ + RowsPerPage())).bottom;
    InvalidateRect(window_, &rect, TRUE);
}

bool ListView::EnsureVisible(int index, bool partial) {
    if (!Valid(index)) return false;
    const int page = std::max(1, RowsPerPage());
    if (index < top_)
        ScrollTo(index);
    else if (index >= top_ + page && !(partial && index == top_ + page))
        ScrollTo(index - page + 1);
    return true;
}

void ListView::ScrollTo(int top) {
    // The upper limit keeps the last page full, so callers may pass any target, including negative
    // ones.
    top = std::clamp(top, 0, std::max(0, Count() - std::max(1, RowsPerPage())));
    if (top == top_) return;
    top_ = top;
    // The edit box was placed for the old top_ and does not follow the rows, so it is ended
    // instead of being left over another row.
    if (editing_ >= 0) editor_.End(false);
    UpdateScrollBar();
    InvalidateRect(window_, nullptr, TRUE);
}

void ListView::UpdateScrollBar() {
    const int page = std::max(1, RowsPerPage());
    const bool needed = Count() > page && !(Style() & LVS_NOSCROLL);
    // Deleted rows or a taller window can leave top_ beyond the last full page, so it is clamped
    // before it is used as the bar's position.
    top_ = std::clamp(top_, 0, std::max(0, Count() - page));
    ShowScrollBar(window_, SB_VERT, needed);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The range is in rows. With a page set, Windows limits the position to nMax - nPage + 1,
    // which for 30 rows and a page of 9 is 21, the same limit as the clamp on top_.
    info.nMax = std::max(0, Count() - 1);
    info.nPage = UINT(page);
    info.nPos = top_;
    SetScrollInfo(window_, SB_VERT, &info, TRUE);
}

void ListView::Changed() {
    UpdateScrollBar();
    InvalidateRect(window_, nullptr, TRUE);
}

bool ListView::ItemRect(int index, RECT* rect) const {
    if (!rect || !Valid(index)) return false;
    // The caller passes the wanted part in rect->left, so it must be read before the rectangle is
    // overwritten.
    const LONG code = rect->left;
    const RECT row = RowRect(index);
    const int icon = StateIconWidth();
    const int firstWidth = columns_.empty() ? int(row.right) : columns_[0].width;
    switch (code) {
        case LVIR_ICON:
            *rect = RECT{icon, row.top, icon + SmallIconWidth(), row.bottom};
            return true;
        case LVIR_LABEL:
            *rect = RECT{icon + SmallIconWidth(), row.top, std::max(icon + SmallIconWidth(), firstWidth),
                         row.bottom};
            return true;
        case LVIR_SELECTBOUNDS:
            *rect = RECT{icon, row.top, std::max(LONG(TotalWidth()), LONG(icon)), row.bottom};
            return true;
        default:
            *rect = RECT{0, row.top, std::max(LONG(TotalWidth()), row.right), row.bottom};
            return true;
    }
}

// Finds the row under info->pt and fills in the hit flags. Points outside the client area return
// -1 with direction flags, and the header counts as above the rows. The sub-item is reported as 0
// whichever column was hit.
int ListView::HitTest(LVHITTESTINFO* info) const {
    if (!info) return -1;
    info->iItem = -1;
    info->iSubItem = 0;
    info->flags = 0;
    RECT client;
    GetClientRect(window_, &client);
    const POINT p = info->pt;
    if (p.x < client.left) info->flags |= LVHT_TOLEFT;
    if (p.x >= client.right) info->flags |= LVHT_TORIGHT;
    if (p.y < client.top + HeaderHeight()) info->flags |= LVHT_ABOVE;
    if (p.y >= client.bottom) info->flags |= LVHT_BELOW;
    if (info->flags) return -1;
    // With a header of 22, rows of 18 and top_ 5, a y of 60 gives 38 / 18 = 2 and so row 7.
    const int index = top_ + (int(p.y) - HeaderHeight()) / std::max(1, rowHeight_);
    const int width = std::max(TotalWidth(), int(client.right));
    if (index >= Count() || p.x >= width) {
        info->flags = LVHT_NOWHERE;
        return -1;
    }
    const int stateIcon = StateIconWidth();
    if (p.x < stateIcon)
        info->flags = LVHT_ONITEMSTATEICON;
    else if (p.x < stateIcon + SmallIconWidth())
        info->flags = LVHT_ONITEMICON;
    else
        info->flags = LVHT_ONITEMLABEL;
    info->iItem = index;
    return index;
}

void ListView::PaintRow(HDC dc, int index, const RECT& row) {
    const UINT state = states_[size_t(index)];
    // Without the focus, selected rows are drawn like ordinary ones unless LVS_SHOWSELALWAYS is
    // set.
    const bool selected = (state & LVIS_SELECTED) && (hasFocus_ || (Style() & LVS_SHOWSELALWAYS));
    // For owner-drawn lists the parent paints the entire row, including background, icons and
    // focus mark, so nothing below runs.
    if (Style() & LVS_OWNERDRAWFIXED) {
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_LISTVIEW;
        draw.CtlID = UINT(GetDlgCtrlID(window_));
        draw.itemID = UINT(index);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.itemState =
            (selected ? ODS_SELECTED : 0) | ((state & LVIS_FOCUSED) && hasFocus_ ? ODS_FOCUS : 0);
        draw.hwndItem = window_;
        draw.hDC = dc;
        draw.rcItem = row;
        draw.itemData = OwnerData() ? 0 : ULONG_PTR(items_[size_t(index)].param);
        HWND parent = GetParent(window_);
        if (parent) SendMessageW(parent, WM_DRAWITEM, WPARAM(draw.CtlID), reinterpret_cast<LPARAM>(&draw));
        return;
    }
    FillRect(dc, &row, GetSysColorBrush(COLOR_WINDOW));
    const int middle = (row.top + row.bottom) / 2;
    int width = 0, height = 0;
    // State images count from 1 and 0 means none, while the image list counts from 0; hence the
    // subtraction when drawing.
    const UINT stateIndex = (state & LVIS_STATEIMAGEMASK) >> 12;
    if (stateImages_ && stateIndex && ImageList_GetIconSize(stateImages_, &width, &height)) {
        ImageList_Draw(stateImages_, int(stateIndex) - 1, dc, 0, middle - height / 2, ILD_NORMAL);
    } else if (Checkboxes()) {
        RECT box{2, middle - kCheckBoxSize / 2, 2 + kCheckBoxSize,
                 middle - kCheckBoxSize / 2 + kCheckBoxSize};
        DrawFrameControl(dc, &box, DFC_BUTTON,
                         DFCS_BUTTONCHECK | DFCS_FLAT | (stateIndex == 2 ? DFCS_CHECKED : 0));
    }
    int x = StateIconWidth();
    if (smallImages_ && !OwnerData() && ImageList_GetIconSize(smallImages_, &width, &height)) {
        ImageList_Draw(smallImages_, items_[size_t(index)].image, dc, x, middle - height / 2,
                       selected ? ILD_SELECTED : ILD_TRANSPARENT);
    }
    x += SmallIconWidth();
    if (selected) {
        // The highlight starts after the icons, so the check box and small image keep the window
        // background.
        RECT band{x, row.top, std::max(x, TotalWidth()), row.bottom};
        FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    int left = 0;
    // Runs once even without columns, so the label is drawn across the whole row.
    for (size_t c = 0; c < std::max(size_t(1), columns_.size()); ++c) {
        const int columnWidth = columns_.empty() ? int(row.right) : columns_[c].width;
        const int textLeft = (c == 0 ? x : left) + kLabelPadding;
        // Only the first cell starts after the icons, yet its right edge still follows the column.
        // With 33 pixels of icons and a width of 100, the text spans 35 to 98, and the next
        // column's text starts at 102.
        const RECT cell{textLeft, row.top, left + columnWidth - kLabelPadding, row.bottom};
        left += columnWidth;
        if (OwnerData() || c >= items_[size_t(index)].texts.size() || cell.right <= cell.left) continue;
        if (int(c) == editing_ && index == editing_) continue;
        DrawRowText(dc, items_[size_t(index)].texts[c], cell);
    }
    if ((state & LVIS_FOCUSED) && hasFocus_ && editing_ != index) {
        RECT focus{x, row.top, std::max(x + 1, TotalWidth()), row.bottom};
        DrawFocusRect(dc, &focus);
    }
}

void ListView::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    RECT client;
    GetClientRect(window_, &client);
    HGDIOBJ previous = SelectObject(dc, FontOrSystem(font_));
    const int header = HeaderHeight();
    if (header > 0) {
        RECT band{0, 0, client.right, header};
        FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        int left = 0;
        for (const Column& column : columns_) {
            RECT cell{left + 4, 0, left + column.width - 2, header};
            DrawRowText(dc, column.text, cell);
            left += column.width;
            RECT line{left - 1, 2, left, header - 2};
            FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
        }
        RECT bottom{0, header - 1, client.right, header};
        FillRect(dc, &bottom, GetSysColorBrush(COLOR_BTNSHADOW));
    }
    // Goes one row past the full page so that a cut-off bottom row is painted too.
    const int last = std::min(Count() - 1, top_ + RowsPerPage());
    for (int i = top_; i <= last; ++i) {
        const RECT row = RowRect(i);
        RECT unused;
        if (IntersectRect(&unused, &row, &paint.rcPaint)) PaintRow(dc, i, row);
    }
    // The device context must get its old font back before EndPaint releases it.
    SelectObject(dc, previous);
    EndPaint(window_, &paint);
}

// ---- input

void ListView::MoveFocus(int index) {
    if (!Valid(index)) return;
    SelectOnly(index);
    // A later Shift tap selects the range from here to the tapped row.
    anchor_ = index;
    EnsureVisible(index, false);
}

void ListView::OnPenDown(POINT point, WPARAM keys, bool doubleTap) {
    // A tap outside the open edit box only closes it; it neither selects a row nor sends a click.
    if (editing_ >= 0) {
        editor_.End(false);
        return;
    }
    SetFocus(window_);
    LVHITTESTINFO hit{point, 0, -1, 0};
    const int index = HitTest(&hit);
    const bool single = (Style() & LVS_SINGLESEL) != 0;
    if (index < 0) {
        // A tap on empty space clears the selection, but not while Ctrl or Shift is held to extend
        // it.
        if (!(keys & (MK_CONTROL | MK_SHIFT))) SetState(-1, 0, LVIS_SELECTED);
    } else if ((hit.flags & LVHT_ONITEMSTATEICON) && Checkboxes()) {
        ToggleCheck(index);
    } else if (!single && (keys & MK_SHIFT) && Valid(anchor_)) {
        // With the anchor at 5, a Shift tap on 2 selects rows 2 to 5 and deselects the rest. The
        // anchor stays put, so another Shift tap measures from the same row.
        const int from = std::min(anchor_, index), to = std::max(anchor_, index);
        for (int i = 0; i < Count(); ++i) {
            const bool inside = i >= from && i <= to;
            if (bool(states_[size_t(i)] & LVIS_SELECTED) != inside)
                SetState(i, inside ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
        SetState(index, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (!single && (keys & MK_CONTROL)) {
        // The XOR flips the selection while the OR adds the focus. The other old bits in the value
        // are ignored, because the mask covers just these two.
        SetState(index, (states_[size_t(index)] ^ LVIS_SELECTED) | LVIS_FOCUSED,
                 LVIS_SELECTED | LVIS_FOCUSED);
        anchor_ = index;
    } else {
        MoveFocus(index);
    }
    // The gesture test comes after selection, so a context menu applies to the row under the pen.
    // A recognized hold replaces the click notification, and a double tap skips the test.
    if (!doubleTap && HeldForContextMenu(point, index)) return;
    NMITEMACTIVATE activate{};
    activate.iItem = index;
    activate.ptAction = point;
    SendNotify(window_, &activate.hdr, doubleTap ? NM_DBLCLK : NM_CLICK);
}

// Holding the pen still is the handheld's right click: unless the owner refuses the gesture,
// it hears GN_CONTEXTMENU (after the item under the pen was selected) instead of a click.
bool ListView::HeldForContextMenu(POINT point, int index) {
    NMRGINFO ask{};
    ask.ptAction = point;
    // A press on empty space arrives as index -1 and is passed on as 0xFFFFFFFF.
    ask.dwItemSpec = DWORD(index);
    if (SendNotify(window_, &ask.hdr, NM_RECOGNIZEGESTURE)) return false;
    // SHRG_RETURNCMD makes the shell return the result instead of notifying the parent itself, so
    // the notification below can carry the row index.
    SHRGINFO gesture{sizeof(SHRGINFO), window_, point, SHRG_RETURNCMD};
    if (SHRecognizeGesture(&gesture) != GN_CONTEXTMENU || !IsWindow(window_)) return false;
    NMRGINFO held{};
    held.ptAction = point;
    // The permission request carries client coordinates, but the context menu notification carries
    // screen coordinates.
    ClientToScreen(window_, &held.ptAction);
    held.dwItemSpec = DWORD(index);
    SendNotify(window_, &held.hdr, GN_CONTEXTMENU);
    return true;
}

void ListView::OnKeyDown(int key) {
    NMLVKEYDOWN down{};
    down.wVKey = WORD(key);
    // Sent for every key, even when the list is empty. The count is read afterwards, since the
    // handler may add or delete rows.
    SendNotify(window_, &down.hdr, LVN_KEYDOWN);
    if (Count() == 0) return;
    // Paging moves one row less than a full page, so one row stays in view for orientation: 8 rows
    // when 9 fit.
    const int page = std::max(1, RowsPerPage() - 1);
    // Without a focused row this is -1, so both Up and Down go to row 0.
    const int at = Valid(focused_) ? focused_ : -1;
    switch (key) {
        case VK_UP:
            MoveFocus(std::max(0, at - 1));
            break;
        case VK_DOWN:
            MoveFocus(std::min(Count() - 1, at + 1));
            break;
        case VK_PRIOR:
            MoveFocus(std::max(0, at - page));
            break;
        case VK_NEXT:
            MoveFocus(std::min(Count() - 1, at + page));
            break;
        case VK_HOME:
            MoveFocus(0);
            break;
        case VK_END:
            MoveFocus(Count() - 1);
            break;
        case VK_SPACE:
            if (Checkboxes() && at >= 0) ToggleCheck(at);
            break;
        case VK_RETURN: {
            NMHDR header{};
            SendNotify(window_, &header, NM_RETURN);
            break;
        }
        default:
            break;
    }
}

// Opens an edit box over a row's label and returns its window, or null if the row is invalid, the
// list is owner-data or the parent refuses. An edit already open is ended first, and the row is
// scrolled into view before its rectangle is taken.
HWND ListView::EditLabel(int index) {
    if (editing_ >= 0) editor_.End(false);
    if (!Valid(index) || OwnerData()) return nullptr;
    EnsureVisible(index, false);
    std::u16string text =
        items_[size_t(index)].texts.empty() ? std::u16string() : items_[size_t(index)].texts[0];
    NMLVDISPINFOW info{};
    info.item.mask = LVIF_TEXT | LVIF_STATE | LVIF_PARAM;
    info.item.iItem = index;
    info.item.pszText = text.data();
    info.item.cchTextMax = int(text.size()) + 1;
    info.item.state = states_[size_t(index)];
    info.item.lParam = items_[size_t(index)].param;
    // A nonzero answer vetoes the edit. The handler may also have removed the row, so the index is
    // checked again.
    if (SendNotify(window_, &info.hdr, LVN_BEGINLABELEDIT) || !Valid(index)) return nullptr;
    RECT rect{LVIR_LABEL, 0, 0, 0};
    ItemRect(index, &rect);
    RECT client;
    GetClientRect(window_, &client);
    rect.right = std::min(rect.right, client.right);
    // The callback reads editing_ when the edit ends, not now. Insert and Delete keep it current,
    // so the text still reaches the right row after rows above it come or go.
    editing_ = index;
    HWND edit = editor_.Begin(window_, rect, text, FontOrSystem(font_),
                              [this](const std::u16string* edited) { EndEdit(editing_, edited); });
    if (!edit) editing_ = -1;
    InvalidateRows(index, index);
    return edit;
}

void ListView::EndEdit(int index, const std::u16string* text) {
    // Reset before the parent is notified, so that calls its handler makes back into the list find
    // no edit in progress. The row is still known from the index argument.
    editing_ = -1;
    if (!Valid(index)) return;
    std::u16string edited = text ? *text : std::u16string();
    NMLVDISPINFOW info{};
    info.item.mask = LVIF_TEXT | LVIF_PARAM;
    info.item.iItem = index;
    // A null text means the edit was cancelled, and the parent sees that as a null pszText.
    info.item.pszText = text ? edited.data() : nullptr;
    info.item.cchTextMax = int(edited.size()) + 1;
    info.item.lParam = OwnerData() ? 0 : items_[size_t(index)].param;
    const LRESULT accepted = SendNotify(window_, &info.hdr, LVN_ENDLABELEDIT);
    // The new label is stored only if the parent answers nonzero and the row still exists after
    // its handler returns.
    if (text && accepted && Valid(index)) SetText(index, 0, edited.c_str());
    InvalidateRows(index, index);
}

LRESULT ListView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            Measure();
            return 0;
        case LVM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(wParam == LVSIL_SMALL   ? smallImages_
                                             : wParam == LVSIL_STATE ? stateImages_
                                                                     : normalImages_);
        case LVM_SETIMAGELIST: {
            HIMAGELIST& slot = wParam == LVSIL_SMALL   ? smallImages_
                               : wParam == LVSIL_STATE ? stateImages_
                                                       : normalImages_;
            // The replaced list is returned and not destroyed, so it belongs to the caller from
            // here on.
            HIMAGELIST previous = slot;
            slot = reinterpret_cast<HIMAGELIST>(lParam);
            Measure();
            Changed();
            return reinterpret_cast<LRESULT>(previous);
        }
        case LVM_GETITEMCOUNT:
            return Count();
        case LVM_DELETEITEM:
            return Delete(int(wParam));
        case LVM_DELETEALLITEMS:
            DeleteAll();
            return TRUE;
        case LVM_GETNEXTITEM:
            return NextItem(int(wParam), lParam);
        case LVM_GETITEMRECT:
            return ItemRect(int(wParam), reinterpret_cast<RECT*>(lParam));
        case LVM_HITTEST:
            return HitTest(reinterpret_cast<LVHITTESTINFO*>(lParam));
        case LVM_ENSUREVISIBLE:
            return EnsureVisible(int(wParam), lParam != 0);
        case LVM_SCROLL: {
            const int rows = int(lParam) / std::max(1, rowHeight_);
            // The distance is in pixels but scrolling works in rows. With rows of 18, 45 moves two
            // rows, and a distance too small for one row, such as -5, still moves one row in its
            // direction.
            if (rows == 0 && lParam != 0)
                ScrollTo(top_ + (lParam > 0 ? 1 : -1));
            else
                ScrollTo(top_ + rows);
            return TRUE;
        }
        case LVM_REDRAWITEMS:
            InvalidateRows(int(wParam), int(lParam));
            return TRUE;
        case LVM_GETEDITCONTROL:
            return reinterpret_cast<LRESULT>(editor_.Edit());
        case LVM_DELETECOLUMN:
            if (wParam >= columns_.size()) return FALSE;
            columns_.erase(columns_.begin() + ptrdiff_t(wParam));
            Changed();
            return TRUE;
        case LVM_GETCOLUMNWIDTH:
            return wParam < columns_.size() ? columns_[wParam].width : 0;
        case LVM_SETCOLUMNWIDTH:
            return SetColumnWidth(int(wParam), int(lParam));
        case LVM_GETTOPINDEX:
            return top_;
        case LVM_GETCOUNTPERPAGE:
            return RowsPerPage();
        case LVM_SETITEMSTATE: {
            const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
            return item && SetState(int(wParam), item->state, item->stateMask);
        }
        case LVM_GETITEMSTATE:
            return Valid(int(wParam)) ? LRESULT(states_[wParam] & UINT(lParam)) : 0;
        case LVM_SETITEMCOUNT:
            SetCount(int(wParam));
            return TRUE;
        case LVM_SORTITEMS:
            return Sort(LPARAM(wParam), reinterpret_cast<PFNLVCOMPARE>(lParam));
        case LVM_GETSELECTEDCOUNT:
            return std::count_if(states_.begin(), states_.end(),
                                 [](UINT s) { return (s & LVIS_SELECTED) != 0; });
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            const DWORD previous = extendedStyle_;
            // A mask of 0 means that all extended style bits are replaced.
            const DWORD mask = wParam ? DWORD(wParam) : 0xFFFFFFFF;
            extendedStyle_ = (extendedStyle_ & ~mask) | (DWORD(lParam) & mask);
            // Turning check boxes on gives every item the unchecked image.
            if (!(previous & LVS_EX_CHECKBOXES) && Checkboxes()) {
                for (UINT& state : states_) {
                    // Rows that already carry a state image keep it, so checks set earlier survive
                    // turning the style on.
                    if (!(state & LVIS_STATEIMAGEMASK)) state |= kUnchecked;
                }
            }
            // Check boxes can raise the minimum row height, so the rows are measured again before
            // the scroll bar is recomputed.
            Measure();
            Changed();
            return LRESULT(previous);
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return LRESULT(extendedStyle_);
        case LVM_GETITEMW:
            return GetItem(reinterpret_cast<LVITEMW*>(lParam));
        case LVM_SETITEMW:
            return SetItem(reinterpret_cast<const LVITEMW*>(lParam));
        case LVM_INSERTITEMW:
            return Insert(reinterpret_cast<const LVITEMW*>(lParam));
        case LVM_GETCOLUMNW: {
            auto* column = reinterpret_cast<LVCOLUMNW*>(lParam);
            if (!column || wParam >= columns_.size()) return FALSE;
            const Column& entry = columns_[wParam];
            if (column->mask & LVCF_WIDTH) column->cx = entry.width;
            if (column->mask & LVCF_FMT) column->fmt = entry.format;
            if ((column->mask & LVCF_TEXT) && column->pszText && column->cchTextMax > 0) {
                const size_t n = std::min(entry.text.size(), size_t(column->cchTextMax - 1));
                std::copy_n(entry.text.data(), n, column->pszText);
                column->pszText[n] = 0;
            }
            return TRUE;
        }
        case LVM_SETCOLUMNW: {
            const auto* column = reinterpret_cast<const LVCOLUMNW*>(lParam);
            if (!column || wParam >= columns_.size()) return FALSE;
            Column& entry = columns_[wParam];
            if (column->mask & LVCF_WIDTH) entry.width = std::max(0, column->cx);
            if (column->mask & LVCF_FMT) entry.format = column->fmt;
            if (column->mask & LVCF_TEXT) entry.text = column->pszText ? column->pszText : u"";
            Changed();
            return TRUE;
        }
        case LVM_INSERTCOLUMNW:
            return InsertColumn(int(wParam), reinterpret_cast<const LVCOLUMNW*>(lParam));
        case LVM_GETITEMTEXTW: {
            auto* item = reinterpret_cast<LVITEMW*>(lParam);
            return GetText(int(wParam), item);
        }
        case LVM_SETITEMTEXTW: {
            const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
            return item && SetText(int(wParam), item->iSubItem, item->pszText);
        }
        case LVM_EDITLABELW:
            return reinterpret_cast<LRESULT>(EditLabel(int(wParam)));
        case WM_SETFONT:
            font_ = reinterpret_cast<HFONT>(wParam);
            Measure();
            Changed();
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_SIZE:
            // A new height changes how many rows fit, and with that the scroll range and possibly
            // top_.
            UpdateScrollBar();
            InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window_, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_WINDOW));
            return 1;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // PaintRow reads this flag to decide on the highlight and the focus rectangle.
            hasFocus_ = message == WM_SETFOCUS;
            NotifyFocus(window_, hasFocus_);
            return 0;
        case WM_GETDLGCODE:
            // Tells the dialog manager to leave arrow keys and characters to the list instead of
            // using them to move between controls.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            OnPenDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam, message == WM_LBUTTONDBLCLK);
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(int(wParam));
            return 0;
        case WM_VSCROLL:
            ScrollTo(ScrollBarTarget(wParam, top_, std::max(1, RowsPerPage())));
            return 0;
        case WM_DESTROY:
            // Ends the edit while the window is being destroyed, again with editing_ cleared first
            // so that the parent is not notified.
            editing_ = -1;
            editor_.End(true);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace platform::controls
