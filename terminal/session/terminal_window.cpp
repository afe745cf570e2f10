// The terminal window's message switch: what the window handles itself, what it hands to the
// screen's view, and what goes on to the host's class procedure.
#include "terminal/session/terminal_window.h"

#include "net/link_events.h"
#include "platform/gdi.h"
#include "platform/shell.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/terminal_requests.h"
#include "terminal/session/terminal_window_state.h"

namespace {

using terminal_window::CurrentLink;

// mouseButtonState bits.
constexpr uint8_t kButtonPasted = 0x01;  // a right or middle button pasted the clipboard
// Set when the screen consumed the button's down message, so that the matching up goes to the
// screen as well and not to the host.
constexpr uint8_t kScreenTookRight = 0x02;
constexpr uint8_t kScreenTookMiddle = 0x04;

// The wParam of WM_IME_REQUEST that asks whether the window draws the composition itself.
constexpr WPARAM kImeRequestOwnComposition = 0x1000;

// CallWindowProcW is used because the value from SetWindowLongPtrW may be a handle that cannot be
// called as a function. Default processing stands in while no procedure is saved.
LRESULT PassOn(IDvTerminalSession* session, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (session->savedWindowProc)
        return CallWindowProcW(session->savedWindowProc, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ScreenTakes(IDvTerminalSession* session, UINT message, WPARAM wParam, LPARAM lParam) {
    return session->screen && session->screen->OnWindowMessage(message, wParam, lParam);
}

bool ViewMode(const IDvTerminalSession* session) {
    return session->screen && (session->screen->GetViewFlags() & VIEW_BROWSE_MODE) != 0;
}

bool LinkOpen(const IDvTerminalSession* session) {
    IDvLink* link = CurrentLink(*session);
    return link && link->IsOpen();
}

void OnSetFocus(IDvTerminalSession* session, HWND window) {
    // The phone keypad's word mode; when the shell refuses it, at least spelling.
    if (FAILED(SHSetImeMode(window, SHIME_MODE_AMBIGUOUS))) {
        // The preset counts when SHGetImeMode fails: mode then still differs from spelling, and
        // spelling is requested.
        DWORD mode = SHIME_MODE_NONE;
        SHGetImeMode(window, &mode);
        if (mode != SHIME_MODE_SPELL) SHSetImeMode(window, SHIME_MODE_SPELL);
    }
    if (session->screen && LinkOpen(session)) session->screen->Refresh();
}

void OnKillFocus(IDvTerminalSession* session, HWND window, WPARAM wParam, LPARAM lParam) {
    SHSetImeMode(window, SHIME_MODE_NONE);
    // A view with VIEW_CARET_WITHOUT_FOCUS keeps its cursor and is not told that the focus went.
    if (session->screen && (session->screen->GetViewFlags() & VIEW_CARET_WITHOUT_FOCUS) == 0) {
        session->screen->DestroyCursor();
        session->screen->OnWindowMessage(WM_KILLFOCUS, wParam, lParam);
    }
}

void PaintWithoutScreen(IDvTerminalSession* session, HWND window) {
    PAINTSTRUCT paint{};
    // BeginPaint and EndPaint run even without a brush, because they validate the update region;
    // otherwise Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(window, &paint);
    if (dc && session->background.brush) FillRect(dc, &paint.rcPaint, session->background.brush);
    EndPaint(window, &paint);
}

// Right or middle button down: the screen (mouse reports) first, else the button pastes.
LRESULT OnSideButtonDown(IDvTerminalSession* session, HWND window, UINT message, WPARAM wParam,
                         LPARAM lParam) {
    const bool middle = message == WM_MBUTTONDOWN;
    const uint8_t took = middle ? kScreenTookMiddle : kScreenTookRight;
    // Drops what an earlier press of this button left behind, for instance when its up went to
    // another window. For the right button the mask clears 0x02 and 0x01, so a state of 0x07
    // becomes 0x04 and the middle button's bit survives.
    session->mouseButtonState &= uint8_t(~(took | kButtonPasted));
    if (ScreenTakes(session, message, wParam, lParam)) {
        session->mouseButtonState |= took;
        return 0;
    }
    // The selection is copied before PasteClipboard reads the clipboard. The right button gets to
    // the paste only with Ctrl held.
    if (middle) {
        if (session->screen && session->screen->HasSelection()) session->screen->CopySelection();
    } else if ((wParam & MK_CONTROL) == 0) {
        // The host shows its context menu.
        return PassOn(session, window, message, wParam, lParam);
    }
    session->PasteClipboard();
    // Set whatever PasteClipboard returned: the host never saw this down, so it must not see the
    // up either.
    session->mouseButtonState |= kButtonPasted;
    return 0;
}

LRESULT OnSideButtonUp(IDvTerminalSession* session, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const uint8_t took = message == WM_MBUTTONUP ? kScreenTookMiddle : kScreenTookRight;
    if (session->mouseButtonState & took) {
        // The screen may have gone since the down. The up is consumed and the bit cleared all the
        // same.
        if (session->screen) session->screen->OnWindowMessage(message, wParam, lParam);
        session->mouseButtonState &= uint8_t(~took);
        return 0;
    }
    if (session->mouseButtonState & kButtonPasted) {
        session->mouseButtonState &= uint8_t(~kButtonPasted);
        return 0;
    }
    return PassOn(session, window, message, wParam, lParam);
}

}  // namespace

// The user data is set before the procedure is swapped, since TerminalWindowProc finds its session
// there from its first message on. A repeated call for the same window changes only the session
// and leaves savedWindowProc alone.
void SubclassTerminalWindow(IDvTerminalSession* session, HWND window) {
    session->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(session));
    // Once only: a second install would save this procedure as the class's and call itself.
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (current == &TerminalWindowProc) return;
    session->savedWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TerminalWindowProc)));
}

