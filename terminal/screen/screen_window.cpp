// The text screen's calls that reach the terminal window: invalidation and pixel scrolling.
// Without a window (tests, a screen not shown yet) they do nothing.
#include <cstdlib>
#include <thread>

#include "platform/user.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/terminal_requests.h"

void IDvScreenData_TextTerm::InvalidateWindow() {
    if (window != nullptr) InvalidateRect(window, nullptr, FALSE);
}

void IDvScreenData_TextTerm::RepaintLines(bool all) {
    bool wholeWindow = all;
    IDvScreenLine* line = viewTop;
    int32_t row = 0;
    for (; row < visibleRows && line != nullptr; ++row, line = line->next) {
        if (!all && (line->flags & LINE_DIRTY) == 0) continue;
        line->flags &= uint8_t(~LINE_DIRTY);
        if (window == nullptr || all) continue;
        if (cellHeight > 0) {
            RECT rect{0, originY + row * cellHeight, clientWidth, originY + (row + 1) * cellHeight};
            InvalidateRect(window, &rect, FALSE);
        } else {
            wholeWindow = true;
        }
    }
    // The whole view, rows below the last line included: a fresh page or a deleted line leaves
    // rows that no line covers, and they still show what was there.
    if (wholeWindow) InvalidateWindow();
}

void IDvScreenData_TextTerm::ScrollWindowLines(int32_t lines) {
    if (window == nullptr) return;
    if (cellHeight > 0 && std::abs(lines) < visibleRows) {
        ScrollWindowEx(window, 0, -lines * cellHeight, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    } else {
        InvalidateWindow();
    }
}

bool IDvScreenData_TextTerm::ModeSet(uint16_t bits) {
    EnterLock();
    const bool set = (mode & bits) != 0;
    LeaveCriticalSection(&lock);
    return set;
}

bool IDvScreenData_TextTerm::OnWindowThread() const {
    return window != nullptr && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

void IDvScreenData_TextTerm::EnterLock() {
    if (!OnWindowThread()) {
        EnterCriticalSection(&lock);
        return;
    }
    while (!TryEnterCriticalSection(&lock)) {
        MSG message;
        while (PeekMessageW(&message, window, WM_TERMINAL_REQUEST, WM_TERMINAL_REQUEST, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        // Requests sent from other threads are served by this poll; then the link thread gets
        // the processor to finish its chunk. (A timed wait here would depend on the clock,
        // which tests stop.)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_SENDMESSAGE);
        std::this_thread::yield();
    }
}
