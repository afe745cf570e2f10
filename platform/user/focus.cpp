// Keyboard focus, activation, the foreground window and mouse capture.
//
// Focus, the active window and capture belong to each thread; the foreground window is the
// device's. Activation sends WM_NCACTIVATE and WM_ACTIVATE to the window losing it, then to the
// one gaining it; DefWindowProcW then gives the newly active window the focus.
#include <algorithm>

#include "platform/user/remote_windows.h"
#include "platform/user/window_system.h"

using platform::user::Find;
using platform::user::TreeGuard;
using platform::user::TreeLock;
using platform::user::Window;

namespace platform::user {
namespace {

// Shared by all threads, unlike the capture in each message queue: the last SetCapture on any
// thread wins.
HWND g_inputCapture = nullptr;  // TreeLock(): the window that takes all pen input

// A window counts as inside itself, and a handle that no longer exists is inside nothing. The
// caller holds TreeLock().
bool Inside(HWND ancestorHandle, HWND handle) {
    Window* ancestor = Find(ancestorHandle);
    Window* w = Find(handle);
    return ancestor && w && (ancestor == w || IsDescendant(ancestor, w));
}

// Follows the owners to the window at the end of the chain, which is w itself when it has no
// owner.
Window* RootOwner(Window* w) {
    while (w && w->owner) w = w->owner;
    return w;
}

}  // namespace

HWND InputCapture() {
    TreeGuard guard(TreeLock());
    return g_inputCapture;
}

// Drops the references to a window from its thread's queue, so that focus, activation and capture
// do not keep naming it. It takes no lock, so the caller must hold TreeLock(), and it sends no
// messages.
void ForgetWindowState(HWND window) {
    Window* w = Find(window);
    if (!w || !w->queue) return;
    MessageQueue& queue = *w->queue;
    if (queue.focus == window) queue.focus = nullptr;
    if (queue.active == window) queue.active = nullptr;
    if (queue.capture == window) queue.capture = nullptr;
    if (g_inputCapture == window) g_inputCapture = nullptr;
}

void ActivateAfterLoss(HWND lost) {
    HWND next = nullptr;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(lost);
        if (!w) return;
        Window* owner = w->owner;
        // The two-bit mask demands visible and not disabled in one comparison. The owner comes
        // first, so closing a dialog leads back to the window it was opened from.
        if (owner && (owner->style & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE) {
            next = owner->handle;
        } else {
            // Children are kept topmost first, so the first match is the highest one. Windows of
            // another queue are passed over because SetActiveWindow refuses them.
            for (Window* top : Desktop()->children) {
                if (top != w && top->queue == w->queue &&
                    (top->style & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE) {
                    next = top->handle;
                    break;
                }
            }
        }
        // The foreground moves on only if the lost window held it; another window's foreground is
        // left alone.
        if (ForegroundWindow() == lost) ForegroundWindow() = next;
    }
    // Called outside the guarded block because it sends messages. A null next leaves the thread
    // with no active window.
    SetActiveWindow(next);
}

}  // namespace platform::user

HWND SetActiveWindow(HWND window) {
    auto queue = platform::user::CurrentQueue();
    HWND old;
    bool minimized = false;
    {
        TreeGuard guard(TreeLock());
        Window* w = window ? Find(window) : nullptr;
        // Children and windows of other threads cannot be active here, which is why
        // SetForegroundWindow hands the call to the owning thread. A null window is allowed and
        // just deactivates.
        if (window && (!w || w->IsChild() || w->queue != queue)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        old = queue->active;
        if (old == window) return old;
        if (w) minimized = w->minimized;
    }
    // Messages go out without the lock, as their handlers may call back into these functions or
    // destroy windows. That is why the window is looked up again below.
    if (old && IsWindow(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(window));
    }
    {
        TreeGuard guard(TreeLock());
        Window* w = window ? Find(window) : nullptr;
        if (window && !w) return old;
        queue->active = window;
        // Deactivating with null leaves the foreground window and the z-order as they are.
        if (w) {
            platform::user::ForegroundWindow() = window;
            platform::user::RaiseInZOrder(w);
            // Recorded on the window at the end of the owner chain, where GetLastActivePopup looks
            // for it. A window without an owner records itself.
            if (Window* root = platform::user::RootOwner(w)) root->lastActivePopup = w;
        }
    }
    if (window) {
        SendMessageW(window, WM_NCACTIVATE, TRUE, 0);
        SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, minimized ? 1 : 0),
                     reinterpret_cast<LPARAM>(old));
    }
    // A focus left in a window that is no longer active is taken away.
    HWND focus;
    {
        TreeGuard guard(TreeLock());
        focus = queue->focus;
        // A focus already inside the new active window is kept. With a null window no focus
        // qualifies, so whatever is left is removed.
        if (focus && window && platform::user::Inside(window, focus)) focus = nullptr;
    }
    if (focus) SetFocus(nullptr);
    return old;
}

