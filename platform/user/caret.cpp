// The caret: one per thread, drawn by inverting its rectangle, blinking on the platform clock.
#include "platform/user/caret.h"

#include "platform/user/timers.h"
#include "platform/user/window_system.h"

namespace platform::user {
namespace {

constexpr UINT_PTR kCaretTimerKey = 1;
// CreateCaret copies this into its timer, so a new value reaches only carets created after the
// change.
UINT g_blinkTime = 500;  // TreeLock()

// Inverts the caret's rectangle where its window is visible (TreeLock held).
void Invert(CaretState& caret) {
    Window* w = Find(caret.window);
    if (!w) return;
    Window* top = TopLevelOf(w);
    if (!top->surface) return;
    gdi::Region region = VisibleRegion(w, true);
    POINT origin = OriginInTopLevel(w);
    RECT client = ClientInWindow(w);
    RECT r{caret.pos.x, caret.pos.y, caret.pos.x + caret.width, caret.pos.y + caret.height};
    // The caret position is in client coordinates, so both the window's origin in its top-level
    // window and the client area's offset are added to reach surface coordinates.
    OffsetRect(&r, origin.x + client.left, origin.y + client.top);
    region.Intersect(r);
    gdi::Surface& surface = *top->surface;
    gdi::SurfaceLock lock(surface);
    for (const RECT& piece : region.Rects()) {
        for (int y = piece.top; y < piece.bottom; ++y) {
            // A second inversion restores the pixel, so one routine both draws and erases:
            // 0x123456 becomes 0xEDCBA9 and then 0x123456 again. This holds only while the
            // position, the size and the pixels beneath stay the same between the two calls.
            for (int x = piece.left; x < piece.right; ++x) surface.Set(x, y, ~surface.Get(x, y) & 0xFFFFFF);
        }
    }
}

// Callers change hideLevel or blinkOn first and then call this with TreeLock held. It inverts only
// when the wanted state differs from `drawn`, so repeated calls do not flip the caret.
void Update(CaretState& caret) {
    const bool want = caret.window && caret.hideLevel == 0 && caret.blinkOn;
    if (want != caret.drawn) {
        Invert(caret);
        caret.drawn = want;
    }
}

// Looks in the window's own queue, not the caller's, and gives null when that queue's caret sits
// in another window.
CaretState* CaretOf(HWND window) {
    Window* w = Find(window);
    if (!w || !w->queue || w->queue->caret.window != window) return nullptr;
    return &w->queue->caret;
}

}  // namespace

void HideCaretForPaint(HWND window) {
    TreeGuard guard(TreeLock());
    if (CaretState* caret = CaretOf(window)) {
        // The caret must be off before painting starts: painting over inverted pixels would make
        // the next inversion leave a mark. The count nests with HideCaret.
        ++caret->hideLevel;
        Update(*caret);
    }
}

void ShowCaretAfterPaint(HWND window) {
    TreeGuard guard(TreeLock());
    if (CaretState* caret = CaretOf(window)) {
        // A ShowCaret during the paint may already have brought the level to 0, so it stops there.
        if (caret->hideLevel > 0) --caret->hideLevel;
        Update(*caret);
    }
}

}  // namespace platform::user

using platform::user::TreeGuard;
using platform::user::TreeLock;

BOOL CreateCaret(HWND window, HBITMAP, int width, int height) {
    auto queue = platform::user::CurrentQueue();
    {
        TreeGuard guard(TreeLock());
        platform::user::Window* w = platform::user::Find(window);
        // Only a window of the calling thread's queue can get the caret. The test precedes
        // DestroyCaret, so a refused call leaves the present caret alone.
        if (!w || w->queue != queue) return FALSE;
    }
    // Erases the old caret while its position and size are still known; the reset below would lose
    // them.
    DestroyCaret();
    UINT blink;
    {
        TreeGuard guard(TreeLock());
        platform::user::CaretState& caret = queue->caret;
        caret = platform::user::CaretState{};
        caret.window = window;
        caret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
        caret.height = height > 0 ? height : GetSystemMetrics(SM_CYMENU) / 2;
        caret.hideLevel = 1;  // a new caret is hidden until ShowCaret
        blink = platform::user::g_blinkTime;
    }
    // The callback holds the queue weakly, so the timer does not keep it alive.
    std::weak_ptr<platform::user::MessageQueue> weak = queue;
    platform::user::SetInternalTimer(*queue, platform::user::kCaretTimerKey, blink, [weak] {
        auto owner = weak.lock();
        if (!owner) return;
        TreeGuard guard(TreeLock());
        // The phase flips for a hidden caret too, but Update draws nothing until hideLevel is 0.
        owner->caret.blinkOn = !owner->caret.blinkOn;
        platform::user::Update(owner->caret);
    });
    return TRUE;
}

BOOL DestroyCaret() {
    auto queue = platform::user::CurrentQueue();
    platform::user::KillInternalTimer(*queue, platform::user::kCaretTimerKey);
    TreeGuard guard(TreeLock());
    platform::user::CaretState& caret = queue->caret;
    if (!caret.window) return FALSE;
    // Any level above 0 makes Update erase a drawn caret. The reset has to follow, because Invert
    // needs the window and rectangle.
    caret.hideLevel = 1;
    platform::user::Update(caret);
    caret = platform::user::CaretState{};
    return TRUE;
}

BOOL ShowCaret(HWND window) {
    auto queue = platform::user::CurrentQueue();
    TreeGuard guard(TreeLock());
    platform::user::CaretState& caret = queue->caret;
    // A null window stands for whichever window holds the caret. A caret whose level is already 0
    // gives FALSE.
    if (!caret.window || (window && window != caret.window) || caret.hideLevel == 0) return FALSE;
    --caret.hideLevel;
    caret.blinkOn = true;
    platform::user::Update(caret);
    return TRUE;
}

BOOL HideCaret(HWND window) {
    auto queue = platform::user::CurrentQueue();
    TreeGuard guard(TreeLock());
    platform::user::CaretState& caret = queue->caret;
    if (!caret.window || (window && window != caret.window)) return FALSE;
    // Hides add up: after two of them on a shown caret, two ShowCaret calls are needed.
    ++caret.hideLevel;
    platform::user::Update(caret);
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    auto queue = platform::user::CurrentQueue();
    TreeGuard guard(TreeLock());
    platform::user::CaretState& caret = queue->caret;
    if (!caret.window) return FALSE;
    const bool drawn = caret.drawn;
    // Invert works from caret.pos, so the old place is erased before the position changes.
    if (drawn) {
        platform::user::Invert(caret);
        caret.drawn = false;
    }
    caret.pos = POINT{x, y};
    // Starts in the visible phase, so a moved caret that is not hidden appears at once instead of
    // at the next tick.
    caret.blinkOn = true;
    platform::user::Update(caret);
    return TRUE;
}

BOOL GetCaretPos(POINT* point) {
    auto queue = platform::user::CurrentQueue();
    TreeGuard guard(TreeLock());
    if (!point || !queue->caret.window) return FALSE;
    *point = queue->caret.pos;
    return TRUE;
}

UINT GetCaretBlinkTime() {
    TreeGuard guard(TreeLock());
    return platform::user::g_blinkTime;
}

BOOL SetCaretBlinkTime(UINT milliseconds) {
    if (milliseconds == 0) return FALSE;
    TreeGuard guard(TreeLock());
    platform::user::g_blinkTime = milliseconds;
    return TRUE;
}
