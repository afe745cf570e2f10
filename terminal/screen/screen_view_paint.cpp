// Painting the view under the screen lock, the caret and its delayed update, and the blink
// phase of blinking text.
#include <algorithm>

#include "platform/gdi.h"
#include "platform/user.h"
#include "terminal/screen/screen_data_textterm.h"

namespace {

// The word-tap bar is a fifth of the cell high.
constexpr int32_t kTapBarFraction = 5;

}  // namespace

bool IDvScreenData_TextTerm::Paint(HWND paintWindow, bool updateCaret) {
    // The link thread may hold the lock for a whole chunk: never wait for it here. The receive
    // path invalidates the window when it leaves.
    if (!TryEnterCriticalSection(&lock)) {
        // The update region is let go before the flag is set: validated any later (by default
        // processing of a refused paint), it could take the receive path's invalidation with it
        // and nothing would paint. The paint is then handled: nothing is left for the default.
        ValidateRect(paintWindow, nullptr);
        // The holder reads the flag after it has left the lock. Trying once more after setting
        // it closes the gap between that read and the leave: either this try succeeds, or the
        // holder still had the lock after the flag was set and sees it.
        repaintPending = 1;
        if (!TryEnterCriticalSection(&lock)) return true;
    }
    if (!caretTimerRunning && !renderer.caret.shown) updateCaret = false;
    HideCursor();
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(paintWindow, &paint);
    RECT client{0, 0, clientWidth, clientHeight};
    if (window != nullptr) GetClientRect(window, &client);
    if (repaintPending != 0 && !EqualRect(&paint.rcPaint, &client)) {
        // Lines changed while a paint was refused: only a whole repaint is right now.
        InvalidateRect(paintWindow, nullptr, FALSE);
    } else {
        repaintPending = 0;
        if (dc != nullptr) DrawRect(dc, paint.rcPaint);
    }
    EndPaint(paintWindow, &paint);
    if (updateCaret) Refresh();
    LeaveCriticalSection(&lock);
    return true;
}

void IDvScreenData_TextTerm::DrawRect(HDC dc, const RECT& rect) {
    if (clearSelectionPending != 0) {
        clearSelectionPending = 0;
        if (HasSelectionLines()) {
            DropSelection();
            // The rows it covered are dirty now; the next paint draws them.
            RepaintLines(false);
        }
    }
    if (cellWidth <= 0 || cellHeight <= 0) {
        renderer.FillBackground(dc, &rect);
        return;
    }
    EnterCriticalSection(&renderer.glyphLock);
    if (originX > 0) {
        RECT margin{0, 0, originX, clientHeight};
        renderer.FillBackground(dc, &margin);
    }
    if (originY > 0) {
        RECT margin{0, 0, clientWidth, originY};
        renderer.FillBackground(dc, &margin);
    }
    // One row as wide as the widest line: a view scrolled sideways copies it from its offset.
    const int32_t scrollX = horizontalOffset * cellWidth;
    const int32_t rowWidth = std::max(clientWidth - originX, 0) + scrollX + cellWidth;
    const bool haveRow = renderer.PrepareRow(std::max(rowWidth, (widestLine + 1) * cellWidth), cellHeight);
    const bool anchorFirst = HasSelection() && AnchorFirst();
    const IDvSelectionEnd* first = anchorFirst ? &selectionAnchor : &selectionEnd;
    const IDvSelectionEnd* last = anchorFirst ? &selectionEnd : &selectionAnchor;
    int32_t grown = widestLine;
    bool blinkDrawn = false;
    int32_t bottom = originY;
    IDvScreenLine* line = viewTop;
    for (int32_t row = 0; line != nullptr && originY + row * cellHeight < rect.bottom;
         ++row, line = line->next) {
        const int32_t top = originY + row * cellHeight;
        bottom = top + cellHeight;
        const bool selectedRow = HasSelection() && (line->flags & LINE_SELECTED) != 0;
        const bool isFirst = selectedRow && line == first->line;
        const bool isLast = selectedRow && line == last->line;
        grown = std::max(grown, line->ColumnOf(line->length));
        if (bottom <= rect.top || !haveRow) continue;
        HDC rowDc = renderer.RowDc();
        RECT target{0, 0, renderer.RowWidth(), cellHeight};
        bool blink = false;
        renderer.RenderLine(line, -1, &target, &blink, true);
        blinkDrawn |= blink;
        if (selectedRow) {
            // The ends were measured when they were set; text that arrives since drops the
            // selection before it is drawn again.
            int32_t from = isFirst ? first->x : 0;
            int32_t to = isLast ? last->x + last->width : renderer.RowWidth();
            if (linkTapPending != 0 && !penDown) {
                // A word waiting to be sent is underlined by an inverted bar instead.
                int32_t bar = std::max(cellHeight / kTapBarFraction, GetSystemMetrics(SM_CYDLGFRAME));
                PatBlt(rowDc, from, cellHeight - bar, to - from, bar, DSTINVERT);
            } else {
                PatBlt(rowDc, from, 0, to - from, cellHeight, DSTINVERT);
            }
        }
        if (line == cursorLine && imeLine->length > 0) {
            // The composition is shown at the cursor, underlined in the text colour.
            int32_t x = CursorPixelX();
            int32_t width = renderer.RenderLine(imeLine, -1, nullptr, nullptr, false);
            RECT at{x, 0, std::min(x + width, renderer.RowWidth()), cellHeight};
            renderer.RenderLine(imeLine, -1, &at, nullptr, true);
            int32_t bar = std::max(GetSystemMetrics(SM_CYBORDER), 1);
            HBRUSH brush = CreateSolidBrush(renderer.settings.textColor);
            RECT underline{x, cellHeight - bar, at.right, cellHeight};
            FillRect(rowDc, &underline, brush);
            DeleteObject(brush);
        }
        BitBlt(dc, originX, top, std::max(clientWidth - originX, 0), cellHeight, rowDc, scrollX, 0, SRCCOPY);
    }
    if (bottom < rect.bottom) {
        RECT below{rect.left, std::max(bottom, int32_t(rect.top)), rect.right, rect.bottom};
        renderer.FillBackground(dc, &below);
    }
    LeaveCriticalSection(&renderer.glyphLock);
    if (blinkDrawn && !blinkTimerRunning && window != nullptr)
        blinkTimerRunning = SetTimer(window, TIMER_BLINK, GetCaretBlinkTime(), nullptr) != 0;
    if (grown > widestLine) {
        widestLine = grown;
        UpdateScrolling();
    }
}

