/*
 * Runs the "BUTTON" control: push buttons, check boxes, radio buttons and group boxes share one
 * message handler, and the type bits of the window style select the behaviour. Pen, space key and
 * BM_CLICK all end in one click routine, which first updates the check state of the automatic
 * types and then tells the parent. Check, pushed and focus bits live together in one state word;
 * changing them invalidates the window, and the drawing happens later in WM_PAINT. A pen press
 * depends on mouse capture: losing the capture ends the press, whether the pen was lifted or
 * something else took it.
 */
#include "platform/controls/button_control.h"

#include <algorithm>
#include <vector>

#include "platform/controls/control_drawing.h"
#include "platform/controls/control_support.h"

namespace platform::controls {
namespace {

// Covers the values 0 (unchecked), 1 (checked) and 2 (indeterminate). BST_PUSHED (4) and BST_FOCUS
// (8) lie outside it, so one word can hold all three kinds of state.
constexpr UINT kCheckBits = 0x3;
// Gap between a check box or radio button and its label.
constexpr int kLabelGap = 4;

class ButtonControl {
  public:
    explicit ButtonControl(HWND window) : window_(window) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    // Read from the window at each use rather than cached, so a style changed by BM_SETSTYLE or
    // SetWindowLongW takes effect with the next message.
    DWORD Style() const { return DWORD(GetWindowLongW(window_, GWL_STYLE)); }
    DWORD Type() const { return Style() & BS_TYPEMASK; }
    bool Checkable() const {
        const DWORD t = Type();
        return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON || t == BS_3STATE ||
               t == BS_AUTO3STATE || t == BS_AUTORADIOBUTTON;
    }
    bool Radio() const { return Type() == BS_RADIOBUTTON || Type() == BS_AUTORADIOBUTTON; }
    void SetCheck(UINT check);
    void SetPushed(bool pushed);
    void Click();
    void UncheckGroupSiblings();
    void Paint();
    void PaintPush(HDC dc, const RECT& client);
    void PaintCheck(HDC dc, const RECT& client);
    void PaintGroup(HDC dc, const RECT& client);

