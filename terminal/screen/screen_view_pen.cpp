// The pen on the screen: selecting text, auto-scroll at the edges, panning, word taps that
// type the tapped word, and xterm mouse reports.
#include <algorithm>

#include "platform/shell.h"
#include "platform/user.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/terminal_requests.h"

namespace {

// Columns and lines one small-icon step of a pan drag moves.
constexpr int32_t kPanColumnsPerStep = 5;
constexpr int32_t kPanLinesPerStep = 2;
// Mouse report values are one byte: 32 + value, capped.
constexpr int32_t kMaxReportByte = 255;

}  // namespace

bool IDvScreenData_TextTerm::MouseModeOn() const {
    return (mode & (MODE_MOUSE_NORMAL | MODE_MOUSE_BUTTON)) != 0;
}

IDvScreenLine* IDvScreenData_TextTerm::ViewLine(int32_t row) const {
    IDvScreenLine* line = viewTop;
    for (int32_t r = 0; r < row && line != nullptr; ++r) line = line->next;
    return line;
}

// Turns a window pixel into a line and a character index. With originY 2 and cellHeight 16, y = 40
// falls in row (40 - 2) / 16 = 2. A pen above or left of the text is treated as being on its edge.
IDvSelectionEnd IDvScreenData_TextTerm::CharacterUnderPen(int32_t x, int32_t y) {
    int32_t row = cellHeight > 0 ? std::max(0, (y - originY) / cellHeight) : 0;
    IDvScreenLine* line = ViewLine(row);
    // Below the last line the end sits one past that line's last character, an index that
    // SelectionText later clamps.
    if (line == nullptr) return SelectionEndAt(lastLine, lastLine->length);
    int32_t textX = std::max(0, x - originX) + horizontalOffset * cellWidth;
    return SelectionEndAt(line, IndexAtPixel(line, textX));
}

bool IDvScreenData_TextTerm::TapActionSet() const {
    return options != nullptr && options->clickMode != nullptr && *options->clickMode != 0;
}

void IDvScreenData_TextTerm::LookForWordTap(int32_t x, int32_t y) {
    const bool transferRunning = transferSlot != nullptr && *transferSlot != nullptr;
    // A selection that no tap made blocks the look, while one left by an earlier look may be
    // replaced, since linkTapPending is then set.
    if ((viewFlags & VIEW_PAN_MODE) == 0 || !TapActionSet() || window == nullptr || GetFocus() != window ||
        MouseModeOn() || connected == 0 || transferRunning || (HasSelection() && linkTapPending == 0)) {
        return;
    }
    IDvSelectionEnd at = CharacterUnderPen(x, y);
    if (at.line != nullptr && at.index < at.line->length && SelectWordAt(at.line, at.index, false)) {
        linkTapPending = 1;
        RepaintLines(false);
    }
}

void IDvScreenData_TextTerm::OnPenDown(int32_t x, int32_t y) {
    EnterLock();
    const bool viewMode = (viewFlags & VIEW_BROWSE_MODE) != 0;
    const bool pan = (viewFlags & VIEW_PAN_MODE) != 0 && !viewMode;
    // The mode is noted now because it can change before the pen lifts; OnPenUp goes by this note
    // as well as by the view mode.
    mouseReportState = MouseModeOn() ? 1 : 0;
    if (pan && !MouseModeOn()) {
        LookForWordTap(x, y);
        // The tapped word is already marked and waits for OnPenUp to send it, so neither a pan nor
        // the gesture wait starts.
        if (linkTapPending != 0) {
            penX = x;
            penY = y;
            LeaveCriticalSection(&lock);
            return;
        }
        // In pan mode this flag means that a drag is on, and OnPenMove hands the moves to PanDrag
        // instead of extending a selection.
        selecting = 1;
        // The gesture waits on the pen; the link may go on writing meanwhile.
        LeaveCriticalSection(&lock);
        SHRGINFO info{sizeof(SHRGINFO), window, POINT{x, y}, SHRG_RETURNCMD};
        bool held = window != nullptr && SHRecognizeGesture(&info) == GN_CONTEXTMENU;
        EnterLock();
        if (held) {
            selecting = 0;
            DropSelectionAndRepaint();
            LeaveCriticalSection(&lock);
            return;
        }
    }
    DropSelectionAndRepaint();
    penX = x;
    penY = y;
    if (!pan) {
        IDvSelectionEnd at = CharacterUnderPen(x, y);
        // Both ends are inclusive, so equal ends already cover one character.
        SetSelection(at, at);
        selecting = 1;
    }
    LeaveCriticalSection(&lock);
}

