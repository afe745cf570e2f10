// The terminal window's messages that the view handles: its timers, scrolling, the wheel, the
// pen, focus and the input method's composition.
#include <vector>

#include "platform/user.h"
#include "terminal/screen/screen_data_textterm.h"

// Hands each window message to the method that deals with it, after unpacking its parameters. True
// means the message is finished with; false is returned for unknown messages and timers, and also
// after acting on lost focus, cancel mode and composition messages. Composition text goes into a
// line of its own, which painting lays over the cursor's row, so it never enters the screen's text
// here.
bool IDvScreenData_TextTerm::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const int32_t x = GET_X_LPARAM(lParam);
    const int32_t y = GET_Y_LPARAM(lParam);
    switch (message) {
        case WM_TIMER:
            if (wParam == TIMER_BLINK) {
                OnBlinkTick();
            } else if (wParam == TIMER_CARET) {
                OnCaretTick();
            } else if (wParam == TIMER_AUTO_SCROLL) {
                OnAutoScrollTick();
            } else {
                return false;
            }
            return true;
        case WM_VSCROLL:
            OnVerticalScroll(LOWORD(wParam), int(SHORT(HIWORD(wParam))));
            return true;
        case WM_HSCROLL:
            OnHorizontalScroll(LOWORD(wParam), int(SHORT(HIWORD(wParam))));
            return true;
        case WM_MOUSEWHEEL: {
            // The wheel's position comes in screen coordinates.
            POINT point{x, y};
            if (window != nullptr) ScreenToClient(window, &point);
            // The wheel's turn is signed: a high word of 0xFF88 is -120, a notch toward the user.
            OnWheel(int(SHORT(HIWORD(wParam))), point);
            return true;
        }
        case WM_LBUTTONDOWN:
            // Set before the handler runs, and cleared before OnPenUp. DrawRect reads it when
            // choosing between a bar and a fully inverted word.
            penDown = true;
            OnPenDown(x, y);
            return true;
        case WM_MOUSEMOVE:
            OnPenMove(x, y, (wParam & MK_LBUTTON) != 0);
            return true;
        case WM_LBUTTONUP:
            penDown = false;
            OnPenUp(x, y);
            return true;
        case WM_LBUTTONDBLCLK:
            OnPenDoubleTap(x, y);
            return true;
        case WM_KILLFOCUS:
            OnFocusLost();
            return false;
        case WM_CANCELMODE:
            OnCancelMode();
            return false;
        case WM_IME_COMPOSITION:
            OnImeComposition(lParam);
            return false;
        case WM_IME_ENDCOMPOSITION:
            // Zero flags only clear the composition line and repaint.
            OnImeComposition(0);
            return false;
        default:
            return false;
    }
}

// Copies the input method's current composition into imeLine, under the lock that painting also
// takes.
void IDvScreenData_TextTerm::OnImeComposition(LPARAM flags) {
    EnterLock();
    // Cleared first, so a finished, cancelled or unreadable composition leaves nothing behind.
    imeLine->Clear();
    // A message that carries a result string means text has been committed, so no composition is
    // shown for it.
    if ((flags & GCS_COMPSTR) != 0 && (flags & GCS_RESULTSTR) == 0 && window != nullptr) {
        HIMC context = ImmGetContext(window);
        // Without a buffer the call returns the size in bytes, not characters, so 6 bytes make a
        // vector of 3. Errors are negative and fail the test below.
        LONG bytes = context != nullptr ? ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0) : 0;
        if (bytes > 0) {
            std::vector<WCHAR> text(size_t(bytes) / sizeof(WCHAR));
            LONG got = ImmGetCompositionStringW(context, GCS_COMPSTR, text.data(),
                                                DWORD(text.size() * sizeof(WCHAR)));
            if (got > 0)
                imeLine->Write(0, text.data(), int32_t(size_t(got) / sizeof(WCHAR)), DEFAULT_ATTRIBUTE_INDEX,
                               nullptr, false);
        }
        if (context != nullptr) ImmReleaseContext(window, context);
    }
    // The composition is drawn over the cursor's row, so that row needs repainting although its
    // own text has not changed.
    cursorLine->flags |= LINE_DIRTY;
    RepaintLines(false);
    LeaveCriticalSection(&lock);
}
