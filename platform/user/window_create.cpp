// Window creation and destruction.
#include <algorithm>

#include "platform/user/screen.h"
#include "platform/user/window_class.h"

using platform::user::Find;
using platform::user::TreeGuard;
using platform::user::TreeLock;
using platform::user::Window;

namespace {

constexpr DWORD kErrorCannotFindClass = 1407;
constexpr DWORD kErrorChildWithoutParent = 1406;

// Largest window side: coordinates beyond it are clamped (the backing store is sized by them).
constexpr int kMaxWindowSide = 8192;

// Negative sides become 0.
int ClampSide(int side) {
    return std::clamp(side, 0, kMaxWindowSide);
}

void SendDestroyMessages(HWND window) {
    // WM_DESTROY goes to a window before its children: they still exist while it runs.
    SendMessageW(window, WM_DESTROY, 0, 0);
    // Handles are copied under the lock and the messages sent without it. A handler may add or
    // free children, which would upset a walk over the live list or leave a stale pointer.
    std::vector<HWND> children;
    {
        TreeGuard guard(TreeLock());
        if (Window* w = Find(window)) {
            for (Window* child : w->children) children.push_back(child->handle);
        }
    }
    for (HWND child : children) SendDestroyMessages(child);
}

void SendFinalMessages(HWND window) {
    // WM_NCDESTROY goes to the children first: it is the last message a window gets.
    std::vector<HWND> children;
    {
        TreeGuard guard(TreeLock());
        if (Window* w = Find(window)) {
            for (Window* child : w->children) children.push_back(child->handle);
        }
    }
    for (HWND child : children) SendFinalMessages(child);
    SendMessageW(window, WM_NCDESTROY, 0, 0);
    // Cleared after WM_NCDESTROY, whose handler may still set a timer or post a message, and
    // before FreeWindow, because KillWindowTimers finds the queue through the window.
    platform::user::KillWindowTimers(window);
    platform::user::RemovePostedFor(window);
    TreeGuard guard(TreeLock());
    // Looked up again, since the handlers above ran without the lock.
    if (Window* w = Find(window)) {
        platform::user::ForgetWindowState(window);
        platform::user::FreeWindow(w);
    }
}

}  // namespace

