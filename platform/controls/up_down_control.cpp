/*
 * Pen presses, the repeat timer and arrow keys typed in the buddy all end in Step, which finds the
 * current position, asks the parent through UDN_DELTAPOS, stores the new position and reports it
 * with a scroll message. The control holds the position, but with UDS_SETBUDDYINT the buddy's text
 * is read first and wins when it is a number in the range. Keys reach the control through a map
 * from buddy window to hook, shared by the controls and guarded by a lock. A hook holds a plain
 * pointer to its control, so it has to be detached before the control goes away; WM_DESTROY and
 * the destructor both do this.
 */
#include "platform/controls/up_down_control.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/controls/control_support.h"
#include "platform/gdi.h"
#include "platform/text.h"

namespace platform::controls {
namespace {

constexpr UINT_PTR kRepeatTimer = 1;
// A held arrow steps again after this pause, then at the faster rate.
constexpr UINT kFirstRepeatMs = 500;
constexpr UINT kRepeatMs = 100;
// The platform's range when none was set: the up arrow counts down from 100 towards 0.
constexpr int kDefaultLower = 100;
constexpr int kDefaultUpper = 0;

class UpDownControl {
  public:
    explicit UpDownControl(HWND window) : window_(window) {}
    // After WM_DESTROY this finds no buddy and does nothing. With a null argument SetBuddy returns
    // before it asks for the window's style, so the window may already be gone.
    ~UpDownControl() { SetBuddy(nullptr); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Up or Down pressed in the buddy.
    void Step(bool up);

  private:
    DWORD Style() const { return DWORD(GetWindowLongW(window_, GWL_STYLE)); }
    // The ends may be set either way round, so range checks go through Minimum and Maximum: the
    // default lower 100 and upper 0 give 0 and 100.
    int Minimum() const { return lower_ < upper_ ? lower_ : upper_; }
    int Maximum() const { return lower_ < upper_ ? upper_ : lower_; }
    int Clamp(int position) const {
        return position < Minimum() ? Minimum() : position > Maximum() ? Maximum() : position;
    }
    HWND SetBuddy(HWND buddy);
    void AlignToBuddy();
    // The position, first read back from the buddy's text with UDS_SETBUDDYINT; `error` is
    // set when that text is not a number in the range.
    int ReadPosition(bool* error);
    int SetPosition(int position);
    void ShowInBuddy();
    // 1 for the up (or right) half, -1 for the down (or left) half, 0 outside.
    int HalfAt(int x, int y) const;
    void EndPress();
    void Paint();

    HWND window_;
    HWND buddy_ = nullptr;
    int lower_ = kDefaultLower;
    int upper_ = kDefaultUpper;
    // Stays between Minimum() and Maximum(): setting it clamps, a new range clamps it again, and
    // text from the buddy is taken only when it is in range.
    int position_ = 0;
    int pressed_ = 0;  // the half held down by the pen
};

// The buddies with UDS_ARROWKEYS, subclassed without using their own window slots (a buddy edit
// is often subclassed again through GWL_USERDATA).
struct BuddyHook {
    // Null once the control has let go but the hook has to stay in the chain; BuddyProc then only
    // forwards.
    UpDownControl* control;
    WNDPROC previous;
};
std::mutex g_hooksLock;
std::map<HWND, BuddyHook> g_hooks;  // g_hooksLock

LRESULT BuddyProc(HWND buddy, UINT message, WPARAM wParam, LPARAM lParam) {
    BuddyHook hook{};
    {
        // The hook is copied and the lock released before anything is called. Step sends messages
        // to the parent, which may answer with UDM_SETBUDDY, and Unhook would then wait for this
        // same lock.
        std::lock_guard guard(g_hooksLock);
        auto found = g_hooks.find(buddy);
        if (found == g_hooks.end()) return DefWindowProcW(buddy, message, wParam, lParam);
        hook = found->second;
        // The entry goes with the window, but the copy still passes this last message on to the
        // previous procedure.
        if (message == WM_NCDESTROY) g_hooks.erase(found);
    }
    if (hook.control && message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
        hook.control->Step(wParam == VK_UP);
        // The key stops here, so the buddy's own handling of Up and Down does not run as well.
        return 0;
    }
    return CallWindowProcW(hook.previous, buddy, message, wParam, lParam);
}

// Takes the hook off the buddy; when another subclass sits above it, the hook stays in the
// chain and only forwards.
void Unhook(HWND buddy) {
    std::lock_guard guard(g_hooksLock);
    auto found = g_hooks.find(buddy);
    if (found == g_hooks.end()) return;
    // The old procedure may be put back only while BuddyProc is the outermost one; otherwise the
    // write would cut off the subclass installed after it.
    if (IsWindow(buddy) && GetWindowLongPtrW(buddy, GWL_WNDPROC) == reinterpret_cast<LONG_PTR>(BuddyProc)) {
        SetWindowLongPtrW(buddy, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.previous));
        g_hooks.erase(found);
    } else {
        found->second.control = nullptr;
    }
}

HWND UpDownControl::SetBuddy(HWND buddy) {
    HWND previous = buddy_;
    if (buddy_) Unhook(buddy_);
    buddy_ = buddy && IsWindow(buddy) ? buddy : nullptr;
    if (!buddy_) return previous;
    if (Style() & UDS_ARROWKEYS) {
        std::lock_guard guard(g_hooksLock);
        const auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(buddy_, GWL_WNDPROC));
        // The entry is stored before the procedure is swapped, because BuddyProc hands a buddy
        // without an entry to DefWindowProcW, bypassing the buddy's own procedure.
        g_hooks[buddy_] = BuddyHook{this, old};
        SetWindowLongPtrW(buddy_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
    }
    AlignToBuddy();
    if (Style() & UDS_SETBUDDYINT) ShowInBuddy();
    return previous;
}

void UpDownControl::AlignToBuddy() {
    const DWORD style = Style();
    if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
    HWND parent = GetParent(window_);
    RECT buddy{}, self{};
    GetWindowRect(buddy_, &buddy);
    GetWindowRect(window_, &self);
    // MoveWindow places child windows in the parent's client coordinates, while GetWindowRect
    // reports screen coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&buddy), 2);
    int width = self.right - self.left;
    // A control created without a width gets that of a vertical scroll bar. The next line limits
    // it to the buddy's width, so the buddy never ends up with a negative one.
    if (width <= 0) width = GetSystemMetrics(SM_CXVSCROLL);
    if (width > buddy.right - buddy.left) width = buddy.right - buddy.left;
    const int height = buddy.bottom - buddy.top;
    // The buddy gives up the room the arrows take.
    if (style & UDS_ALIGNRIGHT) {
        // For a buddy from 100 to 200 and arrows 16 wide, the buddy keeps 100 to 184 and the
        // arrows take 184 to 200.
        MoveWindow(buddy_, buddy.left, buddy.top, buddy.right - buddy.left - width, height, TRUE);
        MoveWindow(window_, buddy.right - width, buddy.top, width, height, TRUE);
    } else {
        MoveWindow(buddy_, buddy.left + width, buddy.top, buddy.right - buddy.left - width, height, TRUE);
        MoveWindow(window_, buddy.left, buddy.top, width, height, TRUE);
    }
}

// Accepts an optional minus sign followed by digits up to the end of the text; empty text, a lone
// minus or a trailing space is an error. On an error the last good position is returned and kept,
// otherwise the number read becomes the position.
int UpDownControl::ReadPosition(bool* error) {
    if (error) *error = false;
    if (!buddy_ || !(Style() & UDS_SETBUDDYINT)) return position_;
    WCHAR text[32];
    const int n = GetWindowTextW(buddy_, text, 32);
    int i = 0;
    bool negative = false;
    if (i < n && text[i] == u'-') {
        negative = true;
        ++i;
    }
    long long value = 0;
    const int digitsStart = i;
    // Past this the number is out of any range; more digits only have to be skipped.
    constexpr long long kBeyondAnyRange = 1LL << 40;
    // The cap keeps the sum far inside a long long however many digits the buffer holds, and a
    // capped value still fails the range check below.
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
        if (value < kBeyondAnyRange) value = value * 10 + (text[i] - u'0');
    if (negative) value = -value;
    if (i == digitsStart || i != n || value < Minimum() || value > Maximum()) {
        if (error) *error = true;
        return position_;
    }
    position_ = int(value);
    return position_;
}

// Returns the position before the change, which is also the reply to UDM_SETPOS and UDM_SETPOS32.
int UpDownControl::SetPosition(int position) {
    const int previous = position_;
    position_ = Clamp(position);
    if (Style() & UDS_SETBUDDYINT) ShowInBuddy();
    return previous;
}

void UpDownControl::ShowInBuddy() {
    if (!buddy_) return;
    WCHAR text[16];
    wsprintfW(text, u"%d", position_);
    SetWindowTextW(buddy_, text);
}

void UpDownControl::Step(bool up) {
    // Text that is not a valid number is ignored here, so the step starts from the last good
    // position.
    const int position = ReadPosition(nullptr);
    // The up arrow moves towards the upper end of the range, whichever way round it is.
    const int direction = (upper_ >= lower_) == up ? 1 : -1;
    // Computed in 64 bits, so a step beyond the largest or smallest int is seen as out of range
    // instead of overflowing.
    long long next = (long long)position + direction;
    if (next < Minimum() || next > Maximum()) {
        // Without UDS_WRAP a step past the end does nothing and the parent hears nothing. With it,
        // a range of 0 to 100 goes from 100 to 0; a range of one value has nowhere to go.
        if (!(Style() & UDS_WRAP) || Minimum() == Maximum()) return;
        next = next < Minimum() ? Maximum() : Minimum();
    }
    NMUPDOWN notice{};
    notice.hdr.hwndFrom = window_;
    notice.hdr.idFrom = UINT_PTR(GetDlgCtrlID(window_));
    notice.hdr.code = UDN_DELTAPOS;
    notice.iPos = position;
    notice.iDelta = int(next - position);
    HWND parent = GetParent(window_);
    // The parent is asked before the position changes, and a nonzero reply cancels the step.
    if (parent && SendMessageW(parent, WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice)))
        return;
    SetPosition(int(next));
    if (parent)
        SendMessageW(parent, (Style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_THUMBPOSITION, WORD(position_)), reinterpret_cast<LPARAM>(window_));
}

int UpDownControl::HalfAt(int x, int y) const {
    RECT client{};
    GetClientRect(window_, &client);
    if (x < 0 || y < 0 || x >= client.right || y >= client.bottom) return 0;
    // An odd pixel goes to the right or lower half, as in Paint: a width of 17 splits into 8 and
    // 9.
    if (Style() & UDS_HORZ) return x < client.right / 2 ? -1 : 1;
    return y < client.bottom / 2 ? 1 : -1;
}

void UpDownControl::EndPress() {
    // WM_LBUTTONUP and WM_CANCELMODE may come without a press; the parent then gets no
    // SB_ENDSCROLL.
    if (!pressed_) return;
    pressed_ = 0;
    KillTimer(window_, kRepeatTimer);
    if (GetCapture() == window_) ReleaseCapture();
    InvalidateRect(window_, nullptr, FALSE);
    if (HWND parent = GetParent(window_))
        SendMessageW(parent, (Style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_ENDSCROLL, WORD(position_)), reinterpret_cast<LPARAM>(window_));
}

void UpDownControl::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    RECT client{};
    GetClientRect(window_, &client);
    const bool horizontal = (Style() & UDS_HORZ) != 0;
    RECT halves[2] = {client, client};  // down (or left), up (or right)
    if (horizontal) {
        halves[0].right = halves[1].left = client.right / 2;
    } else {
        halves[1].bottom = halves[0].top = client.bottom / 2;
    }
    const UINT arrows[2] = {horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLDOWN,
                            horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLUP};
    // A range with a single value leaves nothing to step to, so the arrows are drawn as disabled.
    const bool enabled = IsWindowEnabled(window_) && lower_ != upper_;
    for (int i = 0; i < 2; ++i) {
        UINT state = arrows[i] | DFCS_FLAT;
        if (pressed_ == (i ? 1 : -1)) state |= DFCS_PUSHED;
        if (!enabled) state |= DFCS_INACTIVE;
        DrawFrameControl(dc, &halves[i], DFC_SCROLL, state);
    }
    EndPaint(window_, &paint);
}