void IDvScreenData_TextTerm::ExtendSelectionTo(int32_t x, int32_t y) {
    IDvSelectionEnd at = CharacterUnderPen(x, y);
    if (at.line == selectionEnd.line && at.index == selectionEnd.index) return;
    // The anchor may have gone since the pen came down; the selection then starts anew under the
    // pen.
    if (selectionAnchor.line == nullptr) {
        SetSelection(at, at);
    } else {
        SetSelection(selectionAnchor, at);
    }
    RepaintLines(false);
}

bool IDvScreenData_TextTerm::AutoScrollDirections(int32_t x, int32_t y, int32_t* dx, int32_t* dy) const {
    const int32_t marginX = std::max(cellWidth, GetSystemMetrics(SM_CXBORDER));
    // With cellHeight 16 the margin is 16 / 4 = 4 pixels, unless the border is thicker. In a
    // client area 200 pixels high, y = 3 then scrolls up and y = 196 scrolls down.
    const int32_t marginY = std::max(cellHeight / 4, GetSystemMetrics(SM_CYBORDER));
    *dx = 0;
    *dy = 0;
    if (x < marginX && horizontalOffset > 0) *dx = -1;
    if (x >= clientWidth - marginX && horizontalOffset < MaxHorizontalOffset()) *dx = 1;
    if (y < marginY && viewTopIndex > 0) *dy = -1;
    // The limit matches the clamp in ScrollViewLines, so the direction turns 0 where the view can
    // go no further, and the timer stops.
    if (y >= clientHeight - marginY && viewTopIndex < std::min(LastPageTop(), lineCount - 1)) *dy = 1;
    return *dx != 0 || *dy != 0;
}

void IDvScreenData_TextTerm::UpdateAutoScroll(int32_t x, int32_t y) {
    int32_t dx, dy;
    bool wanted = selecting != 0 && AutoScrollDirections(x, y, &dx, &dy);
    if (wanted && !autoScrollRunning && window != nullptr) {
        // SetTimer gives 0 on failure, which leaves the flag false, so the next move tries again.
        autoScrollRunning = SetTimer(window, TIMER_AUTO_SCROLL, kAutoScrollPeriodMs, nullptr) != 0;
    } else if (!wanted) {
        StopAutoScroll();
    }
}

void IDvScreenData_TextTerm::StopAutoScroll() {
    if (autoScrollRunning && window != nullptr) KillTimer(window, TIMER_AUTO_SCROLL);
    autoScrollRunning = false;
}

void IDvScreenData_TextTerm::OnAutoScrollTick() {
    // A tick that finds the lock taken is skipped; the timer stays on, and a later tick does the
    // scrolling.
    if (!TryEnterCriticalSection(&lock)) return;
    int32_t dx, dy;
    if (selecting == 0 || !AutoScrollDirections(penX, penY, &dx, &dy)) {
        StopAutoScroll();
        LeaveCriticalSection(&lock);
        return;
    }
    bool scrolled = false;
    if (dx != 0) scrolled |= ScrollViewColumns(dx) != 0;
    if (dy != 0) scrolled |= ScrollViewLines(dy) != 0;
    // The text has moved under a still pen, so the same pixel now names another character.
    if (scrolled) ExtendSelectionTo(penX, penY);
    LeaveCriticalSection(&lock);
}

