// Scrolling the view through the history: scroll messages, the wheel, following the cursor,
// and the rule that output pauses while the user looks away from the bottom.
#include <algorithm>

#include "platform/user.h"
#include "terminal/screen/screen_data_textterm.h"

namespace {

// Lines one wheel notch scrolls, and the wheel delta of a notch.
constexpr int32_t kWheelLinesPerNotch = 3;
constexpr int32_t kWheelDelta = 120;
// Caret widths kept free right of the cursor when the view follows it sideways.
constexpr int32_t kCursorMarginCarets = 5;

}  // namespace

int32_t IDvScreenData_TextTerm::LastPageTop() const {
    return std::max(0, AreaTopIndex() + rows - std::max(visibleRows, 1));
}

int32_t IDvScreenData_TextTerm::MaxHorizontalOffset() const {
    return std::max(0, widestLine - visibleColumns);
}

void IDvScreenData_TextTerm::UpdateScrolling() {
    // The window shows no usable scroll bars: the view moves by keys, pen, wheel and messages.
    if (window != nullptr) {
        LONG style = GetWindowLongW(window, GWL_STYLE);
        if ((style & WS_VSCROLL) != 0) SetScrollRange(window, SB_VERT, 0, 0, TRUE);
        if ((style & WS_HSCROLL) != 0) SetScrollRange(window, SB_HORZ, 0, 0, TRUE);
    }
    ApplyHistoryLimit();
}

int32_t IDvScreenData_TextTerm::ScrollViewLines(int32_t n) {
    int32_t target = std::clamp(viewTopIndex + n, 0, LastPageTop());
    target = std::min(target, lineCount - 1);
    int32_t moved = target - viewTopIndex;
    if (moved == 0) return 0;
    ScrollViewTo(target);
    UpdateScrolling();
    return moved;
}

int32_t IDvScreenData_TextTerm::ScrollViewColumns(int32_t n) {
    int32_t target = std::clamp(horizontalOffset + n, 0, MaxHorizontalOffset());
    int32_t moved = target - horizontalOffset;
    if (moved == 0) return 0;
    horizontalOffset = target;
    if (window != nullptr) {
        if (cellWidth > 0 && std::abs(moved) < visibleColumns) {
            ScrollWindowEx(window, -moved * cellWidth, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
        } else {
            InvalidateWindow();
        }
    }
    UpdateScrolling();
    return moved;
}

bool IDvScreenData_TextTerm::FollowCursor() {
    const int32_t oldTop = viewTopIndex;
    const int32_t oldOffset = horizontalOffset;
    const int32_t areaTop = AreaTopIndex();
    if (CaretInView() && viewTopIndex < areaTop && areaTop < viewTopIndex + visibleRows) {
        // As after a received chunk: a view that shows the cursor moves down with the area.
        ScrollViewTo(areaTop);
    } else if (!CaretInView()) {
        ScrollViewTo(cursorLineIndex - std::min(cursorRow, std::max(visibleRows - 1, 0)));
    }
    if (cellWidth > 0) {
        int32_t x = originX + CursorPixelX() + kCursorMarginCarets * CaretWidth();
        int32_t offset = 0;
        if (x > clientWidth)
            offset = std::max(0, std::min((x - clientWidth) / cellWidth + 1, columns - visibleColumns));
        if (offset != horizontalOffset) {
            horizontalOffset = offset;
            InvalidateWindow();
        }
    }
    if (viewTopIndex != oldTop) UpdateScrolling();
    return viewTopIndex != oldTop || horizontalOffset != oldOffset;
}

void IDvScreenData_TextTerm::HoldForView(bool atBottom) {
    // Output pauses while the last line is out of view. In view mode it is held already, except
    // that pan mode's scrolling follows the rule as well.
    const bool viewMode = (viewFlags & VIEW_BROWSE_MODE) != 0;
    if (viewMode && (viewFlags & VIEW_PAN_MODE) == 0) return;
    HoldOutput(!atBottom, false);
}

void IDvScreenData_TextTerm::OnVerticalScroll(WORD code, int position) {
    EnterLock();
    const int32_t page = std::max(visibleRows, 1);
    int32_t moved = 0;
    bool towardBottom = false;
    switch (code) {
        case SB_LINEUP:
            moved = ScrollViewLines(-1);
            break;
        case SB_LINEDOWN:
            moved = ScrollViewLines(1);
            towardBottom = true;
            break;
        case SB_PAGEUP:
            moved = ScrollViewLines(-page);
            break;
        case SB_PAGEDOWN:
            moved = ScrollViewLines(page);
            towardBottom = true;
            break;
        case SB_TOP:
            moved = ScrollViewLines(-viewTopIndex);
            break;
        case SB_BOTTOM: {
            // The last page exists even while the list ends above the area's last row.
            int32_t missing = AreaTopIndex() + rows - lineCount;
            int32_t made = 0;
            if (missing > 0) InsertLinesBefore(nullptr, lineCount, missing, false, &made);
            moved = ScrollViewLines(LastPageTop() - viewTopIndex);
            towardBottom = true;
            break;
        }
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            moved = ScrollViewLines(position - viewTopIndex);
            break;
        default:  // SB_ENDSCROLL
            LeaveCriticalSection(&lock);
            return;
    }
    const bool atBottom = viewTopIndex >= LastPageTop();
    LeaveCriticalSection(&lock);
    if (moved == 0 && code != SB_THUMBPOSITION && code != SB_THUMBTRACK) MessageBeep(0);
    if (!atBottom) {
        HoldForView(false);
    } else if (towardBottom) {
        HoldForView(true);
    }
}

void IDvScreenData_TextTerm::OnHorizontalScroll(WORD code, int position) {
    EnterLock();
    const int32_t page = std::max(visibleColumns, 1);
    int32_t moved = 0;
    switch (code) {
        case SB_LINELEFT:
            moved = ScrollViewColumns(-1);
            break;
        case SB_LINERIGHT:
            moved = ScrollViewColumns(1);
            break;
        case SB_PAGELEFT:
            moved = ScrollViewColumns(-page);
            break;
        case SB_PAGERIGHT:
            moved = ScrollViewColumns(page);
            break;
        case SB_LEFT:
            moved = ScrollViewColumns(-horizontalOffset);
            break;
        case SB_RIGHT:
            moved = ScrollViewColumns(MaxHorizontalOffset() - horizontalOffset);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            moved = ScrollViewColumns(position - horizontalOffset);
            break;
        default:
            LeaveCriticalSection(&lock);
            return;
    }
    LeaveCriticalSection(&lock);
    if (moved == 0 && code != SB_THUMBPOSITION && code != SB_THUMBTRACK) MessageBeep(0);
}

void IDvScreenData_TextTerm::OnWheel(int delta, POINT point) {
    const bool viewMode = (viewFlags & VIEW_BROWSE_MODE) != 0;
    if ((mode & (MODE_MOUSE_NORMAL | MODE_MOUSE_BUTTON)) != 0 && !viewMode) {
        EnterLock();
        SendMouseReport(delta > 0 ? kMouseWheelUp : kMouseWheelDown, point.x, point.y);
        LeaveCriticalSection(&lock);
        return;
    }
    int32_t lines = delta * kWheelLinesPerNotch / kWheelDelta;
    if (lines == 0) return;
    EnterLock();
    ScrollViewLines(-lines);
    const bool atBottom = viewTopIndex >= LastPageTop();
    LeaveCriticalSection(&lock);
    if (!viewMode) HoldOutput(!atBottom, false);
}