LRESULT TerminalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* session = reinterpret_cast<IDvTerminalSession*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!session) return DefWindowProcW(window, message, wParam, lParam);
    return OnWindowMessage(session, window, message, wParam, lParam);
}

LRESULT OnWindowMessage(IDvTerminalSession* session, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    IDvScreenData* screen = session->screen;
    // A case that breaks lets the message go on to the host through PassOn at the end; a case that
    // returns consumes it.
    switch (message) {
        case WM_SIZE:
            // A minimized or covered window has no size worth reporting to the link, and a locked
            // view does not follow the window. The host gets the message in every case.
            if (wParam != SIZE_MINIMIZED && wParam != SIZE_MAXHIDE &&
                !(screen && (screen->GetViewFlags() & VIEW_SIZE_LOCKED))) {
                session->OnSize();
            }
            break;
        case WM_SETFOCUS:
            OnSetFocus(session, window);
            break;
        case WM_KILLFOCUS:
            OnKillFocus(session, window, wParam, lParam);
            break;
        case WM_PAINT:
            if (screen) {
                // When the screen did not paint, default processing validates the region, so that
                // WM_PAINT does not repeat endlessly.
                if (!screen->Paint(window, LinkOpen(session)))
                    DefWindowProcW(window, message, wParam, lParam);
            } else {
                PaintWithoutScreen(session, window);
            }
            return 0;
        case WM_GETDLGCODE:
            // Keeps a dialog-style parent from using Tab, Enter, Escape and the arrows for
            // navigation; the terminal needs them as keys.
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Must come before OnKeyDown, which may set it again. Enter sent by its sequence
            // stores 0x0D, and OnChar drops the WM_CHAR 0x0D that follows. A key that yields no
            // WM_CHAR leaves its value behind, and this reset keeps it from swallowing a later
            // character.
            session->suppressedChar = 0;
            if (screen && OnKeyDown(session, UINT(wParam), lParam)) return 0;
            break;
        case WM_CHAR:
            // In view mode the character is dropped before OnChar sees it, so a pending
            // suppressedChar waits for the next key down to clear it.
            if (ViewMode(session) || OnChar(session, WCHAR(wParam))) return 0;
            break;
        case WM_IME_ENDCOMPOSITION:
            if (screen) screen->OnWindowMessage(message, wParam, lParam);
            break;
        case WM_IME_COMPOSITION:
            // Consuming a result that was sent keeps default processing from also turning it into
            // character messages, which would send the text twice.
            if (ViewMode(session) || OnImeComposition(session, lParam)) return 0;
            break;
        case WM_CANCELMODE:
        case WM_TIMER:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEWHEEL:
            // The screen's answer is ignored: these messages end here even without a screen.
            if (screen) screen->OnWindowMessage(message, wParam, lParam);
            return 0;
        case WM_LBUTTONDOWN:
            // A tap on a window without the focus only gives it the focus.
            if (GetFocus() != window) {
                SetFocus(window);
                return 0;
            }
            // With the capture, a drag that leaves the window still delivers its moves and the
            // final up here.
            SetCapture(window);
            if (screen) screen->OnWindowMessage(message, wParam, lParam);
            return 0;
        case WM_LBUTTONUP:
            // Also reached after a tap that only set the focus, where the screen got no down and
            // no capture was taken.
            if (screen) screen->OnWindowMessage(message, wParam, lParam);
            ReleaseCapture();
            return 0;
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            return OnSideButtonDown(session, window, message, wParam, lParam);
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            return OnSideButtonUp(session, window, message, wParam, lParam);
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            // Windows sends the double click in place of the second down, so this case pastes and
            // sets the bit for the up that follows. Neither Ctrl nor a selection matters here.
            if (!screen || screen->OnWindowMessage(message, wParam, lParam)) return 0;
            session->PasteClipboard();
            session->mouseButtonState |= kButtonPasted;
            return 0;
        case WM_IME_SETCONTEXT:
            // The view draws the composition itself.
            lParam &= ~ISC_SHOWUICOMPOSITIONWINDOW;
            // The changed lParam has to travel on, because default processing acts on these flags.
            break;
        case WM_IME_REQUEST:
            if (wParam == kImeRequestOwnComposition) return 1;
            break;
        case WM_TERMINAL_REQUEST:
            if (OnTerminalRequest(session, wParam, lParam)) return 0;
            break;
        case WM_LINK_EVENT:
            // The session acts first. When the host sees LINKSTATE_CLOSED, link and interpreter
            // are already deleted, unless a hold postpones that to ReleaseLink.
            OnLinkEvent(session, int(wParam), lParam);
            break;
        default:
            break;
    }
    return PassOn(session, window, message, wParam, lParam);
}