void IDvScreenData_TextTerm::PanDrag(int32_t x, int32_t y) {
    const int32_t iconWidth = std::max(GetSystemMetrics(SM_CXSMICON), 1);
    const int32_t iconHeight = std::max(GetSystemMetrics(SM_CYSMICON), 1);
    // The division drops fractions of an icon. With 16-pixel icons, a drag of 40 pixels to the
    // left gives 40 / 16 = 2 steps, which is 10 columns to the right when at least 5 are visible.
    int32_t columnsStep = (penX - x) / iconWidth * std::min(visibleColumns, kPanColumnsPerStep);
    int32_t linesStep = (penY - y) / iconHeight * std::min(visibleRows, kPanLinesPerStep);
    // Clamping the target and subtracting the offset again leaves the distance that can really be
    // scrolled, 0 at the edge.
    columnsStep = std::clamp(horizontalOffset + columnsStep, 0, MaxHorizontalOffset()) - horizontalOffset;
    linesStep =
        std::clamp(viewTopIndex + linesStep, 0, std::min(LastPageTop(), lineCount - 1)) - viewTopIndex;
    if (columnsStep != 0) {
        DropSelectionAndRepaint();
        ScrollViewColumns(columnsStep);
        // The start point follows just after a real move, so small moves add up until they span an
        // icon.
        penX = x;
    }
    if (linesStep != 0) {
        DropSelectionAndRepaint();
        ScrollViewLines(linesStep);
        penY = y;
        // As for scroll messages: away from the bottom output pauses, back down it flows.
        const bool atBottom = viewTopIndex >= LastPageTop();
        if (!atBottom || linesStep > 0) HoldForView(atBottom);
    }
}

void IDvScreenData_TextTerm::OnPenMove(int32_t x, int32_t y, bool buttonDown) {
    // A drag waits for the lock so that its moves are not lost; the move of a hovering pen may be
    // dropped.
    if (buttonDown) {
        EnterLock();
    } else if (!TryEnterCriticalSection(&lock)) {
        return;
    }
    const bool viewMode = (viewFlags & VIEW_BROWSE_MODE) != 0;
    const bool pan = (viewFlags & VIEW_PAN_MODE) != 0;
    if (!pan || viewMode) {
        if (selecting != 0) {
            HideCursor();
            ExtendSelectionTo(x, y);
            penX = x;
            penY = y;
            UpdateAutoScroll(x, y);
            UpdateCaret();
        } else {
            LookForWordTap(x, y);
        }
    } else if (selecting != 0) {
        PanDrag(x, y);
    }
    LeaveCriticalSection(&lock);
}

void IDvScreenData_TextTerm::SendTappedWord() {
    EnterLock();
    std::u16string word = SelectionText();
    LeaveCriticalSection(&lock);
    // The word goes up to its first ')', ':', '=' or ']', but a scheme's "://" stays in it.
    size_t cut = 0;
    while (cut < word.size()) {
        WCHAR c = word[cut];
        if (c == u')' || c == u'=' || c == u']') break;
        if (c == u':' && word.compare(cut + 1, 2, u"//") != 0) break;
        ++cut;
    }
    word.resize(cut);
    if (!word.empty()) {
        IDvSendTextRecord record{word.data(), int32_t(word.size())};
        // The record points into the local string, which is enough because SendMessageW returns
        // after the window has handled the message.
        SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_SEND_TEXT, reinterpret_cast<LPARAM>(&record));
    }
    int32_t action = TapActionSet() ? *options->clickMode : 0;
    // Action 2 sends Enter whatever the word is; action 1 leaves it out for a single character, so
    // "q" goes alone and "42" is followed by Enter.
    if (action == 2 || (action == 1 && word.size() != 1))
        SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_SEND_ENTER, 0);
    HoldOutput(false, false);
}

