// Device input: pen, keys, typed text and input-method results, routed as on the platform.
// Pen input goes to the capture window, else to the window under the pen (a disabled window
// takes none); keys and text go to the focus window of the foreground window's thread.
#include <algorithm>
#include <mutex>

#include "platform/clock.h"
#include "platform/user/keyboard.h"
#include "platform/user/scroll_bar.h"
#include "platform/user/window_system.h"

namespace platform::user {
namespace {

// Turns injected device events into messages on the queue of the window or thread that should get
// them. Injections hold g_penLock while they route and post, and it also guards g_pen. Route picks
// the pen's target, and InjectPen then posts a client message or hands a press on the frame to
// StartScrollBar; once that sets scrollWindow, moves and the release go to TrackScrollBar instead.
// Keys, characters and composed text skip that routing and go to the queue KeyQueue finds.
struct PenState {
    bool down = false;
    HWND lastDownWindow = nullptr;
    uint64_t lastDownTime = 0;
    POINT lastDownPoint{0, 0};
    bool lastWasDoubleClick = false;
    // A scroll bar the pen works on, instead of a client area.
    HWND scrollWindow = nullptr;
    int scrollBar = SB_VERT;
    bool draggingThumb = false;
    int grabOffset = 0;
};

std::mutex g_penLock;  // serialises injections; taken before TreeLock()
PenState g_pen;

// Where one pen event goes. A null window means nothing takes it. The queue is held by shared_ptr,
// so it outlives the tree lock and even the window.
struct Routed {
    HWND window = nullptr;
    std::shared_ptr<MessageQueue> queue;
    POINT client{0, 0};
    bool inClient = true;
    UINT classStyle = 0;
    HWND top = nullptr;
};

Routed Route(int x, int y) {
    Routed routed;
    HWND capture = InputCapture();
    HWND target = capture ? capture : WindowFromPoint(POINT{x, y});
    TreeGuard guard(TreeLock());
    Window* w = Find(target);
    if (!w || !w->queue) return routed;
    if (!capture && (w->style & WS_DISABLED)) return routed;
    routed.window = target;
    routed.queue = w->queue;
    POINT origin = ClientScreenOrigin(w);
    routed.client = POINT{x - origin.x, y - origin.y};
    RECT client = ClientInWindow(w);
    // Under capture each point counts as client area, so a drag that leaves the window still
    // reports moves. Otherwise the right and bottom edges are exclusive: in a client 100 wide, x =
    // 99 is inside and x = 100 is not.
    routed.inClient = capture || (routed.client.x >= 0 && routed.client.y >= 0 &&
                                  routed.client.x < client.right - client.left &&
                                  routed.client.y < client.bottom - client.top);
    routed.classStyle = w->windowClass->info.style;
    routed.top = TopLevelOf(w)->handle;
    return routed;
}

// Reads the device's key state, not the receiving thread's, so the flags describe the moment of
// the touch however late the message is handled.
WPARAM KeyFlags(bool penDown) {
    WPARAM flags = penDown ? MK_LBUTTON : 0;
    if (DeviceKeyDown(VK_SHIFT)) flags |= MK_SHIFT;
    if (DeviceKeyDown(VK_CONTROL)) flags |= MK_CONTROL;
    return flags;
}

void Post(const Routed& routed, UINT message, WPARAM wParam, LPARAM lParam, POINT screen) {
    PostToQueue(routed.queue, MSG{routed.window, message, wParam, lParam, 0, screen});
}

// A pen touching a standard scroll bar: the window hears WM_VSCROLL or WM_HSCROLL.
bool StartScrollBar(const Routed& routed, POINT screen) {
    TreeGuard guard(TreeLock());
    Window* w = Find(routed.window);
    if (!w) return false;
    POINT origin = WindowScreenOrigin(w);
    // The bars lie outside the client area, so the point is taken relative to the window's own
    // corner.
    POINT local{screen.x - origin.x, screen.y - origin.y};
    for (int bar : {SB_VERT, SB_HORZ}) {
        ScrollBarParts parts = GetScrollBarParts(w, bar);
        if (!parts.present || !PtInRect(&parts.bar, local)) continue;
        const UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
        const int along = bar == SB_VERT ? local.y : local.x;
        const int thumbStart = bar == SB_VERT ? parts.thumb.top : parts.thumb.left;
        const int thumbEnd = bar == SB_VERT ? parts.thumb.bottom : parts.thumb.right;
        WORD code;
        g_pen.scrollWindow = routed.window;
        g_pen.scrollBar = bar;
        g_pen.draggingThumb = false;
        if (PtInRect(&parts.lineUp, local)) {
            code = SB_LINEUP;
        } else if (PtInRect(&parts.lineDown, local)) {
            code = SB_LINEDOWN;
        } else if (thumbEnd > thumbStart && along >= thumbStart && along < thumbEnd) {
            // Grabbing the thumb posts nothing yet. With the thumb at 30 to 50, a press at 40
            // starts a drag with grabOffset 10, while 20 pages up and 70 pages down.
            g_pen.draggingThumb = true;
            g_pen.grabOffset = along - thumbStart;
            w->scroll[bar == SB_VERT ? 1 : 0].tracking = true;
            w->scroll[bar == SB_VERT ? 1 : 0].trackPos = w->scroll[bar == SB_VERT ? 1 : 0].pos;
            return true;
        } else {
            code = along < thumbStart ? SB_PAGEUP : SB_PAGEDOWN;
        }
        PostToQueue(w->queue, MSG{routed.window, message, code, 0, 0, screen});
        return true;
    }
    return false;
}

void TrackScrollBar(PenAction action, POINT screen) {
    TreeGuard guard(TreeLock());
    Window* w = Find(g_pen.scrollWindow);
    const int bar = g_pen.scrollBar;
    const UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    // The window can be destroyed in mid-gesture; forgetting it lets later pen events route
    // normally.
    if (!w) {
        g_pen.scrollWindow = nullptr;
        return;
    }
    ScrollBarState& state = w->scroll[bar == SB_VERT ? 1 : 0];
    if (g_pen.draggingThumb) {
        ScrollBarParts parts = GetScrollBarParts(w, bar);
        POINT origin = WindowScreenOrigin(w);
        const int along = bar == SB_VERT ? screen.y - origin.y : screen.x - origin.x;
        // Subtracting grabOffset keeps the thumb from jumping to the pen. Grabbed 5 in, with the
        // track starting at 16 and the pen now at 61, the thumb's offset in the track is 61 - 5 -
        // 16 = 40.
        const int pos = ScrollPosForThumb(w, bar, along - g_pen.grabOffset - parts.trackStart);
        state.trackPos = pos;
        // The message has room for only 16 bits of position; trackPos keeps the full value.
        const WORD code = action == PenAction::Up ? SB_THUMBPOSITION : SB_THUMBTRACK;
        PostToQueue(w->queue, MSG{w->handle, message, MAKEWPARAM(code, WORD(pos)), 0, 0, screen});
        if (action == PenAction::Up) state.tracking = false;
    }
    // Arrow and page presses reach here too: they posted their one code on the press, moves add
    // nothing, and the release posts only SB_ENDSCROLL.
    if (action == PenAction::Up) {
        PostToQueue(w->queue, MSG{w->handle, message, SB_ENDSCROLL, 0, 0, screen});
        g_pen.scrollWindow = nullptr;
    }
}

// The queue of the foreground window's thread, which takes the device's keys.
std::shared_ptr<MessageQueue> KeyQueue() {
    TreeGuard guard(TreeLock());
    Window* foreground = Find(ForegroundWindow());
    return foreground ? foreground->queue : nullptr;
}

// Keys that share a scan code with another key need this flag to be told apart: VK_LEFT and keypad
// 4 are both 0x4B in kKeys.
bool Extended(int key) {
    switch (key) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_INSERT:
        case VK_DELETE:
        case VK_DIVIDE:
        case VK_RCONTROL:
        case VK_RMENU:
        case VK_CANCEL:
            return true;
        default:
            return false;
    }
}

}  // namespace
}  // namespace platform::user