// The window is built and linked into the tree under the lock. Then its procedure hears
// WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE without the lock, and it is shown last if asked. The
// calling thread's queue becomes the window's, and DestroyWindow accepts no other thread.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parentHandle, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
    auto windowClass = platform::user::FindClass(className);
    if (!windowClass) {
        SetLastError(kErrorCannotFindClass);
        return nullptr;
    }
    auto queue = platform::user::CurrentQueue();
    HWND handle;
    {
        TreeGuard guard(TreeLock());
        Window* desktop = platform::user::Desktop();
        Window* parent = parentHandle ? Find(parentHandle) : nullptr;
        if (parentHandle && !parent) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && !parent) {
            SetLastError(kErrorChildWithoutParent);
            return nullptr;
        }
        auto w = std::make_unique<Window>();
        w->windowClass = windowClass;
        w->queue = queue;
        w->procedure = windowClass->info.lpfnWndProc;
        // Visibility is held back until the creation messages are done; ShowWindow at the end sets
        // it.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->instance = instance;
        w->id = reinterpret_cast<UINT_PTR>(menu);
        w->extra.assign(size_t(windowClass->info.cbWndExtra), 0);
        if (style & WS_CHILD) {
            w->parent = parent;
            // A default x decides y as well, and a default width the height: CW_USEDEFAULT with y
            // 50 places a child at 0, 0.
            if (x == CW_USEDEFAULT) x = y = 0;
            if (width == CW_USEDEFAULT) width = height = 0;
        } else {
            // Top-level windows always clip each other; a given parent becomes the owner.
            w->style |= WS_CLIPSIBLINGS;
            w->parent = desktop;
            w->owner = parent ? platform::user::TopLevelOf(parent) : nullptr;
            // The handheld's default placement is the work area.
            RECT work = platform::user::Screen().workArea;
            if (x == CW_USEDEFAULT) {
                x = work.left;
                y = work.top;
            }
            if (width == CW_USEDEFAULT) {
                width = work.right - work.left;
                height = work.bottom - work.top;
            }
        }
        // Only the stored rectangle is clamped: a width of 9000 is kept as 8192, while
        // CREATESTRUCTW below still carries 9000.
        w->rect = RECT{x, y, x + ClampSide(width), y + ClampSide(height)};
        // The parent's list holds plain pointers; ownership passes to NewHandle below, which
        // empties w.
        Window* raw = w.get();
        raw->parent->children.push_back(raw);
        platform::user::RaiseInZOrder(raw);
        handle = platform::user::NewHandle(std::move(w));
        if (!(style & WS_CHILD)) platform::user::ResizeBackingSurface(raw);
    }
    if (!(style & WS_CHILD)) platform::user::StartWindowServiceOnce();

    // The fields are filled by position and run against the parameter order: height before width,
    // y before x.
    CREATESTRUCTW create{parameter, instance, menu,        parentHandle, height,    width,
                         y,         x,        LONG(style), windowName,   className, exStyle};
    // Zero refuses the window. WM_CREATE has not run, so it gets no WM_DESTROY, just WM_NCDESTROY
    // before it is freed.
    if (!SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        SendFinalMessages(handle);
        return nullptr;
    }
    // A refusal here takes the full way through DestroyWindow, so the procedure can undo its work
    // in WM_DESTROY.
    if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    RECT client;
    POINT origin;
    {
        TreeGuard guard(TreeLock());
        // A WM_CREATE handler may have destroyed, moved or resized the window, so it is looked up
        // and measured afresh.
        Window* w = Find(handle);
        if (!w) return nullptr;
        client = platform::user::ClientInWindow(w);
        origin = POINT{w->rect.left + client.left, w->rect.top + client.top};
    }
    SendMessageW(handle, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(WORD(client.right - client.left), WORD(client.bottom - client.top)));
    SendMessageW(handle, WM_MOVE, 0, MAKELPARAM(WORD(origin.x), WORD(origin.y)));
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    // Handlers of the last messages may destroy the window too; the caller then gets null instead
    // of a dead handle.
    return IsWindow(handle) ? handle : nullptr;
}

BOOL DestroyWindow(HWND window) {
    std::vector<HWND> owned;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w || w == platform::user::Desktop()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->queue != platform::user::CurrentQueue()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A handler that calls DestroyWindow again during the teardown gets TRUE at once, and the
        // messages are not sent twice. The mark covers the whole subtree, so this holds for the
        // children too.
        if (w->destroying) return TRUE;
        std::function<void(Window*)> mark = [&](Window* x) {
            x->destroying = true;
            for (Window* child : x->children) mark(child);
        };
        mark(w);
        // Owners are set on top-level windows, which are the desktop's children, so this list is
        // enough. Handles are collected because each nested DestroyWindow changes it.
        for (Window* other : platform::user::Desktop()->children) {
            if (other->owner == w) owned.push_back(other->handle);
        }
    }
    // Owned windows go first, then the window leaves the screen, then its messages.
    for (HWND handle : owned) DestroyWindow(handle);
    if (IsWindowVisible(window)) {
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A hidden window may still be the active one; a focus inside a child goes to its parent.
    if (GetActiveWindow() == window) platform::user::ActivateAfterLoss(window);
    HWND focus = GetFocus();
    // Focus and capture are settled while the tree is intact, since IsChild and GetParent need the
    // windows in place.
    if (focus && (focus == window || IsChild(window, focus)) &&
        (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) {
        SetFocus(GetParent(window));
    }
    if (GetCapture() && (GetCapture() == window || IsChild(window, GetCapture()))) ReleaseCapture();
    // Two passes: the subtree hears WM_DESTROY before anything in it is freed. For a parent P with
    // a child C the order is WM_DESTROY to P, then C, then WM_NCDESTROY to C, then P.
    SendDestroyMessages(window);
    SendFinalMessages(window);
    return TRUE;
}