void IDvScreenData_TextTerm::OnPenUp(int32_t x, int32_t y) {
    EnterLock();
    HideCursor();
    selecting = 0;
    StopAutoScroll();
    // A single point past the line's end is a tap on empty space. SelectionText would clamp it to
    // the line's last character, so it is dropped before anything is copied.
    if (HasSelection() && selectionAnchor.line == selectionEnd.line &&
        selectionAnchor.index == selectionEnd.index &&
        selectionAnchor.index >= selectionAnchor.line->length) {
        DropSelectionAndRepaint();
    }
    bool sendWord = false;
    bool copy = false;
    if (HasSelection()) {
        if (linkTapPending != 0) {
            sendWord = window != nullptr;
        } else {
            copy = options != nullptr && (options->loadFlags & 1) != 0;
        }
    }
    // Both calls below take the lock themselves and then reach the window or the clipboard, so it
    // is not held across them.
    LeaveCriticalSection(&lock);
    if (sendWord) SendTappedWord();
    if (copy) CopySelection();
    EnterLock();
    linkTapPending = 0;
    if (sendWord || copy) DropSelectionAndRepaint();
    const bool viewMode = (viewFlags & VIEW_BROWSE_MODE) != 0;
    if (!viewMode && mouseReportState != 0) {
        // Press and release go out together, at the place where the pen lifted and not where it
        // came down.
        SendMouseReport(kMousePress, x, y);
        SendMouseReport(kMouseRelease, x, y);
    }
    mouseReportState = 0;
    UpdateCaret();
    LeaveCriticalSection(&lock);
}

void IDvScreenData_TextTerm::OnPenDoubleTap(int32_t x, int32_t y) {
    EnterLock();
    HideCursor();
    const bool viewMode = (viewFlags & VIEW_BROWSE_MODE) != 0;
    if (viewMode || !MouseModeOn()) {
        IDvSelectionEnd at = CharacterUnderPen(x, y);
        if (at.line != nullptr) {
            DropSelectionAndRepaint();
            // Passing true makes a double tap that hits no word take the whole line.
            SelectWordAt(at.line, at.index, true);
            RepaintLines(false);
        }
    } else {
        SendMouseReport(kMouseRelease, x, y);
        SendMouseReport(kMousePress, x, y);
    }
    UpdateCaret();
    LeaveCriticalSection(&lock);
}

void IDvScreenData_TextTerm::OnFocusLost() {
    // A selection made by dragging survives the loss of focus; just the word marked by a tap is
    // dropped.
    if (linkTapPending == 0) return;
    EnterLock();
    linkTapPending = 0;
    DropSelectionAndRepaint();
    LeaveCriticalSection(&lock);
}

void IDvScreenData_TextTerm::OnCancelMode() {
    selecting = 0;
    StopAutoScroll();
}

void IDvScreenData_TextTerm::SendMouseReport(int32_t button, int32_t x, int32_t y) {
    if (window == nullptr || cellWidth <= 0 || cellHeight <= 0 || x < originX || y < originY) return;
    const int32_t viewRow = (y - originY) / cellHeight;
    // Reports count rows from the top of the area, not of the view: viewTopIndex 90, viewRow 3 and
    // an area top of 92 give row 1. History lines above the area come out negative and send
    // nothing.
    const int32_t row = viewTopIndex + viewRow - AreaTopIndex();
    if (row < 0 || row >= rows) return;
    const int32_t textX = x - originX + horizontalOffset * cellWidth;
    int32_t column = textX / cellWidth;
    if (IDvScreenLine* line = ViewLine(viewRow); line != nullptr) {
        int32_t index = IndexAtPixel(line, textX);
        if (index < line->length) {
            column = line->ColumnOf(index);
        } else {
            // Past the line's end the cells are whole cells.
            column = line->ColumnOf(line->length) + (textX - MeasureIndex(line, line->length)) / cellWidth;
        }
    }
    column = std::clamp(column, 0, columns - 1);
    // Positions start at 1 in the report, hence 33 and not 32: column 0 and row 1 become '!' and
    // '"'. Columns from 222 on share the value 255.
    char report[6] = {
        0x1B,
        '[',
        'M',
        char(uint8_t(std::min(32 + button, kMaxReportByte))),
        char(uint8_t(std::min(33 + column, kMaxReportByte))),
        char(uint8_t(std::min(33 + row, kMaxReportByte))),
    };
    IDvSendBytesRecord record{report, int32_t(sizeof(report))};
    SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_SEND_BYTES, reinterpret_cast<LPARAM>(&record));
}
