/*
 * Draws a text label and keeps no copy of its text. StaticWindowProc passes messages to a
 * StaticControl through ControlWindowProc; WM_SETTEXT goes on to DefWindowProcW, which stores the
 * text, and Paint reads it back with GetWindowTextW. Style bits are read afresh at each paint and
 * click, so a style change needs only a repaint to show.
 */
#include "platform/controls/static_control.h"

#include <string>

#include "platform/controls/control_support.h"

namespace platform::controls {
namespace {

class StaticControl {
  public:
    explicit StaticControl(HWND window) : window_(window) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    void Paint();

    HWND window_;
    HFONT font_ = nullptr;
};

// SS_TYPEMASK selects a number, not a set of flags, so the types are compared whole. SS_CENTER
// with SS_CENTERIMAGE first gives DT_CENTER | DT_WORDBREAK and ends as DT_CENTER | DT_VCENTER |
// DT_SINGLELINE, because DrawTextW honours DT_VCENTER only for a single line.
UINT TextFormat(DWORD style) {
    UINT format = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    switch (style & SS_TYPEMASK) {
        case SS_CENTER:
            format |= DT_CENTER | DT_WORDBREAK;
            break;
        case SS_RIGHT:
            format |= DT_RIGHT | DT_WORDBREAK;
            break;
        case SS_LEFTNOWORDWRAP:
            format |= DT_LEFT | DT_SINGLELINE;
            break;
        default:
            format |= DT_LEFT | DT_WORDBREAK;
            break;
    }
    // A centred image style centres a single line of text vertically.
    if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_VCENTER | DT_SINGLELINE;
    return format;
}

LRESULT StaticControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
            DefWindowProcW(window_, message, wParam, lParam);
            InvalidateRect(window_, nullptr, TRUE);
            return TRUE;
        case WM_SETFONT:
            // The font stays the sender's: it is stored but not deleted here.
            font_ = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (GetWindowLongW(window_, GWL_STYLE) & SS_NOTIFY)
                NotifyParent(window_, message == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
            return 0;
        case WM_ENABLE:
            InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            // Reports the erase as done, since Paint fills the whole client area itself.
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void StaticControl::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    if (!dc) return;
    HGDIOBJ previousFont = SelectObject(dc, FontOrSystem(font_));
    RECT client;
    GetClientRect(window_, &client);
    FillRect(dc, &client, ControlColours(window_, dc, WM_CTLCOLORSTATIC));
    // Set after ControlColours so that grey wins over a text colour chosen there.
    if (!IsWindowEnabled(window_)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    // The extra unit holds the terminator that GetWindowTextW writes; n leaves it out.
    std::u16string text(size_t(GetWindowTextLengthW(window_)) + 1, u'\0');
    const int n = GetWindowTextW(window_, text.data(), int(text.size()));
    DrawTextW(dc, text.data(), n, &client, TextFormat(DWORD(GetWindowLongW(window_, GWL_STYLE))));
    SelectObject(dc, previousFont);
    EndPaint(window_, &paint);
}

}  // namespace

LRESULT StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ControlWindowProc<StaticControl>(window, message, wParam, lParam);
}

}  // namespace platform::controls