LRESULT UpDownControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case UDM_SETRANGE:
            // Here the upper end is in the low word and the lower end in the high word, both
            // signed: a low word of 0xFFFF means -1.
            upper_ = SHORT(LOWORD(lParam));
            lower_ = SHORT(HIWORD(lParam));
            position_ = Clamp(position_);
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        case UDM_SETRANGE32:
            lower_ = int(wParam);
            upper_ = int(lParam);
            position_ = Clamp(position_);
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        case UDM_GETRANGE:
            return LRESULT(MAKELONG(WORD(upper_), WORD(lower_)));
        case UDM_GETRANGE32:
            if (wParam) *reinterpret_cast<int*>(wParam) = lower_;
            if (lParam) *reinterpret_cast<int*>(lParam) = upper_;
            return 0;
        case UDM_SETPOS:
            return SetPosition(SHORT(LOWORD(lParam)));
        case UDM_SETPOS32:
            return SetPosition(int(lParam));
        case UDM_GETPOS: {
            bool error = false;
            const int position = ReadPosition(&error);
            return LRESULT(MAKELONG(WORD(position), WORD(error ? 1 : 0)));
        }
        case UDM_GETPOS32: {
            bool error = false;
            const int position = ReadPosition(&error);
            if (lParam) *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
            return position;
        }
        case UDM_SETBUDDY:
            return reinterpret_cast<LRESULT>(SetBuddy(reinterpret_cast<HWND>(wParam)));
        case UDM_GETBUDDY:
            return reinterpret_cast<LRESULT>(buddy_);
        case WM_LBUTTONDOWN:
        // The second of two quick taps can arrive as a double click and has to step like the
        // first.
        case WM_LBUTTONDBLCLK: {
            const int half = HalfAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (!half || !IsWindowEnabled(window_)) return 0;
            pressed_ = half;
            SetCapture(window_);
            InvalidateRect(window_, nullptr, FALSE);
            Step(half > 0);
            SetTimer(window_, kRepeatTimer, kFirstRepeatMs, nullptr);
            return 0;
        }
        case WM_TIMER:
            if (wParam != kRepeatTimer || !pressed_) return 0;
            // Setting a timer with the same id replaces it, so the long first pause gives way to
            // the repeat rate.
            SetTimer(window_, kRepeatTimer, kRepeatMs, nullptr);
            Step(pressed_ > 0);
            return 0;
        case WM_LBUTTONUP:
        case WM_CANCELMODE:
            EndPress();
            return 0;
        case WM_ENABLE:
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        case WM_ERASEBKGND:
            // Paint covers the whole client area with the two halves, so erasing first would only
            // add flicker.
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_DESTROY:
            KillTimer(window_, kRepeatTimer);
            SetBuddy(nullptr);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace

LRESULT UpDownWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ControlWindowProc<UpDownControl>(window, message, wParam, lParam);
}

}  // namespace platform::controls