void platform::InjectPen(PenAction action, int x, int y) {
    using namespace platform::user;
    std::lock_guard penGuard(g_penLock);
    const POINT screen{x, y};
    if (g_pen.scrollWindow && action != PenAction::Down) {
        TrackScrollBar(action, screen);
        if (action == PenAction::Up) g_pen.down = false;
        return;
    }
    Routed routed = Route(x, y);
    // Recorded before the window check, so lifting the pen over no window still clears the button
    // flag for later moves.
    if (action == PenAction::Down) g_pen.down = true;
    if (action == PenAction::Up) g_pen.down = false;
    if (!routed.window) return;
    if (action == PenAction::Down) {
        // Touching a window of an inactive program activates it first, unless the window
        // answers WM_MOUSEACTIVATE with a no-activate code: on its own thread, before the touch
        // is dispatched (tasks come before posted messages).
        if (GetForegroundWindow() != routed.top) {
            HWND top = routed.top;
            HWND target = routed.window;
            const LPARAM hit = MAKELPARAM(routed.inClient ? HTCLIENT : HTBORDER, WM_LBUTTONDOWN);
            PostTaskToQueue(routed.queue, [top, target, hit] {
                LRESULT answer = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), hit);
                if (answer == MA_NOACTIVATE || answer == MA_NOACTIVATEANDEAT) return LRESULT(0);
                return LRESULT(SetForegroundWindow(top));
            });
        }
        if (!routed.inClient) {
            StartScrollBar(routed, screen);
            return;
        }
    } else if (!routed.inClient) {
        return;
    }
    // Captured points can be negative; the casts keep the low 16 bits, so x = -3 travels as 0xFFFD
    // and reads back as -3 when taken as signed.
    const LPARAM position = MAKELPARAM(WORD(SHORT(routed.client.x)), WORD(SHORT(routed.client.y)));
    switch (action) {
        case PenAction::Down: {
            const uint64_t now = ClockTickMs();
            const int slack = GetSystemMetrics(SM_CXDOUBLECLK);
            // lastWasDoubleClick stops a third quick press from pairing with the second: four in a
            // row give down, double, down, double. Without CS_DBLCLKS each press is a plain down.
            const bool doubleClick =
                (routed.classStyle & CS_DBLCLKS) && !g_pen.lastWasDoubleClick &&
                g_pen.lastDownWindow == routed.window && now - g_pen.lastDownTime <= GetDoubleClickTime() &&
                std::abs(x - g_pen.lastDownPoint.x) <= slack && std::abs(y - g_pen.lastDownPoint.y) <= slack;
            g_pen.lastDownWindow = routed.window;
            g_pen.lastDownTime = now;
            g_pen.lastDownPoint = screen;
            g_pen.lastWasDoubleClick = doubleClick;
            Post(routed, doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, KeyFlags(true), position, screen);
            break;
        }
        case PenAction::Move:
            Post(routed, WM_MOUSEMOVE, KeyFlags(g_pen.down), position, screen);
            break;
        case PenAction::Up:
            Post(routed, WM_LBUTTONUP, KeyFlags(false), position, screen);
            break;
    }
}