void IDvScreenData_TextTerm::Refresh() {
    if (window == nullptr) return;
    if (connected == 0) {
        StopCaretTimer();
        return;
    }
    caretRequestTick = GetTickCount();
    if (caretTimerRunning) return;
    if (!OnWindowThread()) {
        // Timers belong to the window's thread: wake it with a tick, which starts the timer.
        PostMessageW(window, WM_TIMER, TIMER_CARET, 0);
        return;
    }
    caretTimerRunning = SetTimer(window, TIMER_CARET, kCaretTimerPeriodMs, nullptr) != 0;
}

void IDvScreenData_TextTerm::StopCaretTimer() {
    if (caretTimerRunning && window != nullptr) KillTimer(window, TIMER_CARET);
    caretTimerRunning = false;
}

void IDvScreenData_TextTerm::OnCaretTick() {
    if (!caretTimerRunning) {
        // Posted by a Refresh on another thread.
        caretWakePosted = false;
        if (connected != 0)
            caretTimerRunning = SetTimer(window, TIMER_CARET, kCaretTimerPeriodMs, nullptr) != 0;
        return;
    }
    // While output flows the caret moves at most once per tick, after it has settled.
    if (GetTickCount() - caretRequestTick <= kCaretUpdateDelayMs) return;
    if (!TryEnterCriticalSection(&lock)) return;
    StopCaretTimer();
    if (connected != 0) UpdateCaret();
    LeaveCriticalSection(&lock);
}

void IDvScreenData_TextTerm::UpdateCaret() {
    IDvCaretState& caret = renderer.caret;
    if (CaretInView()) {
        // The caret stands after the input method's composition.
        int32_t x = CursorPixelX();
        if (imeLine->length > 0) x += renderer.RenderLine(imeLine, -1, nullptr, nullptr, false);
        caretX = originX + x - horizontalOffset * cellWidth;
        caretY = originY + (cursorLineIndex - viewTopIndex) * cellHeight;
    } else {
        caretY = -1;
    }
    const bool viewMode = (viewFlags & VIEW_BROWSE_MODE) != 0;
    const bool wanted = window != nullptr && caretY >= 0 && caret.cursorStyle < CURSOR_STYLE_NONE &&
                        caret.width > 0 &&
                        ((viewFlags & VIEW_CARET_WITHOUT_FOCUS) != 0 || (GetFocus() == window && !viewMode));
    if (!wanted) {
        HideCursor();
        return;
    }
    if (caret.window != window) {
        CreateCaret(window, nullptr, caret.width, caret.height);
        caret.window = window;
        caret.shown = false;
    }
    SetCaretPos(caretX, caretY);
    if (!caret.shown) {
        ShowCaret(window);
        caret.shown = true;
    }
}

void IDvScreenData_TextTerm::HideCursor() {
    StopCaretTimer();
    IDvCaretState& caret = renderer.caret;
    if (caret.shown && caret.window != nullptr && caret.cursorStyle < CURSOR_STYLE_NONE)
        HideCaret(caret.window);
    caret.shown = false;
}

void IDvScreenData_TextTerm::DestroyCursor() {
    StopCaretTimer();
    IDvCaretState& caret = renderer.caret;
    if (caret.window != nullptr) DestroyCaret();
    caret.window = nullptr;
    caret.shown = false;
}

void IDvScreenData_TextTerm::OnBlinkTick() {
    if (!TryEnterCriticalSection(&lock)) return;
    renderer.flags ^= RENDER_BLINK_HIDDEN;
    bool any = false;
    IDvScreenLine* line = viewTop;
    for (int32_t row = 0; row < visibleRows && line != nullptr; ++row, line = line->next) {
        if ((line->flags & LINE_HAS_BLINK) == 0) continue;
        any = true;
        RECT rect{0, originY + row * cellHeight, clientWidth, originY + (row + 1) * cellHeight};
        InvalidateRect(window, &rect, FALSE);
    }
    if (!any) {
        KillTimer(window, TIMER_BLINK);
        blinkTimerRunning = false;
    }
    LeaveCriticalSection(&lock);
}

void IDvScreenData_TextTerm::StopViewTimers() {
    DestroyCursor();
    StopAutoScroll();
    if (blinkTimerRunning && window != nullptr) KillTimer(window, TIMER_BLINK);
    blinkTimerRunning = false;
}
