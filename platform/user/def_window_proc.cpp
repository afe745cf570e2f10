// Default message processing.
#include <algorithm>

#include "platform/gdi.h"
#include "platform/user/window_system.h"

using platform::user::Find;
using platform::user::TreeGuard;
using platform::user::TreeLock;
using platform::user::Window;

namespace {

constexpr WPARAM kSysCommandClose = 0xF060;  // SC_CLOSE
// Window texts are at most this long; a longer WM_SETTEXT is cut.
constexpr size_t kMaxWindowText = 32767;

// A null pointer or an integer resource id gives an empty text. The string is built before the
// lock is taken, and the caption is redrawn under it.
void SetText(HWND window, LPCWSTR text) {
    std::u16string value;
    if (text && !IS_INTRESOURCE(text)) {
        const WCHAR* end = text;
        while (*end && size_t(end - text) < kMaxWindowText) ++end;
        value.assign(text, end);
    }
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) return;
    w->text = std::move(value);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
    // window with only a border has no caption to redraw.
    if ((w->style & WS_CAPTION) == WS_CAPTION) platform::user::DrawNonClient(w);
}

// Turns one position change into WM_MOVE and WM_SIZE. The geometry comes from the window itself,
// while `pos` supplies only the flags. It is copied under the lock and the messages are sent after
// the lock is released, because their handlers run arbitrary window code.
LRESULT OnWindowPosChanged(HWND window, const WINDOWPOS* pos) {
    if (!pos) return 0;
    RECT client;
    POINT origin;
    bool minimized;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w) return 0;
        RECT inner = platform::user::ClientInWindow(w);
        client = RECT{0, 0, inner.right - inner.left, inner.bottom - inner.top};
        // WM_MOVE reports the client area's corner, not the window's: a window at (100, 50) whose
        // client area starts at (4, 23) reports (104, 73).
        origin = POINT{w->rect.left + inner.left, w->rect.top + inner.top};
        minimized = w->minimized;
    }
    if (!(pos->flags & SWP_NOMOVE))
        SendMessageW(window, WM_MOVE, 0, MAKELPARAM(WORD(origin.x), WORD(origin.y)));
    if (!(pos->flags & SWP_NOSIZE)) {
        SendMessageW(window, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                     MAKELPARAM(WORD(client.right), WORD(client.bottom)));
    }
    return 0;
}

}  // namespace

// Several cases send a further message to the same window instead of acting directly, so its own
// procedure gets the first chance at WM_CLOSE, WM_MOVE, WM_SIZE or WM_CHAR.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: {
            auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            if (create) SetText(window, create->lpszName);
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits are not part of the command, so 0xF063 closes the window just as
            // 0xF060 does.
            if ((wParam & 0xFFF0) == kSysCommandClose) SendMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        case WM_SETTEXT:
            SetText(window, reinterpret_cast<LPCWSTR>(lParam));
            return TRUE;
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<WCHAR*>(lParam);
            // A size of 0 must leave here, since the subtraction below would wrap around.
            if (!out || wParam == 0) return 0;
            TreeGuard guard(TreeLock());
            Window* w = Find(window);
            if (!w) return 0;
            // wParam counts the terminating zero: with wParam 5 and the text "Caption", n is 4 and
            // the caller gets "Capt" plus the zero.
            size_t n = std::min(w->text.size(), size_t(wParam) - 1);
            std::copy_n(w->text.data(), n, out);
            out[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH: {
            TreeGuard guard(TreeLock());
            Window* w = Find(window);
            return w ? LRESULT(w->text.size()) : 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush;
            {
                TreeGuard guard(TreeLock());
                Window* w = Find(window);
                if (!w) return 0;
                brush = w->windowClass->info.hbrBackground;
            }
            // Zero tells the sender that the background was not erased.
            if (!brush) return 0;
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // Even with nothing to draw, the BeginPaint and EndPaint pair validates the update
            // region; without it WM_PAINT would keep coming.
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_NCPAINT: {
            TreeGuard guard(TreeLock());
            if (Window* w = Find(window)) platform::user::DrawNonClient(w);
            return 0;
        }
        case WM_ACTIVATE:
            // The high word is nonzero for a minimized window, which does not take the focus.
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(window);
            return 0;
        case WM_WINDOWPOSCHANGED:
            return OnWindowPosChanged(window, reinterpret_cast<const WINDOWPOS*>(lParam));
        case WM_CANCELMODE:
            if (GetCapture() == window) ReleaseCapture();
            return 0;
        case WM_MOUSEACTIVATE: {
            HWND parent = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
            if (parent) {
                // The parent decides first, and a parent that is itself a child asks its own
                // parent when it gets here. Only an answer of 0 falls through to MA_ACTIVATE.
                LRESULT answer = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
                if (answer) return answer;
            }
            return MA_ACTIVATE;
        }
        case WM_CONTEXTMENU: {
            // A child passes the request up to its parent.
            HWND parent = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
            if (parent) SendMessageW(parent, WM_CONTEXTMENU, wParam, lParam);
            return 0;
        }
        case WM_IME_COMPOSITION: {
            // Only finished text produces characters; changes to the composition in progress are
            // ignored.
            if (!(DWORD(lParam) & GCS_RESULTSTR)) return 0;
            std::u16string result;
            {
                TreeGuard guard(TreeLock());
                // A copy is taken because the handlers of the messages below may change the window
                // or destroy it.
                if (Window* w = Find(window)) result = w->imeResult;
            }
            // Each UTF-16 unit travels as WM_IME_CHAR and, if unhandled, comes back as WM_CHAR, so
            // a character outside the basic plane arrives as two messages.
            for (char16_t c : result) SendMessageW(window, WM_IME_CHAR, c, 1);
            return 0;
        }
        case WM_IME_CHAR:
            SendMessageW(window, WM_CHAR, wParam, lParam);
            return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            // The control fills its background with the returned brush. It is a system brush, so
            // nobody deletes it.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        default:
            return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}
