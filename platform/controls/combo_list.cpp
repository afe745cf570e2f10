// The dropped list of a combo box: a popup that shows the combo box's items, marks one, and
// closes the combo box when an item is tapped (or anything outside it).
#include <algorithm>

#include "platform/controls/combo_box.h"

namespace platform::controls {
namespace {

// Shows the items of one ComboBox and turns pen input into calls on it. It keeps no items or mark
// of its own, only the scroll position and whether a press counts as its own.
class ComboList {
  public:
    explicit ComboList(HWND window) : window_(window) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    int VisibleItems() const;
    void KeepHotVisible();
    // The item under a point of the client area, -1 outside the list.
    int ItemAt(POINT point) const;
    void Paint();

    HWND window_;
    // Set from the creation parameter in WM_NCCREATE and not owned. The combo box destroys this
    // window in its own WM_DESTROY.
    ComboBox* combo_ = nullptr;
    // Index of the first item shown. Paint brings it up to date, and ItemAt relies on it to match
    // what is on the screen.
    int top_ = 0;
    bool penDown_ = false;
};

// Counts whole rows only, and at least one: a client height of 90 with rows of 16 gives 5.
int ComboList::VisibleItems() const {
    RECT client;
    GetClientRect(window_, &client);
    return std::max(1, int(client.bottom - client.top) / std::max(1, combo_->ItemHeight()));
}

// Scrolls by the least amount that shows the marked item. With 5 rows and top_ at 0, marking item
// 7 makes top_ 3, so items 3 to 7 are visible. The final clamp also brings top_ back after items
// were deleted.
void ComboList::KeepHotVisible() {
    const int hot = combo_->Hot();
    const int count = int(combo_->Items().size());
    if (hot >= 0 && hot < top_) top_ = hot;
    if (hot >= top_ + VisibleItems()) top_ = hot - VisibleItems() + 1;
    top_ = std::clamp(top_, 0, std::max(0, count - VisibleItems()));
}

int ComboList::ItemAt(POINT point) const {
    RECT client;
    GetClientRect(window_, &client);
    if (!PtInRect(&client, point)) return -1;
    // With top_ at 3 and rows of 16, a point at y = 40 lies in the third row and gives item 5.
    // Space below the last item gives -1.
    const int index = top_ + int(point.y) / std::max(1, combo_->ItemHeight());
    return index < int(combo_->Items().size()) ? index : -1;
}

LRESULT ComboList::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        combo_ = static_cast<ComboBox*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        return DefWindowProcW(window_, message, wParam, lParam);
    }
    // Messages that arrive before WM_NCCREATE has no combo box to work on get the default
    // handling.
    if (!combo_) return DefWindowProcW(window_, message, wParam, lParam);
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;  // the focus stays in the combo box
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            RECT client;
            GetClientRect(window_, &client);
            // The list holds the capture, so presses outside it arrive here too, with coordinates
            // beyond the client area. They close the list without a selection.
            if (!PtInRect(&client, at)) {
                combo_->CloseUp(ComboBox::CloseResult::Cancel);
                return 0;
            }
            penDown_ = true;
            if (ItemAt(at) >= 0) combo_->SetHot(ItemAt(at));
            return 0;
        }
        case WM_MOUSEMOVE:
            // The pen may also come down on the box and slide into the list.
            if ((penDown_ || (wParam & MK_LBUTTON)) && ItemAt(at) >= 0) {
                // From here on the release counts as a choice, just as if the press had begun in
                // the list.
                penDown_ = true;
                combo_->SetHot(ItemAt(at));
            }
            return 0;
        case WM_LBUTTONUP:
            // The release of the tap that dropped the list arrives here too because of the
            // capture. With penDown_ still false it is ignored, and the list stays open for a
            // second tap.
            if (penDown_) {
                penDown_ = false;
                const int item = ItemAt(at);
                // A release away from the items leaves the list open with its mark unchanged.
                if (item >= 0) {
                    combo_->SetHot(item);
                    combo_->CloseUp(ComboBox::CloseResult::Ok);
                }
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the pen: the list gives up.
            penDown_ = false;
            // This also arrives when CloseUp releases the capture itself; the combo box is already
            // marked as closed then, and the call does nothing.
            combo_->CloseUp(ComboBox::CloseResult::Cancel);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void ComboList::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    if (!dc) return;
    // Scrolling happens here and not in SetHot, which only asks for a repaint. It must come before
    // the rows are drawn, as they start at top_.
    KeepHotVisible();
    HGDIOBJ previousFont = SelectObject(dc, FontOrSystem(combo_->Font()));
    RECT client;
    GetClientRect(window_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    const auto& items = combo_->Items();
    const int height = combo_->ItemHeight();
    // The loop runs until a row would start below the client area, so a last row that fits only in
    // part is drawn too.
    for (int i = top_; i < int(items.size()) && (i - top_) * height < client.bottom; ++i) {
        RECT row{client.left, (i - top_) * height, client.right, (i - top_ + 1) * height};
        const bool hot = i == combo_->Hot();
        if (hot) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT text = row;
        text.left += 2;
        DrawTextW(dc, items[size_t(i)].text.c_str(), int(items[size_t(i)].text.size()), &text,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, previousFont);
    EndPaint(window_, &paint);
}

}  // namespace

LRESULT ComboListWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ControlWindowProc<ComboList>(window, message, wParam, lParam);
}

}  // namespace platform::controls