void platform::InjectKey(int virtualKey, bool down) {
    using namespace platform::user;
    std::lock_guard penGuard(g_penLock);
    // Must be read before NoteDeviceKey overwrites it: it tells an auto-repeat from a first press.
    const bool wasDown = DeviceKeyDown(virtualKey);
    NoteDeviceKey(virtualKey, down);
    if (virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU) {
        // A plain modifier code also counts as its left-hand key, as NoteKeyMessage does for the
        // thread's state.
        NoteDeviceKey(virtualKey == VK_SHIFT     ? VK_LSHIFT
                      : virtualKey == VK_CONTROL ? VK_LCONTROL
                                                 : VK_LMENU,
                      down);
    }
    std::shared_ptr<MessageQueue> queue = KeyQueue();
    if (!queue) return;
    const bool alt = DeviceKeyDown(VK_MENU);
    // Repeat count 1 in the low word, scan code from bit 16, bit 30 for a key that was down, bit
    // 31 for a release. For 'A' (0x1E) without Alt, a first press gives 0x001E0001, a repeat
    // 0x401E0001, and a release has 0xC01E0001 in its low 32 bits.
    LPARAM data = 1 | LPARAM(ScanCodeForKey(virtualKey)) << 16;
    if (Extended(virtualKey)) data |= KF_EXTENDED_BIT;
    if (alt) data |= KF_ALTDOWN_BIT;
    if (wasDown) data |= LPARAM(1) << 30;
    if (!down) data |= LPARAM(1) << 30 | LPARAM(1) << 31;
    // With Alt held keys come as system keys (and so they do where nothing has the focus).
    const UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    PostToQueue(queue, MSG{kFocusWhenTaken, message, WPARAM(virtualKey), data, 0, {}});
}

void platform::InjectChar(WCHAR character) {
    using namespace platform::user;
    std::lock_guard penGuard(g_penLock);
    if (std::shared_ptr<MessageQueue> queue = KeyQueue()) {
        PostToQueue(queue, MSG{kFocusWhenTaken, WM_CHAR, character, 1, 0, {}});
    }
}

void platform::InjectButtonAction(std::function<void()> action) {
    using namespace platform::user;
    {
        std::lock_guard penGuard(g_penLock);
        if (std::shared_ptr<MessageQueue> queue = KeyQueue(); queue && PostInputTask(queue, action)) return;
    }
    // Reached when there is no queue or it declines the task. g_penLock is released by then, so an
    // action that injects input itself does not deadlock on the non-recursive mutex.
    action();
}

void platform::InjectImeResult(const std::u16string& text) {
    using namespace platform::user;
    std::lock_guard penGuard(g_penLock);
    std::shared_ptr<MessageQueue> queue = KeyQueue();
    if (!queue || text.empty()) return;
    HWND target = nullptr;
    {
        TreeGuard guard(TreeLock());
        target = queue->focus ? queue->focus : queue->active;
        Window* w = Find(target);
        if (!w) return;
        // Stored before the messages are posted, because a handler of WM_IME_COMPOSITION fetches
        // the text from the window through ImmGetCompositionStringW.
        w->imeResult = text;
    }
    PostToQueue(queue, MSG{target, WM_IME_STARTCOMPOSITION, 0, 0, 0, {}});
    PostToQueue(queue, MSG{target, WM_IME_COMPOSITION, text.back(), LPARAM(GCS_RESULTSTR), 0, {}});
    PostToQueue(queue, MSG{target, WM_IME_ENDCOMPOSITION, 0, 0, 0, {}});
}

UINT GetDoubleClickTime() {
    return 500;
}