HWND GetActiveWindow() {
    auto queue = platform::user::CurrentQueue();
    TreeGuard guard(TreeLock());
    return queue->active;
}

HWND SetFocus(HWND window) {
    auto queue = platform::user::CurrentQueue();
    HWND old;
    HWND top = nullptr;
    {
        TreeGuard guard(TreeLock());
        old = queue->focus;
        if (window) {
            Window* w = Find(window);
            // The focus belongs to the thread, so a window of another thread is refused.
            if (!w || w->queue != queue) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (old == window) return old;
            Window* topLevel = platform::user::TopLevelOf(w);
            // A control in an inactive top-level window gets that window activated first.
            if (topLevel->handle != queue->active) top = topLevel->handle;
        }
    }
    // The answer is the focus before the call, even when activation moved it meanwhile.
    const HWND previous = old;
    if (top) {
        SetActiveWindow(top);
        TreeGuard guard(TreeLock());
        // Activation can move the focus, for example when a dialog restores its saved control, so
        // it is read again. If it already landed on the requested window, the messages below would
        // be repeats.
        old = queue->focus;
        if (old == window) return previous;
    }
    // Sent before queue->focus changes, so GetFocus inside the handler still names the window
    // losing it.
    if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    {
        TreeGuard guard(TreeLock());
        // The WM_KILLFOCUS handler may have destroyed the window; the stored focus is then left
        // unchanged.
        if (window && !Find(window)) return previous;
        queue->focus = window;
    }
    if (window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return previous;
}

HWND GetFocus() {
    auto queue = platform::user::CurrentQueue();
    TreeGuard guard(TreeLock());
    return queue->focus;
}

HWND GetLastActivePopup(HWND window) {
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) return nullptr;
    Window* popup = w->lastActivePopup;
    // A popup that is hidden or disabled could not take the activation, so the window itself is
    // the answer.
    if (popup && popup != w && (popup->style & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE)
        return popup->handle;
    return window;
}

BOOL SetForegroundWindow(HWND window) {
    // Bit 0 of the handle asks for the window's last active owned popup as well.
    const bool withPopups = (reinterpret_cast<uintptr_t>(window) & 1) != 0;
    window = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) & ~uintptr_t(1));
    if (platform::IsRemoteWindow(window))
        return platform::user::ForegroundRemoteWindow(window) ? TRUE : FALSE;
    if (withPopups) window = GetLastActivePopup(window);
    // A minimised window is out of sight; brought to the front it is shown again, as the
    // device's shell does when a program is switched to.
    bool minimized = false;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (w && w != platform::user::Desktop()) minimized = platform::user::TopLevelOf(w)->minimized;
        if (minimized) window = platform::user::TopLevelOf(w)->handle;
    }
    if (minimized) ShowWindow(window, SW_RESTORE);
    // Shared pointers keep the queues alive after the lock is released, even if a thread ends
    // meanwhile.
    std::shared_ptr<platform::user::MessageQueue> queue, previousQueue;
    HWND previous;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w || w == platform::user::Desktop()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        w = platform::user::TopLevelOf(w);
        window = w->handle;
        queue = w->queue;
        previous = platform::user::ForegroundWindow();
        if (Window* p = Find(previous)) previousQueue = p->queue;
        // The foreground changes at once, while activation follows through each owning thread's
        // queue.
        platform::user::ForegroundWindow() = window;
        platform::user::RaiseInZOrder(w);
    }
    // Activation happens on the threads that own the windows.
    if (previousQueue && previousQueue != queue) {
        // SetActiveWindow works on the calling thread's queue, so the previous thread has to
        // deactivate its own window.
        platform::user::PostTaskToQueue(previousQueue, [] { return LRESULT(SetActiveWindow(nullptr)); });
    }
    if (queue == platform::user::CurrentQueue()) {
        SetActiveWindow(window);
    } else {
        platform::user::PostTaskToQueue(queue, [window] { return LRESULT(SetActiveWindow(window)); });
    }
    return TRUE;
}

HWND GetForegroundWindow() {
    TreeGuard guard(TreeLock());
    return platform::user::ForegroundWindow();
}

HWND SetCapture(HWND window) {
    auto queue = platform::user::CurrentQueue();
    HWND old;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        // Another thread's window cannot be captured; null then looks the same as having had no
        // earlier capture.
        if (!w || w->queue != queue) return nullptr;
        old = queue->capture;
        queue->capture = window;
        platform::user::g_inputCapture = window;
    }
    // The old holder is told after the change, and not at all when the same window captures again.
    if (old && old != window) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return old;
}

BOOL ReleaseCapture() {
    auto queue = platform::user::CurrentQueue();
    HWND old;
    {
        TreeGuard guard(TreeLock());
        old = queue->capture;
        queue->capture = nullptr;
        // Releasing on one thread must not end a capture that another thread has taken since.
        if (platform::user::g_inputCapture == old) platform::user::g_inputCapture = nullptr;
    }
    if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    auto queue = platform::user::CurrentQueue();
    TreeGuard guard(TreeLock());
    return queue->capture;
}
