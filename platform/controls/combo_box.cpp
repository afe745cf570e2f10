/*
 * Keeps a combo box's items, selection and dropped state in one ComboBox object, which OnMessage
 * drives from window messages. With an edit field the text lives in a child window; without one,
 * Paint draws the selected item's text itself. DropDown gives the mouse capture to a popup list,
 * which calls back SetHot while the pen moves and CloseUp when it is done. CloseUp turns the
 * marked item into the selection through Select, the path that keys and selection messages take as
 * well. The flags sizing_ and settingField_ mark the control's own resizes and text changes, so
 * that they are not taken for those of others.
 */
#include "platform/controls/combo_box.h"

#include <algorithm>

namespace platform::controls {
namespace {

// Letter case is ignored by the searches and the sorting, as on the platform (ASCII and
// Latin-1 letters).
WCHAR Fold(WCHAR c) {
    // Upper and lower case lie 0x20 apart in both ranges, so 0x41 becomes 0x61 and 0xC9 becomes
    // 0xE9. 0xD7 is the multiplication sign, which has no lower case.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return WCHAR(c + 0x20);
    return c;
}

// Orders by the first folded character that differs; when one text is the start of the other, the
// shorter comes first. "ab" against "ABC" gives -1, and "AB" against "ab" gives 0.
int CompareFolded(std::u16string_view a, std::u16string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const WCHAR x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A null pointer or an integer resource value in place of a pointer counts as empty text, so
// neither is ever read as a string.
std::u16string_view TextOf(const WCHAR* text) {
    return text && !IS_INTRESOURCE(text) ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace

LRESULT ComboBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ControlWindowProc<ComboBox>(window, message, wParam, lParam);
}

void ComboBox::OnCreate(const CREATESTRUCTW* create) {
    // The creation height covers the box together with its list. It is kept here before
    // ApplyClosedHeight shrinks the window to one line.
    droppedHeight_ = create ? create->cy : 0;
    Measure();
    if (HasEdit()) {
        const DWORD style = Style();
        DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_COMBOBOX;
        if (style & CBS_AUTOHSCROLL) editStyle |= ES_AUTOHSCROLL;
        if (style & CBS_UPPERCASE) editStyle |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE) editStyle |= ES_LOWERCASE;
        // The field starts with no size; LayoutField gives it one when WM_SIZE arrives. The fixed
        // id and this window as parent bring its notifications back as WM_COMMAND.
        edit_ = CreateWindowExW(0, WC_EDIT, u"", editStyle, 0, 0, 0, 0, window_,
                                reinterpret_cast<HMENU>(uintptr_t(kComboEditId)), nullptr, nullptr);
    }
    // Needs the item height from Measure, since the closed height is derived from it.
    ApplyClosedHeight();
}

void ComboBox::Measure() {
    MeasuringDC measuring(font_);
    // Two pixels beyond the text height separate the rows. DropDown, the page step and the list
    // window all count in this unit.
    itemHeight_ = TextHeight(measuring.dc()) + 2;
}

// An item height of 16 with a border 1 pixel thick gives 16 + 4 + 2 = 22; without WS_BORDER it is
// 20.
int ComboBox::ClosedHeight() const {
    const int border = (Style() & WS_BORDER) ? 2 * GetSystemMetrics(SM_CYBORDER) : 0;
    return itemHeight_ + 4 + border;
}

void ComboBox::ApplyClosedHeight() {
    RECT box;
    GetWindowRect(window_, &box);
    // SetWindowPos sends WM_WINDOWPOSCHANGING before it returns. The flag keeps that handler from
    // storing the closed height as the dropped height, which would leave no room for the list.
    sizing_ = true;
    SetWindowPos(window_, nullptr, 0, 0, box.right - box.left, ClosedHeight(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    sizing_ = false;
}

RECT ComboBox::ButtonRect() const {
    RECT client;
    GetClientRect(window_, &client);
    // The button is as wide as a vertical scroll bar and sits at the right edge. In a narrower box
    // it starts at the client's left edge instead of left of it.
    return RECT{std::max(client.left, client.right - GetSystemMetrics(SM_CXVSCROLL)), client.top,
                client.right, client.bottom};
}

// Gives the edit field the client area left of the button. WM_SIZE calls this, so the field
// follows each change of size.
void ComboBox::LayoutField() {
    if (!edit_) return;
    RECT client;
    GetClientRect(window_, &client);
    MoveWindow(edit_, 0, 0, ButtonRect().left, client.bottom, TRUE);
}

LRESULT ComboBox::AddString(const WCHAR* text) {
    if (items_.size() >= kMaxComboItems) return CB_ERRSPACE;
    const std::u16string_view value = TextOf(text);
    size_t at = items_.size();
    if (Style() & CBS_SORT) {
        // A new item goes after those that compare equal, so equal texts keep the order in which
        // they were added. With "Apple", "pear" and "Plum" present, "PEAR" gets index 2. The
        // binary search relies on items_ already being in folded order.
        at = size_t(std::upper_bound(items_.begin(), items_.end(), value,
                                     [](std::u16string_view v, const Item& item) {
                                         return CompareFolded(v, item.text) < 0;
                                     }) -
                    items_.begin());
    }
    return InsertString(at, text);
}

LRESULT ComboBox::InsertString(WPARAM index, const WCHAR* text) {
    if (items_.size() >= kMaxComboItems) return CB_ERRSPACE;
    // An index of -1 appends, as does one equal to the count; anything larger is refused below.
    const size_t at = int(index) == -1 ? items_.size() : size_t(index);
    if (at > items_.size()) return CB_ERR;
    items_.insert(items_.begin() + long(at), Item{std::u16string(TextOf(text)), 0});
    // Keeps both indices on the same items: with item 2 selected, inserting at 1 or 2 makes the
    // selection 3. The value -1 is below every position and stays.
    if (selected_ >= int(at)) ++selected_;
    if (hot_ >= int(at)) ++hot_;
    if (list_) InvalidateRect(list_, nullptr, TRUE);
    return LRESULT(at);
}

LRESULT ComboBox::DeleteString(WPARAM index) {
    if (size_t(index) >= items_.size()) return CB_ERR;
    const int at = int(index);
    items_.erase(items_.begin() + at);
    // Deleting the selected item leaves no selection. Once selected_ is -1 the next test cannot
    // hold, so the index is not shifted as well. hot_ follows the same rule.
    if (selected_ == at) selected_ = -1;
    if (selected_ > at) --selected_;
    if (hot_ == at) hot_ = -1;
    if (hot_ > at) --hot_;
    if (list_) InvalidateRect(list_, nullptr, TRUE);
    InvalidateRect(window_, nullptr, TRUE);
    return LRESULT(items_.size());
}

// Returns the index of the first match or CB_ERR, looking at each item at most once. A prefix
// search compares only as many characters as were asked for, so an empty text matches the first
// item tried.
LRESULT ComboBox::Find(WPARAM start, const WCHAR* text, bool exact) const {
    if (!text || IS_INTRESOURCE(text) || items_.empty()) return CB_ERR;
    const std::u16string_view wanted(text);
    const size_t n = items_.size();
    // The search starts after `start` and wraps around; -1 searches from the first item.
    const size_t begin = (int(start) < 0 || size_t(start) >= n) ? 0 : size_t(start) + 1;
    for (size_t i = 0; i < n; ++i) {
        // With 5 items and a start of 3, begin is 4 and the order is 4, 0, 1, 2, 3. The start item
        // comes last, so it is found again when nothing else matches.
        const size_t at = (begin + i) % n;
        const std::u16string_view candidate = items_[at].text;
        const bool match = exact ? CompareFolded(candidate, wanted) == 0
                                 : candidate.size() >= wanted.size() &&
                                       CompareFolded(candidate.substr(0, wanted.size()), wanted) == 0;
        if (match) return LRESULT(at);
    }
    return CB_ERR;
}

// Without an edit field there is no text to store: Paint takes it from selected_, so callers
// update selected_ first and a repaint is enough.
void ComboBox::SetFieldText(const std::u16string& text) {
    if (!edit_) {
        InvalidateRect(window_, nullptr, TRUE);
        return;
    }
    // The edit field reports EN_UPDATE and EN_CHANGE while SetWindowTextW runs. The flag stops
    // OnEditNotification from passing them on as if the user had typed.
    settingField_ = true;
    SetWindowTextW(edit_, text.c_str());
    SendMessageW(edit_, EM_SETSEL, 0, -1);
    settingField_ = false;
}

std::u16string ComboBox::FieldText() const {
    if (!edit_) return selected_ >= 0 ? items_[size_t(selected_)].text : std::u16string();
    // One extra character leaves room for the terminator that GetWindowTextW writes; the resize
    // then cuts the string to the length actually copied.
    std::u16string text(size_t(GetWindowTextLengthW(edit_)) + 1, u'\0');
    text.resize(size_t(GetWindowTextW(edit_, text.data(), int(text.size()))));
    return text;
}

void ComboBox::Select(int index, bool notify) {
    const int before = selected_;
    // An index out of range means no selection rather than an error, so selected_ is either -1 or
    // valid for items_.
    selected_ = index >= 0 && size_t(index) < items_.size() ? index : -1;
    hot_ = selected_;
    SetFieldText(selected_ >= 0 ? items_[size_t(selected_)].text : std::u16string());
    if (list_) InvalidateRect(list_, nullptr, TRUE);
    // Sent last, so a parent that asks for the selection or the text from its handler sees the new
    // state.
    if (notify && selected_ != before) NotifyParent(window_, CBN_SELCHANGE);
}

// Moves only the mark in the list; the selection stays until CloseUp takes it over. The index is
// clamped to the items, or becomes -1 when there are none.
void ComboBox::SetHot(int index) {
    const int to = items_.empty() ? -1 : std::clamp(index, 0, int(items_.size()) - 1);
    if (to == hot_) return;
    hot_ = to;
    if (list_) InvalidateRect(list_, nullptr, TRUE);
}

void ComboBox::DropDown() {
    if (dropped_) return;
    // The owner may still fill the list when it hears that it drops.
    NotifyParent(window_, CBN_DROPDOWN);
    // The focus moves before the list drops, because losing it later closes the list. With an edit
    // field, that child holds the focus instead of this window.
    HWND focusTarget = edit_ ? edit_ : window_;
    if (GetFocus() != focusTarget) SetFocus(focusTarget);
    if (!list_ || !IsWindow(list_)) {
        // The list is created on the first drop and only hidden afterwards. Passing this lets the
        // list window find its combo box in WM_NCCREATE.
        list_ = CreateWindowExW(WS_EX_TOPMOST, kComboListClass, u"", WS_POPUP | WS_BORDER, 0, 0, 0, 0,
                                window_, nullptr, nullptr, this);
        if (!list_) return;
    }
    RECT box;
    GetWindowRect(window_, &box);
    const int border = 2 * GetSystemMetrics(SM_CYBORDER);
    // The list gets the asked height less the box, cut down to what the items need but never below
    // one row. With 200 asked, a box of 22, rows of 16 and a border of 2, five items need 82 and
    // get 82; twenty need 322 and get 178.
    const int asked = droppedHeight_ - int(box.bottom - box.top);
    const int needed = int(std::max<size_t>(items_.size(), 1)) * itemHeight_ + border;
    const int height = std::max(itemHeight_ + border, std::min(asked, needed));
    const int width = std::max(int(box.right - box.left), droppedWidth_);
    int y = int(box.bottom);
    // A list that would leave the screen opens upwards when there is room.
    if (y + height > GetSystemMetrics(SM_CYSCREEN) && box.top - height >= 0) y = int(box.top) - height;
    // The mark starts at the selection, so closing with Ok before the mark moves changes nothing.
    hot_ = selected_;
    dropped_ = true;
    SetWindowPos(list_, HWND_TOPMOST, box.left, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // The list takes the pen while it is dropped: a tap elsewhere closes it.
    SetCapture(list_);
    InvalidateRect(window_, nullptr, TRUE);
}

// Ends the drop: Ok takes over the marked item, Cancel reports that it was dropped, and Quiet
// sends only CBN_CLOSEUP. Calling it while the list is closed does nothing, which lets focus and
// key handlers call it without a test.
void ComboBox::CloseUp(CloseResult result) {
    if (!dropped_) return;
    // Cleared before the capture is released: the list answers WM_CAPTURECHANGED with
    // CloseUp(Cancel), which then returns at once instead of sending a second set of
    // notifications.
    dropped_ = false;
    if (GetCapture() == list_) ReleaseCapture();
    ShowWindow(list_, SW_HIDE);
    InvalidateRect(window_, nullptr, TRUE);
    if (result == CloseResult::Ok) {
        // CBN_SELCHANGE goes out from here first, then CBN_SELENDOK, then CBN_CLOSEUP. A mark
        // still on the selection sends no CBN_SELCHANGE.
        if (hot_ >= 0 && hot_ != selected_) Select(hot_, true);
        NotifyParent(window_, CBN_SELENDOK);
    } else if (result == CloseResult::Cancel) {
        NotifyParent(window_, CBN_SELENDCANCEL);
    }
    NotifyParent(window_, CBN_CLOSEUP);
}

void ComboBox::OnKeyDown(int key) {
    const int count = int(items_.size());
    // A dropped height of 200, a closed height of 22 and rows of 16 make a page of 178 / 16 = 11
    // items. The two lower bounds prevent a division by zero and a page that does not move.
    const int page = std::max(1, (droppedHeight_ - ClosedHeight()) / std::max(1, itemHeight_));
    const int from = selected_;
    switch (key) {
        case VK_F4:
            if (dropped_) {
                CloseUp(CloseResult::Ok);
            } else {
                DropDown();
            }
            return;
        case VK_RETURN:
            CloseUp(CloseResult::Ok);
            return;
        case VK_ESCAPE:
            CloseUp(CloseResult::Cancel);
            return;
        default:
            break;
    }
    // GetKeyState is negative while the key is held. This comes before the test for an empty list,
    // which can therefore still be dropped.
    if (key == VK_DOWN && GetKeyState(VK_MENU) < 0) {
        // Alt+Down drops the list.
        if (!dropped_) DropDown();
        return;
    }
    if (count == 0) return;
    int to = from;
    switch (key) {
        case VK_UP:
            to = from < 0 ? 0 : from - 1;
            break;
        case VK_DOWN:
            to = from < 0 ? 0 : from + 1;
            break;
        case VK_PRIOR:
            to = from < 0 ? 0 : from - page;
            break;
        case VK_NEXT:
            to = from < 0 ? 0 : from + page;
            break;
        case VK_HOME:
            to = edit_ ? from : 0;
            break;
        case VK_END:
            to = edit_ ? from : count - 1;
            break;
        default:
            return;
    }
    // With 10 items, Page Down by 11 from item 4 asks for 15 and stops at 9. At either end the
    // target equals the current item, so no selection change is sent.
    to = std::clamp(to, 0, count - 1);
    if (to != from) Select(to, true);
}

// Translates the edit field's notifications into those of a combo box, so the parent deals with
// this window only.
void ComboBox::OnEditNotification(WORD code) {
    switch (code) {
        case EN_CHANGE:
            if (!settingField_) NotifyParent(window_, CBN_EDITCHANGE);
            break;
        case EN_UPDATE:
            if (!settingField_) NotifyParent(window_, CBN_EDITUPDATE);
            break;
        case EN_SETFOCUS:
            focused_ = true;
            NotifyParent(window_, CBN_SETFOCUS);
            break;
        case EN_KILLFOCUS:
            focused_ = false;
            // The list closes before the parent hears of the lost focus, so CBN_CLOSEUP comes
            // ahead of CBN_KILLFOCUS.
            CloseUp(CloseResult::Cancel);
            NotifyParent(window_, CBN_KILLFOCUS);
            break;
        default:
            break;
    }
}

LRESULT ComboBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            OnCreate(reinterpret_cast<const CREATESTRUCTW*>(lParam));
            return 0;
        case WM_DESTROY:
            // The list window may already be gone, hence IsWindow. Clearing the handle keeps later
            // calls from using it.
            if (list_ && IsWindow(list_)) DestroyWindow(list_);
            list_ = nullptr;
            return 0;
        case WM_WINDOWPOSCHANGING: {
            // The height asked for is that of the box with its dropped list; the box itself
            // keeps one line.
            auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
            if (pos && !(pos->flags & SWP_NOSIZE)) {
                // A resize from outside sets a new dropped height; one from ApplyClosedHeight does
                // not. The window gets the closed height in both cases.
                if (!sizing_) droppedHeight_ = pos->cy;
                pos->cy = ClosedHeight();
            }
            return 0;
        }
        case WM_SIZE:
            LayoutField();
            return 0;
        case WM_SETFONT:
            font_ = reinterpret_cast<HFONT>(wParam);
            if (edit_) SendMessageW(edit_, WM_SETFONT, wParam, lParam);
            // A new font changes the row height, and the closed height depends on it, so the order
            // matters.
            Measure();
            ApplyClosedHeight();
            if (LOWORD(lParam)) InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_SETTEXT:
            if (edit_) {
                SetFieldText(std::u16string(TextOf(reinterpret_cast<const WCHAR*>(lParam))));
                return TRUE;
            } else {
                // A drop-down list can show only one of its items, so setting the text selects the
                // first item that matches in full, without notifying. If there is none, the
                // selection stays as it was.
                const LRESULT at = Find(WPARAM(-1), reinterpret_cast<const WCHAR*>(lParam), true);
                if (at == CB_ERR) return CB_ERR;
                Select(int(at), false);
                return TRUE;
            }
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<WCHAR*>(lParam);
            if (!out || wParam == 0) return 0;
            const std::u16string text = FieldText();
            // The caller's size includes the terminator: a buffer of 4 receives 3 characters of a
            // longer text and a zero. The result leaves the zero out.
            const size_t n = std::min(text.size(), size_t(wParam) - 1);
            std::copy_n(text.data(), n, out);
            out[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(FieldText().size());
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
            const auto* msg = reinterpret_cast<const MSG*>(lParam);
            // While the list is dropped, Enter and Escape must reach the combo box to close it;
            // otherwise a dialog would take them for its default and cancel buttons.
            if (dropped_ && msg && msg->message == WM_KEYDOWN &&
                (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
                code |= DLGC_WANTMESSAGE;
            return code;
        }
        case WM_SETFOCUS:
            if (edit_) {
                // The field holds the focus for the whole control. Its EN_SETFOCUS then sets
                // focused_ and tells the parent, so neither is done here.
                SetFocus(edit_);
            } else {
                focused_ = true;
                InvalidateRect(window_, nullptr, TRUE);
                NotifyParent(window_, CBN_SETFOCUS);
            }
            return 0;
        case WM_KILLFOCUS:
            // With an edit field this message also comes when the focus passes on to the field,
            // which is no loss for the control; EN_KILLFOCUS covers the real one.
            if (!edit_) {
                focused_ = false;
                CloseUp(CloseResult::Cancel);
                InvalidateRect(window_, nullptr, TRUE);
                NotifyParent(window_, CBN_KILLFOCUS);
            }
            return 0;
        case WM_COMMAND:
            if (edit_ && reinterpret_cast<HWND>(lParam) == edit_) OnEditNotification(HIWORD(wParam));
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(int(wParam));
            return 0;
        case WM_CHAR:
            if (!edit_ && wParam >= 0x20) {
                // A drop-down list selects the next item that starts with the typed character.
                const WCHAR prefix[2] = {WCHAR(wParam), 0};
                // The search starts after the selection, so typing the same letter again steps
                // through the items that begin with it and wraps around.
                const LRESULT at = Find(WPARAM(selected_), prefix, false);
                if (at != CB_ERR) Select(int(at), true);
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const RECT button = ButtonRect();
            // Without an edit field the whole box acts as the button.
            if (!edit_ || PtInRect(&button, at)) {
                if (dropped_) {
                    CloseUp(CloseResult::Ok);
                } else {
                    DropDown();
                }
            } else if (edit_) {
                SetFocus(edit_);
            }
            return 0;
        }
        case WM_ENABLE:
            // The field is a window with an enabled state of its own, so it has to follow.
            if (edit_) EnableWindow(edit_, BOOL(wParam));
            InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case CB_ADDSTRING:
            return AddString(reinterpret_cast<const WCHAR*>(lParam));
        case CB_INSERTSTRING:
            return InsertString(wParam, reinterpret_cast<const WCHAR*>(lParam));
        case CB_DELETESTRING:
            return DeleteString(wParam);
        case CB_RESETCONTENT:
            items_.clear();
            // The indices are reset before SetFieldText, since both point into the emptied list.
            selected_ = hot_ = -1;
            SetFieldText(u"");
            if (list_) InvalidateRect(list_, nullptr, TRUE);
            return CB_OKAY;
        case CB_GETCOUNT:
            return LRESULT(items_.size());
        case CB_GETCURSEL:
            return selected_;
        case CB_SETCURSEL:
            // A wParam of -1 is a huge size_t and so clears the selection; the result is then
            // CB_ERR, although the message did its work.
            Select(size_t(wParam) < items_.size() ? int(wParam) : -1, false);
            return selected_ >= 0 ? LRESULT(selected_) : CB_ERR;
        case CB_GETLBTEXT: {
            if (size_t(wParam) >= items_.size()) return CB_ERR;
            const std::u16string& text = items_[size_t(wParam)].text;
            // The buffer must hold the whole text and a terminator, as the message carries no
            // size. CB_GETLBTEXTLEN gives the length without the terminator.
            if (auto* out = reinterpret_cast<WCHAR*>(lParam)) {
                std::copy(text.begin(), text.end(), out);
                out[text.size()] = 0;
            }
            return LRESULT(text.size());
        }
        case CB_GETLBTEXTLEN:
            return size_t(wParam) < items_.size() ? LRESULT(items_[size_t(wParam)].text.size()) : CB_ERR;
        case CB_FINDSTRING:
            return Find(wParam, reinterpret_cast<const WCHAR*>(lParam), false);
        case CB_FINDSTRINGEXACT:
            return Find(wParam, reinterpret_cast<const WCHAR*>(lParam), true);
        case CB_SELECTSTRING: {
            const LRESULT at = Find(wParam, reinterpret_cast<const WCHAR*>(lParam), false);
            if (at != CB_ERR) Select(int(at), false);
            return at;
        }
        case CB_GETITEMDATA:
            return size_t(wParam) < items_.size() ? items_[size_t(wParam)].data : CB_ERR;
        case CB_SETITEMDATA:
            if (size_t(wParam) >= items_.size()) return CB_ERR;
            items_[size_t(wParam)].data = lParam;
            return CB_OKAY;
        case CB_SHOWDROPDOWN:
            if (wParam) {
                DropDown();
            } else {
                CloseUp(CloseResult::Quiet);
            }
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return dropped_ ? TRUE : FALSE;
        case CB_GETDROPPEDCONTROLRECT:
            if (auto* out = reinterpret_cast<RECT*>(lParam)) {
                GetWindowRect(window_, out);
                // Reports the height that was asked for, even when DropDown makes the list shorter
                // to fit its items.
                out->bottom = out->top + std::max(droppedHeight_, int(out->bottom - out->top));
            }
            return TRUE;
        case CB_GETITEMHEIGHT:
            return itemHeight_;
        case CB_GETDROPPEDWIDTH: {
            RECT box;
            GetWindowRect(window_, &box);
            return std::max(droppedWidth_, int(box.right - box.left));
        }
        case CB_SETDROPPEDWIDTH:
            droppedWidth_ = int(wParam);
            return droppedWidth_;
        case CB_GETEDITSEL:
            return edit_ ? SendMessageW(edit_, EM_GETSEL, wParam, lParam) : CB_ERR;
        case CB_SETEDITSEL:
            if (!edit_) return CB_ERR;
            // -1 in either half stands for the end (start -1: no selection).
            SendMessageW(edit_, EM_SETSEL, WPARAM(SHORT(LOWORD(DWORD(lParam)))),
                         LPARAM(SHORT(HIWORD(DWORD(lParam)))));
            return TRUE;
        case CB_LIMITTEXT:
            return edit_ ? SendMessageW(edit_, EM_LIMITTEXT, wParam, 0) : CB_ERR;
        case WM_ERASEBKGND:
            // Paint covers the client area itself, so erasing first would only cause flicker.
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void ComboBox::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    if (!dc) return;
    HGDIOBJ previousFont = SelectObject(dc, FontOrSystem(font_));
    const bool enabled = IsWindowEnabled(window_) != FALSE;
    RECT client;
    GetClientRect(window_, &client);
    const RECT button = ButtonRect();
    if (!edit_) {
        // The selection field: highlighted while it has the focus and the list is closed.
        RECT field{client.left, client.top, button.left, client.bottom};
        HBRUSH background = ControlColours(window_, dc, WM_CTLCOLOREDIT);
        const bool highlight = focused_ && !dropped_;
        FillRect(dc, &field, highlight ? GetSysColorBrush(COLOR_HIGHLIGHT) : background);
        SetBkMode(dc, TRANSPARENT);
        // Set after ControlColours, so that the highlight colour replaces the one chosen there;
        // the grey of a disabled box in turn replaces both.
        if (highlight) SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        RECT text = field;
        text.left += 2;
        const std::u16string shown = FieldText();
        DrawTextW(dc, shown.c_str(), int(shown.size()), &text,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The drop button: a flat face with a down arrow, inverted while the list is dropped.
    FillRect(dc, &button, GetSysColorBrush(dropped_ ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    RECT edge{button.left, button.top, button.left + 1, button.bottom};
    FillRect(dc, &edge, GetSysColorBrush(COLOR_WINDOWFRAME));
    const int arrowColor = !enabled ? COLOR_GRAYTEXT : dropped_ ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT;
    const int half = std::max(2, int(button.right - button.left) / 4);
    const int cx = int(button.left + button.right) / 2;
    const int top = int(button.top + button.bottom) / 2 - half / 2;
    for (int row = 0; row < half; ++row) {
        // Each row is one pixel high and loses a pixel at both ends. A button 16 wide gives half =
        // 4 and rows of 8, 6, 4 and 2 pixels, a triangle pointing down.
        RECT line{cx - half + row, top + row, cx + half - row, top + row + 1};
        FillRect(dc, &line, GetSysColorBrush(arrowColor));
    }
    // The font belongs to whoever set it and must not stay selected when the device context is
    // given back.
    SelectObject(dc, previousFont);
    EndPaint(window_, &paint);
}

}  // namespace platform::controls