    HWND window_;
    UINT state_ = 0;  // BST_ check bits, BST_PUSHED, BST_FOCUS
    // The handle from WM_SETFONT, not owned here and never deleted. While it is null, Paint falls
    // back through FontOrSystem.
    HFONT font_ = nullptr;
    // True from pen down until WM_CAPTURECHANGED, also while the pen is dragged outside the button
    // and BST_PUSHED is off.
    bool penDown_ = false;
    // True between space down and space up. Losing the focus clears it, which cancels the click.
    bool spaceDown_ = false;
};

// Shared by BM_SETCHECK and Click. It sends no notification and leaves other radio buttons alone;
// Click does both itself.
void ButtonControl::SetCheck(UINT check) {
    const DWORD type = Type();
    if (!Checkable()) return;
    // Two-state types have no third look, so a request for indeterminate becomes checked.
    if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
    check &= kCheckBits;
    if ((state_ & kCheckBits) != check) {
        state_ = (state_ & ~kCheckBits) | check;
        InvalidateRect(window_, nullptr, TRUE);
    }
    // A checked radio button is where Tab enters its group.
    if (Radio()) {
        const DWORD style = Style();
        // Runs even when the check did not change, so the tab stop follows the check state.
        // Unchecking siblings with BM_SETCHECK takes their WS_TABSTOP away by this same line.
        SetWindowLongW(window_, GWL_STYLE, LONG(check ? style | WS_TABSTOP : style & ~WS_TABSTOP));
    }
}

void ButtonControl::SetPushed(bool pushed) {
    // WM_MOUSEMOVE and key repeat call this over and over; without the test each call would
    // repaint the button.
    if (((state_ & BST_PUSHED) != 0) == pushed) return;
    state_ = pushed ? state_ | BST_PUSHED : state_ & ~BST_PUSHED;
    InvalidateRect(window_, nullptr, TRUE);
}

void ButtonControl::UncheckGroupSiblings() {
    // Siblings in creation order (the bottom of the z-order first); the group runs from the
    // control with WS_GROUP at or before this one to the one before the next WS_GROUP.
    HWND parent = GetParent(window_);
    if (!parent) return;
    // The handles are collected before any message is sent, so the walk through the z-order is
    // finished by the time a sibling handles its message.
    std::vector<HWND> siblings;
    for (HWND w = GetWindow(GetWindow(parent, GW_CHILD), GW_HWNDLAST); w; w = GetWindow(w, GW_HWNDPREV))
        siblings.push_back(w);
    const auto self = std::find(siblings.begin(), siblings.end(), window_);
    if (self == siblings.end()) return;
    // For A (WS_GROUP), B, C, D (WS_GROUP) with C clicked, first steps back to A and last stops at
    // D, so A and B are unchecked. Without any WS_GROUP the group is all the siblings.
    auto first = self;
    while (first != siblings.begin() && !(GetWindowLongW(*first, GWL_STYLE) & WS_GROUP)) --first;
    auto last = self + 1;
    while (last != siblings.end() && !(GetWindowLongW(*last, GWL_STYLE) & WS_GROUP)) ++last;
    WCHAR name[16];
    for (auto it = first; it != last; ++it) {
        if (*it == window_ || !GetClassNameW(*it, name, 16)) continue;
        // The type bits mean something else in other window classes, so the class name has to
        // match too. BS_RADIOBUTTON siblings are left to their owner.
        const DWORD type = DWORD(GetWindowLongW(*it, GWL_STYLE)) & BS_TYPEMASK;
        if (std::u16string_view(name) == WC_BUTTON && type == BS_AUTORADIOBUTTON)
            SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void ButtonControl::Click() {
    switch (Type()) {
        case BS_AUTOCHECKBOX:
            SetCheck((state_ & kCheckBits) ? BST_UNCHECKED : BST_CHECKED);
            break;
        case BS_AUTO3STATE:
            // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
            SetCheck(((state_ & kCheckBits) + 1) % 3);
            break;
        case BS_AUTORADIOBUTTON:
            SetCheck(BST_CHECKED);
            UncheckGroupSiblings();
            break;
        default:
            break;
    }
    // Comes last, so a parent that asks for BM_GETCHECK while handling BN_CLICKED reads the new
    // state. The non-automatic types get here unchanged; their parent sets the check.
    NotifyParent(window_, BN_CLICKED);
}

LRESULT ButtonControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
            DefWindowProcW(window_, message, wParam, lParam);
            InvalidateRect(window_, nullptr, TRUE);
            return TRUE;
        case WM_SETFONT:
            font_ = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_GETDLGCODE:
            switch (Type()) {
                case BS_PUSHBUTTON:
                    return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
                case BS_DEFPUSHBUTTON:
                    return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON:
                    return DLGC_BUTTON | DLGC_RADIOBUTTON;
                case BS_GROUPBOX:
                    return DLGC_STATIC;
                default:
                    return DLGC_BUTTON;
            }
        case BM_GETCHECK:
            return LRESULT(state_ & kCheckBits);
        case BM_SETCHECK:
            SetCheck(UINT(wParam));
            return 0;
        case BM_GETSTATE:
            return LRESULT(state_);
        case BM_SETSTATE:
            SetPushed(wParam != 0);
            return 0;
        case BM_SETSTYLE:
            // Takes the type bits alone from wParam: 0x4003 makes an automatic check box but does
            // not turn on BS_NOTIFY.
            SetWindowLongW(window_, GWL_STYLE,
                           LONG((Style() & ~BS_TYPEMASK) | (DWORD(wParam) & BS_TYPEMASK)));
            if (LOWORD(lParam)) InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case BM_CLICK:
            if (IsWindowEnabled(window_) && Type() != BS_GROUPBOX) Click();
            return 0;
        case WM_LBUTTONDOWN:
        // Handled like a single press, so the second of two quick taps also produces a click.
        case WM_LBUTTONDBLCLK:
            if (Type() == BS_GROUPBOX) return 0;
            if (GetFocus() != window_) SetFocus(window_);
            SetCapture(window_);
            // Set after SetCapture, so a WM_CAPTURECHANGED arriving during that call cannot cancel
            // the new press.
            penDown_ = true;
            SetPushed(true);
            return 0;
        case WM_MOUSEMOVE:
            if (penDown_) {
                RECT client;
                GetClientRect(window_, &client);
                // With the capture held, moves outside the window arrive too, with coordinates
                // that may be negative. The highlight goes off outside and returns when the pen
                // comes back.
                SetPushed(PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE);
            }
            return 0;
        case WM_LBUTTONUP: {
            if (!penDown_) return 0;
            RECT client;
            GetClientRect(window_, &client);
            // PtInRect leaves out the right and bottom edges: in a button 80 wide, x = 79 is
            // inside and x = 80 is not.
            const bool inside = PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE;
            // The capture goes first; the click counts only when the pen is lifted on the button.
            ReleaseCapture();
            if (inside) Click();
            return 0;
        }
        case WM_CAPTURECHANGED:
            // ReleaseCapture in WM_LBUTTONUP leads here before it returns, so the button is
            // already drawn as released when Click runs. If the capture is lost earlier, the later
            // pen-up finds penDown_ false and does not click.
            if (penDown_) {
                penDown_ = false;
                SetPushed(false);
            }
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && Type() != BS_GROUPBOX && !penDown_) {
                spaceDown_ = true;
                SetPushed(true);
            }
            return 0;
        case WM_KEYUP:
            // A space pressed while another window had the focus leaves spaceDown_ false, so
            // releasing it here does not click.
            if (wParam == VK_SPACE && spaceDown_) {
                spaceDown_ = false;
                SetPushed(false);
                Click();
            }
            return 0;
        case WM_SETFOCUS:
            state_ |= BST_FOCUS;
            InvalidateRect(window_, nullptr, TRUE);
            if (Style() & BS_NOTIFY) NotifyParent(window_, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            state_ &= ~BST_FOCUS;
            if (spaceDown_) {
                spaceDown_ = false;
                SetPushed(false);
            }
            InvalidateRect(window_, nullptr, TRUE);
            if (Style() & BS_NOTIFY) NotifyParent(window_, BN_KILLFOCUS);
            return 0;
        case WM_ENABLE:
            InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased. Push and check buttons fill their whole client
            // area in WM_PAINT, so erasing first would only flicker.
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void ButtonControl::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    if (!dc) return;
    // Selected before the painters run, because they measure text with this DC. The old font goes
    // back before EndPaint.
    HGDIOBJ previousFont = SelectObject(dc, FontOrSystem(font_));
    RECT client;
    GetClientRect(window_, &client);
    if (Checkable()) {
        PaintCheck(dc, client);
    } else if (Type() == BS_GROUPBOX) {
        PaintGroup(dc, client);
    } else {
        PaintPush(dc, client);
    }
    SelectObject(dc, previousFont);
    EndPaint(window_, &paint);
}

void ButtonControl::PaintPush(HDC dc, const RECT& client) {
    const bool enabled = IsWindowEnabled(window_) != FALSE;
    const bool pushed = (state_ & BST_PUSHED) != 0;
    ControlColours(window_, dc, WM_CTLCOLORBTN);
    // Uses a system brush and not the one from ControlColours; the label colour is likewise set
    // below, after that call.
    FillRect(dc, &client, GetSysColorBrush(pushed ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    // The default button has the heavier frame.
    FrameBox(dc, client, COLOR_WINDOWFRAME, Type() == BS_DEFPUSHBUTTON ? 2 : 1);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : pushed ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    WCHAR text[256];
    GetWindowTextW(window_, text, 256);
    RECT label = client;
    DrawTextW(dc, text, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if ((state_ & BST_FOCUS) && !pushed) {
        RECT inner = client;
        // Three pixels in, so the focus frame stays clear of the two-pixel frame of a default
        // button.
        InflateRect(&inner, -3, -3);
        FrameBox(dc, inner, COLOR_GRAYTEXT, 1);
    }
}

void ButtonControl::PaintCheck(HDC dc, const RECT& client) {
    const bool enabled = IsWindowEnabled(window_) != FALSE;
    HBRUSH background = ControlColours(window_, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &client, background);
    // The box follows the font but never exceeds the window. With text 14 high in a client area 20
    // high, side is 12 and top is 4 below the upper edge.
    const int side = std::min(int(client.bottom - client.top), std::max(8, TextHeight(dc) - 2));
    const bool leftText = (Style() & BS_LEFTTEXT) != 0;
    const int top = int(client.top) + (int(client.bottom - client.top) - side) / 2;
    RECT box{leftText ? client.right - side : client.left, top, 0, top + side};
    box.right = box.left + side;
    if (Radio()) {
        DrawRadioBox(dc, box, (state_ & kCheckBits) != 0, enabled);
    } else {
        // Receives the check bits themselves, where the radio box gets a yes or no, since a check
        // box can also be indeterminate.
        DrawCheckBox(dc, box, state_ & kCheckBits, enabled);
    }
    if (state_ & BST_PUSHED) FrameBox(dc, box, COLOR_HIGHLIGHT, 1);
    SetBkMode(dc, TRANSPARENT);
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    WCHAR text[256];
    GetWindowTextW(window_, text, 256);
    RECT label = client;
    if (leftText) {
        label.right = box.left - kLabelGap;
    } else {
        label.left = box.right + kLabelGap;
    }
    DrawTextW(dc, text, -1, &label, DT_VCENTER | DT_SINGLELINE | (leftText ? DT_RIGHT : DT_LEFT));
    if (state_ & BST_FOCUS) {
        RECT measured = label;
        // DT_CALCRECT measures without drawing. For a label from 16 to 100 and text 50 wide,
        // measured.right is 66 and the focus frame runs from 15 to 67; longer text is capped at
        // label.right.
        DrawTextW(dc, text, -1, &measured, DT_SINGLELINE | DT_CALCRECT);
        RECT focus{label.left - 1, label.top, std::min(label.right, measured.right) + 1, label.bottom};
        FrameBox(dc, focus, COLOR_GRAYTEXT, 1);
    }
}

void ButtonControl::PaintGroup(HDC dc, const RECT& client) {
    // A group box lies under the controls it groups: it draws its frame and title only, and
    // leaves its inside to the parent.
    HBRUSH background = ControlColours(window_, dc, WM_CTLCOLORSTATIC);
    // Puts the frame's top line at mid-height of the title: text 14 high gives 7.
    const int half = TextHeight(dc) / 2;
    RECT frame{client.left, client.top + half, client.right, client.bottom};
    FrameBox(dc, frame, COLOR_WINDOWFRAME, 1);
    WCHAR text[256];
    const int n = GetWindowTextW(window_, text, 256);
    // Without a title the top line stays unbroken.
    if (n == 0) return;
    SIZE size{};
    GetTextExtentPoint32W(dc, text, n, &size);
    // The title interrupts the frame's top line.
    RECT title{client.left + 2 * kLabelGap, client.top, client.left + 3 * kLabelGap + size.cx,
               client.top + 2 * half + 1};
    FillRect(dc, &title, background);
    if (!IsWindowEnabled(window_)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    // With a title 40 wide and client.left at 0, the gap runs from 8 to 52 and the text from 10 to
    // 50, two pixels clear on both sides. Clipping to the client area cuts off a title that is too
    // long.
    ExtTextOutW(dc, title.left + kLabelGap / 2, title.top, ETO_CLIPPED, &client, text, UINT(n), nullptr);
}

}  // namespace

LRESULT ButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ControlWindowProc<ButtonControl>(window, message, wParam, lParam);
}

}  // namespace platform::controls
