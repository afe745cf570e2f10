// MessageBoxW: a modal box of its own class, run on the calling thread and owned by the given
// window, with the buttons of the MB_ type at the bottom.
#include "platform/user/message_box.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/gdi.h"
#include "platform/user/dialog_modal.h"
#include "platform/user/screen.h"

namespace platform::user {
namespace {

// Layout at 96 dpi.
constexpr int kMargin = 6;
// This height is reserved only when there is a caption; without one the icon and text start at the
// top edge.
constexpr int kCaptionHeight = 20;
constexpr int kIconSide = 24;
constexpr int kButtonHeight = 22;
constexpr int kButtonGap = 4;
// ButtonsOf gives at most three ids, and PlaceButtons writes one rectangle for each, so a type
// with more buttons needs this raised with it.
constexpr int kMaxButtons = 3;

// What one open box knows. `ended` and `result` are set by End, or by MessageBoxW itself for a box
// that is never shown; the modal loop polls `ended` to know when to stop.
struct BoxState {
    MessageBoxView view;
    bool ended = false;
    int result = 0;
    RECT buttonRects[kMaxButtons] = {};  // client coordinates
    // Index of the button on which the mouse went down, or -1; the release is compared with it.
    int pressed = -1;
};

// Not recursive: a function that holds it must not call StateOf, Select, ReadMessageBox or
// MessageBoxButtonRect, which lock it themselves.
std::mutex g_boxLock;
std::map<HWND, BoxState*> g_boxes;  // g_boxLock; the states live on the MessageBoxW frames

// The pointer is used after the lock is dropped. That holds for BoxProc because it runs on the
// box's own thread, whose MessageBoxW frame keeps the state until the entry is erased.
BoxState* StateOf(HWND box) {
    std::lock_guard guard(g_boxLock);
    auto found = g_boxes.find(box);
    return found == g_boxes.end() ? nullptr : found->second;
}

// Gives the ids from left to right. Unlisted types fall to OK alone, so the list is never empty;
// the modulo in HandleKey and the clamp of the default button rely on that.
std::vector<int> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

// What closing the box (Escape, the close request, an unanswered script) gives.
int CancelResult(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        case MB_YESNO:
            return IDNO;
        default:
            return IDCANCEL;
    }
}

// Escape closes only boxes that have a way out: OK alone, or a Cancel button.
bool EscapeCloses(UINT type) {
    const UINT buttons = type & MB_TYPEMASK;
    // CancelResult still has an answer for the two types refused here, because WM_CLOSE ends a box
    // of any type.
    return buttons != MB_YESNO && buttons != MB_ABORTRETRYIGNORE;
}

const WCHAR* ButtonLabel(int id) {
    switch (id) {
        case IDOK:
            return u"OK";
        case IDCANCEL:
            return u"Cancel";
        case IDABORT:
            return u"Abort";
        case IDRETRY:
            return u"Retry";
        case IDIGNORE:
            return u"Ignore";
        case IDYES:
            return u"Yes";
        case IDNO:
            return u"No";
        default:
            return u"";
    }
}

// Null means no icon. Measure and Paint both ask here, so space is reserved exactly when something
// is drawn in it.
const WCHAR* IconGlyph(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return u"X";
        case MB_ICONQUESTION:
            return u"?";
        case MB_ICONEXCLAMATION:
            return u"!";
        case MB_ICONASTERISK:
            return u"i";
        default:
            return nullptr;
    }
}

COLORREF IconColor(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return RGB(200, 0, 0);
        case MB_ICONEXCLAMATION:
            return RGB(230, 170, 0);
        default:
            return RGB(0, 80, 200);
    }
}

// The view is read by other threads (tests) under g_boxLock; the box's thread changes it so.
void Select(BoxState& state, int index) {
    // Only the write needs the lock: the box's procedure reads `selected` on this same thread.
    std::lock_guard guard(g_boxLock);
    state.view.selected = index;
}

// Records the answer and hides the box but doesn't destroy it; MessageBoxW does that once its loop
// has returned. WM_NULL carries no work: it gives a loop waiting for messages something to wake
// for, so that `ended` is tested again.
void End(HWND box, BoxState& state, int result) {
    state.ended = true;
    state.result = result;
    platform::HideEndedModal(box);
    PostMessageW(box, WM_NULL, 0, 0);
}

void Fill(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Draws four strips inside the rectangle. Right and bottom edges are exclusive, so with a border
// of 1 a rectangle from 10 to 50 gets its right strip at 49 to 50.
void Frame(HDC dc, const RECT& r, COLORREF color) {
    const int b = GetSystemMetrics(SM_CXBORDER);
    Fill(dc, RECT{r.left, r.top, r.right, r.top + b}, color);
    Fill(dc, RECT{r.left, r.bottom - b, r.right, r.bottom}, color);
    Fill(dc, RECT{r.left, r.top, r.left + b, r.bottom}, color);
    Fill(dc, RECT{r.right - b, r.top, r.right, r.bottom}, color);
}

struct Layout {
    RECT caption;
    RECT icon;
    RECT text;
    int height;
};

// Runs once in MessageBoxW to find the height and again on each paint. The state and the client
// width are the same both times, so the text wraps as it was measured. Rectangles of an absent
// caption or icon stay zero.
Layout Measure(HDC dc, const BoxState& state, int width) {
    Layout layout{};
    const int margin = ScaleForDpi(kMargin);
    int top = 0;
    if (!state.view.caption.empty()) {
        layout.caption = RECT{0, 0, width, ScaleForDpi(kCaptionHeight)};
        top = layout.caption.bottom;
    }
    int textLeft = margin;
    if (IconGlyph(state.view.type)) {
        const int side = ScaleForDpi(kIconSide);
        layout.icon = RECT{margin, top + margin, margin + side, top + margin + side};
        textLeft = layout.icon.right + margin;
    }
    // Starts with no height; DT_CALCRECT draws nothing and moves the bottom down to fit the
    // wrapped text.
    RECT text{textLeft, top + margin, width - margin, top + margin};
    DrawTextW(dc, state.view.text.c_str(), int(state.view.text.size()), &text,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    // DT_CALCRECT may also move the right edge to fit the lines, so the full width is put back for
    // drawing.
    text.right = width - margin;
    layout.text = text;
    const int contentBottom = std::max(text.bottom, layout.icon.bottom);
    // Unscaled, with a caption, an icon and one 16-pixel line: the icon spans 26 to 50 and the
    // text 26 to 42, so the content ends at 50 and the height is 50 + 6 + 22 + 6 = 84.
    layout.height = contentBottom + margin + ScaleForDpi(kButtonHeight) + margin;
    return layout;
}

// Buttons share the width equally and hang from the bottom edge, so they stay in view when the
// work area cuts the box short. For width 240 and three buttons, unscaled: (240 - 12 - 8) / 3 =
// 73, with left edges at 6, 83 and 160; the division leaves one spare pixel at the right.
void PlaceButtons(BoxState& state, int width, int height) {
    const int margin = ScaleForDpi(kMargin);
    const int gap = ScaleForDpi(kButtonGap);
    const int count = int(state.view.buttons.size());
    const int buttonWidth = (width - 2 * margin - (count - 1) * gap) / std::max(count, 1);
    const int top = height - margin - ScaleForDpi(kButtonHeight);
    for (int i = 0; i < count; ++i) {
        const int left = margin + i * (buttonWidth + gap);
        state.buttonRects[i] = RECT{left, top, left + buttonWidth, top + ScaleForDpi(kButtonHeight)};
    }
}

void Paint(HWND box, BoxState& state) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(box, &paint);
    RECT client;
    GetClientRect(box, &client);
    Fill(dc, client, GetSysColor(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    Layout layout = Measure(dc, state, client.right);
    if (!state.view.caption.empty()) {
        Fill(dc, layout.caption, GetSysColor(COLOR_ACTIVECAPTION));
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        RECT r = layout.caption;
        r.left += ScaleForDpi(kMargin);
        DrawTextW(dc, state.view.caption.c_str(), -1, &r,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    if (const WCHAR* glyph = IconGlyph(state.view.type)) {
        Fill(dc, layout.icon, IconColor(state.view.type));
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextW(dc, glyph, -1, &layout.icon, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, state.view.text.c_str(), int(state.view.text.size()), &layout.text,
              DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    for (size_t i = 0; i < state.view.buttons.size(); ++i) {
        const RECT& r = state.buttonRects[i];
        const bool selected = int(i) == state.view.selected;
        Fill(dc, r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        Frame(dc, r, GetSysColor(COLOR_WINDOWFRAME));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
        RECT label = r;
        DrawTextW(dc, ButtonLabel(state.view.buttons[i]), -1, &label, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    EndPaint(box, &paint);
}

// Gives -1 for the gaps and everything outside the buttons. The coordinates are read as signed,
// since a point can lie left of or above the client area.
int ButtonAt(const BoxState& state, LPARAM lParam) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    for (size_t i = 0; i < state.view.buttons.size(); ++i)
        if (PtInRect(&state.buttonRects[i], p)) return int(i);
    return -1;
}

LRESULT BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    BoxState* state = StateOf(box);
    // There is no state while CreateWindowExW runs, nor after MessageBoxW has erased the entry, so
    // the messages of creation and destruction take the default path.
    if (!state) return DefWindowProcW(box, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            Paint(box, *state);
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the whole client area, so a separate erase would only flicker.
            return 1;
        case WM_LBUTTONDOWN:
            state->pressed = ButtonAt(*state, lParam);
            if (state->pressed >= 0) {
                Select(*state, state->pressed);
                InvalidateRect(box, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONUP: {
            const int at = ButtonAt(*state, lParam);
            // The release counts only on the button that was pressed, so sliding off cancels the
            // click. The test for 0 is needed because a press and a release both outside the
            // buttons give -1 and would match.
            if (at >= 0 && at == state->pressed) End(box, *state, state->view.buttons[size_t(at)]);
            state->pressed = -1;
            return 0;
        }
        case WM_CLOSE:
            // Not passed on to DefWindowProcW, which would destroy the window while MessageBoxW is
            // still using it.
            End(box, *state, CancelResult(state->view.type));
            return 0;
        default:
            return DefWindowProcW(box, message, wParam, lParam);
    }
}

// Keys of the box, whichever of its windows has the focus.
bool HandleKey(HWND box, BoxState& state, const MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_CHAR) return false;
    if (message.message == WM_CHAR) return true;  // nothing types into a box
    const int count = int(state.view.buttons.size());
    switch (message.wParam) {
        case VK_LEFT:
        case VK_UP:
            // Adding count - 1 steps back without going negative: of three buttons, index 0 gives
            // (0 + 2) % 3 = 2.
            Select(state, (state.view.selected + count - 1) % count);
            break;
        case VK_RIGHT:
        case VK_DOWN:
        case VK_TAB:
            Select(state, (state.view.selected + 1) % count);
            break;
        case VK_RETURN:
        case VK_SPACE:
            End(box, state, state.view.buttons[size_t(state.view.selected)]);
            return true;
        case VK_ESCAPE:
            if (EscapeCloses(state.view.type)) End(box, state, CancelResult(state.view.type));
            return true;
        default:
            return true;
    }
    // Only a moved selection gets here; the other keys have returned already.
    InvalidateRect(box, nullptr, FALSE);
    return true;
}

void EnsureBoxClass() {
    // The static is initialised once even when several threads open their first box together; the
    // others wait for it.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BoxProc;
        wc.lpszClassName = kMessageBoxClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

bool ReadMessageBox(HWND box, MessageBoxView* view) {
    std::lock_guard guard(g_boxLock);
    auto found = g_boxes.find(box);
    if (found == g_boxes.end()) return false;
    // The copy is made under the lock because the state is on another thread's stack; MessageBoxW
    // must take the same lock to erase the entry before that frame goes away.
    if (view) *view = found->second->view;
    return true;
}

bool MessageBoxButtonRect(HWND box, int id, RECT* rect) {
    POINT origin{0, 0};
    RECT r{};
    {
        // The scope ends before ClientToScreen, so no window call is made with g_boxLock held.
        std::lock_guard guard(g_boxLock);
        auto found = g_boxes.find(box);
        if (found == g_boxes.end()) return false;
        const auto& buttons = found->second->view.buttons;
        auto at = std::find(buttons.begin(), buttons.end(), id);
        if (at == buttons.end()) return false;
        r = found->second->buttonRects[at - buttons.begin()];
    }
    ClientToScreen(box, &origin);
    OffsetRect(&r, origin.x, origin.y);
    *rect = r;
    return true;
}

}  // namespace platform::user

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    using namespace platform::user;
    EnsureBoxClass();
    BoxState state;
    state.view.text = text ? text : u"";
    state.view.caption = caption ? caption : u"";
    state.view.type = type;
    state.view.buttons = ButtonsOf(type);
    // The MB_DEFBUTTON value shifted down is a zero-based index: MB_DEFBUTTON3 is 0x200, so 2, and
    // a box with two buttons clamps it to 1.
    state.view.selected = std::min(int((type & MB_DEFMASK) >> 8), int(state.view.buttons.size()) - 1);

    // The owner may be a child window, but it is the top-level window that has to be disabled.
    HWND ownerTop = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
    const ScreenInfo screen = Screen();
    const int width = screen.width;
    // Created hidden and one pixel high, because the real height depends on wrapping the text with
    // the window's own DC and client width.
    HWND box = CreateWindowExW(WS_EX_TOPMOST, kMessageBoxClass, state.view.caption.c_str(),
                               WS_POPUP | WS_BORDER, 0, 0, width, 1, ownerTop, nullptr, nullptr, nullptr);
    if (!box) return 0;
    RECT client;
    GetClientRect(box, &client);
    HDC dc = GetDC(box);
    const int height = Measure(dc, state, client.right).height;
    ReleaseDC(box, dc);
    const int frame = 2 * GetSystemMetrics(SM_CYBORDER);
    const RECT work = screen.workArea;
    const int boxHeight = std::min(height + frame, int(work.bottom - work.top));
    SetWindowPos(box, HWND_TOPMOST, 0, work.top + (work.bottom - work.top - boxHeight) / 2, width, boxHeight,
                 SWP_NOACTIVATE);
    GetClientRect(box, &client);
    PlaceButtons(state, client.right, client.bottom);
    {
        std::lock_guard guard(g_boxLock);
        // Published only after the buttons are placed, so no reader finds empty rectangles. From
        // here until the erase below, the frame must not be left.
        g_boxes[box] = &state;
    }

    // Remembered so that a box opened over an owner that was already disabled, say by another
    // modal, leaves it disabled at the end.
    const bool ownerWasEnabled = ownerTop && IsWindowEnabled(ownerTop);
    if (ownerWasEnabled) EnableWindow(ownerTop, FALSE);
    if (type & MB_ICONMASK) MessageBeep(type & MB_ICONMASK);

    platform::ModalAnswer answer;
    const platform::ModalScript script =
        platform::TakeModalAnswer(platform::ModalKind::MessageBox, state.view.text, &answer);
    if (script == platform::ModalScript::Unanswered) {
        state.ended = true;
        state.result = CancelResult(type);
    } else {
        ShowWindow(box, SW_SHOW);
        SetForegroundWindow(box);
        SetFocus(box);
        RunScriptedModal(
            box, script, answer, [&] { return state.ended; },
            [&](INT_PTR result) { End(box, state, int(result)); },
            [&](MSG& message) {
                return (message.hwnd == box || IsChild(box, message.hwnd)) && HandleKey(box, state, message);
            },
            platform::ModalInput::OwnWindow);
    }
    {
        std::lock_guard guard(g_boxLock);
        g_boxes.erase(box);
    }
    // Enabled before the box is destroyed: with the owner still disabled, the platform would hand
    // activation to some other window.
    if (ownerWasEnabled) EnableWindow(ownerTop, TRUE);
    DestroyWindow(box);
    if (HWND outer = platform::InnermostModalWindow(); outer && IsWindowVisible(outer)) {
        SetActiveWindow(outer);  // the modal it was opened over
    } else if (ownerTop && IsWindow(ownerTop) &&
               GetWindowThreadProcessId(ownerTop, nullptr) == GetCurrentThreadId()) {
        SetActiveWindow(ownerTop);
    }
    return state.ended ? state.result : 0;
}
