// Window placement: position, size, z-order, showing and hiding, coordinate mapping.
#include <algorithm>

#include "platform/user/screen.h"
#include "platform/user/window_system.h"

using platform::user::Find;
using platform::user::TreeGuard;
using platform::user::TreeLock;
using platform::user::Window;

namespace {

// True when the window belongs to a queue other than the calling thread's; SetWindowPos and
// ShowWindow then rerun themselves on the owning thread. An unknown handle or a window without a
// queue gives false, so the caller carries on and its own lookup deals with it. The lock is
// released on return, before any call is handed to the other thread.
bool OnOtherThread(HWND window) {
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    return w && w->queue && w->queue != platform::user::CurrentQueue();
}

// Everything a moved, resized or newly shown child shows lives in its parent's backing store
// at the old place: the whole subtree paints again.
void InvalidateSubtree(Window* w) {
    RECT client = platform::user::ClientInWindow(w);
    // The region is in client coordinates, so the client rectangle is shifted to start at zero:
    // {2, 20, 102, 80} becomes {0, 0, 100, 60}.
    platform::user::InvalidateClient(
        w, platform::gdi::Region(RECT{0, 0, client.right - client.left, client.bottom - client.top}), true);
    for (Window* child : w->children) InvalidateSubtree(child);
}

// The part of a parent that a child covered at `rect` (the parent's client coordinates).
void InvalidateUnder(Window* parent, const RECT& rect) {
    if (!parent || !platform::user::VisibleChain(parent)) return;
    platform::user::InvalidateClient(parent, platform::gdi::Region(rect), true);
    // Siblings below the child show through where it was.
    for (Window* sibling : parent->children) {
        if (!(sibling->style & WS_VISIBLE)) continue;
        // By now the moved child carries its new rectangle, so it is tested here like its
        // siblings. The loop goes by overlap alone, not by z-order.
        RECT overlap = platform::gdi::IntersectRects(sibling->rect, rect);
        if (platform::gdi::RectEmpty(overlap)) continue;
        RECT client = platform::user::ClientInWindow(sibling);
        // Goes from the parent's client coordinates to the sibling's own. With the sibling at left
        // 50 and its client area 2 further in, an overlap starting at 60 starts at 8.
        OffsetRect(&overlap, -(sibling->rect.left + client.left), -(sibling->rect.top + client.top));
        platform::user::InvalidateClient(sibling, platform::gdi::Region(overlap), true);
        platform::user::DrawNonClient(sibling);
    }
}

// Reorders the parent's child list, which runs from front to back. The caller holds the tree lock,
// and the window must have a parent. HWND_TOP, the window's own handle and a handle that is no
// sibling all end in RaiseInZOrder.
void PlaceInZOrder(Window* w, HWND insertAfter) {
    // HWND_TOPMOST and HWND_NOTOPMOST change the window's topmost state first.
    if (!w->IsChild() && insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (!w->IsChild() && insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    auto& siblings = w->parent->children;
    if (insertAfter == HWND_BOTTOM) {
        std::erase(siblings, w);
        siblings.push_back(w);
        return;
    }
    auto named = [&](Window* s) { return s->handle == insertAfter; };
    // The sibling is looked up before the erase, so the window never leaves the list without a
    // place to return to. Its own handle is excluded because it would no longer be found after the
    // erase.
    if (insertAfter && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST &&
        insertAfter != w->handle && std::find_if(siblings.begin(), siblings.end(), named) != siblings.end()) {
        std::erase(siblings, w);
        // Searched again because the erase shifts the elements. Putting A behind C in A, B, C
        // first leaves B, C and then gives B, C, A.
        siblings.insert(std::find_if(siblings.begin(), siblings.end(), named) + 1, w);
        return;
    }
    platform::user::RaiseInZOrder(w);
}

}  // namespace

// Works in two locked steps with messages between and after them: fill in the proposal, let the
// window alter it, apply it, then activate and notify. Position, size and insert-after handle come
// from pos, so a handler's changes count, while z-order, showing and hiding follow the caller's
// flags.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    // On the owning thread this test is false, so the rerun goes straight through.
    if (OnOtherThread(window)) {
        return BOOL(platform::user::RunOnWindowThread(
            window, [=] { return LRESULT(SetWindowPos(window, insertAfter, x, y, width, height, flags)); }));
    }
    WINDOWPOS pos{window, insertAfter, x, y, width, height, flags};
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w || w == platform::user::Desktop()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Unused arguments are replaced by the current values, so the handler sees real numbers
        // and the new rectangle can be built from pos without testing flags.
        if (flags & SWP_NOMOVE) {
            pos.x = w->rect.left;
            pos.y = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            pos.cx = w->Width();
            pos.cy = w->Height();
        }
    }
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    bool activate = false;
    bool lostActivation = false;
    {
        TreeGuard guard(TreeLock());
        // The lock was free while the message ran and the handler may have destroyed the window,
        // so the earlier pointer cannot be reused.
        Window* w = Find(window);
        if (!w) return FALSE;
        // Both are taken before anything changes: the old place is needed to repaint what was
        // covered, the old visibility to detect a window that has just appeared.
        const RECT oldRect = w->rect;
        const bool wasVisible = platform::user::VisibleChain(w);
        // A negative size counts as zero: x 10 with width -5 gives left 10 and right 10.
        RECT newRect{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
        // A move to the same place counts as no move. This avoids needless painting and tells the
        // WM_WINDOWPOSCHANGED handler what really changed.
        if (newRect.left == oldRect.left && newRect.top == oldRect.top) pos.flags |= SWP_NOMOVE;
        if (newRect.right - newRect.left == oldRect.right - oldRect.left &&
            newRect.bottom - newRect.top == oldRect.bottom - oldRect.top) {
            pos.flags |= SWP_NOSIZE;
        }
        w->rect = newRect;
        if (!(flags & SWP_NOZORDER)) PlaceInZOrder(w, pos.hwndInsertAfter);
        if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
        if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
        const bool isVisible = platform::user::VisibleChain(w);
        const bool sized = !(pos.flags & SWP_NOSIZE);
        const bool moved = !(pos.flags & SWP_NOMOVE);
        // Done before the drawing below, so that the frame is drawn at the new size.
        if (!w->IsChild() && sized) platform::user::ResizeBackingSurface(w);
        // Showing or hiding overrides SWP_NOREDRAW.
        if (!(flags & SWP_NOREDRAW) || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) {
            if (w->IsChild() && wasVisible && (!isVisible || moved || sized))
                InvalidateUnder(w->parent, oldRect);
            const bool reshown = isVisible && !wasVisible;
            // A top-level window that only moves is not painted again, unlike a moved child.
            if (isVisible && (reshown || sized || (moved && w->IsChild()) || (flags & SWP_FRAMECHANGED))) {
                InvalidateSubtree(w);
                platform::user::DrawNonClient(w);
            }
        }
        if (!w->IsChild() && (flags & SWP_SHOWWINDOW) && !(flags & SWP_NOACTIVATE)) activate = true;
        // Only noted here; the activation calls wait until the lock is released.
        if ((flags & SWP_HIDEWINDOW) && wasVisible && !w->IsChild() && w->queue->active == window) {
            lostActivation = true;
        }
    }
    if (activate) {
        SetActiveWindow(window);
    } else if (lostActivation) {
        platform::user::ActivateAfterLoss(window);
    }
    SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Raises without activating, since SetWindowPos activates only together with SWP_SHOWWINDOW.
BOOL BringWindowToTop(HWND window) {
    return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before the call. State is gathered under the lock first,
// and messages and focus changes follow without it.
BOOL ShowWindow(HWND window, int command) {
    if (OnOtherThread(window)) {
        return BOOL(
            platform::user::RunOnWindowThread(window, [=] { return LRESULT(ShowWindow(window, command)); }));
    }
    bool wasVisible, child;
    HWND focusToMove = nullptr;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Looks at the window's own style only, so a child of a hidden parent can still count as
        // visible.
        wasVisible = (w->style & WS_VISIBLE) != 0;
        child = w->IsChild();
        Window* focus = Find(w->queue->focus);
        // Set only when the focus is on this child or somewhere inside it.
        if (child && focus && (focus == w || platform::user::IsDescendant(w, focus)))
            focusToMove = w->parent->handle;
    }
    switch (command) {
        case SW_HIDE:
            if (!wasVisible) return FALSE;
            SendMessageW(window, WM_SHOWWINDOW, FALSE, 0);
            // A hidden child loses the focus to its parent.
            if (focusToMove) SetFocus(focusToMove);
            SetWindowPos(window, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return TRUE;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE: {
            // The handheld has no minimised state on screen: the window goes behind the others.
            {
                TreeGuard guard(TreeLock());
                // Remembered so that the next showing command sends WM_SIZE with SIZE_RESTORED.
                if (Window* w = Find(window)) w->minimized = true;
            }
            if (wasVisible) SendMessageW(window, WM_SHOWWINDOW, FALSE, 0);
            if (focusToMove) SetFocus(focusToMove);
            // SWP_NOZORDER is left out so that HWND_BOTTOM takes effect.
            SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            SendMessageW(window, WM_SIZE, SIZE_MINIMIZED, 0);
            return wasVisible;
        }
        // Every command not handled above shows the window.
        default: {
            bool restored = false;
            {
                TreeGuard guard(TreeLock());
                if (Window* w = Find(window)) {
                    restored = w->minimized;
                    w->minimized = false;
                }
            }
            const bool noActivate = child || command == SW_SHOWNA || command == SW_SHOWNOACTIVATE;
            UINT flags =
                SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (noActivate ? SWP_NOACTIVATE | SWP_NOZORDER : 0);
            if (!wasVisible) SendMessageW(window, WM_SHOWWINDOW, TRUE, 0);
            if (command == SW_MAXIMIZE && !child) {
                RECT work = platform::user::Screen().workArea;
                SetWindowPos(window, HWND_TOP, work.left, work.top, work.right - work.left,
                             work.bottom - work.top, SWP_SHOWWINDOW | (noActivate ? SWP_NOACTIVATE : 0));
            } else if (!wasVisible || !noActivate) {
                // Skipped when the window is already visible and must not be activated. A visible
                // top-level window shown with SW_SHOW is still raised and activated.
                SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, flags);
            }
            if (restored) {
                RECT client;
                GetClientRect(window, &client);
                SendMessageW(window, WM_SIZE, SIZE_RESTORED,
                             MAKELPARAM(WORD(client.right), WORD(client.bottom)));
            }
            return wasVisible;
        }
    }
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The stored rectangle of a child is relative to its parent, so the screen origin is computed
    // instead.
    POINT origin = platform::user::WindowScreenOrigin(w);
    *rect = RECT{origin.x, origin.y, origin.x + w->Width(), origin.y + w->Height()};
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT client = platform::user::ClientInWindow(w);
    *rect = RECT{0, 0, client.right - client.left, client.bottom - client.top};
    return TRUE;
}

// With the client origin at (12, 40), the point (5, 5) becomes (17, 45). On failure the point
// stays unchanged.
BOOL ClientToScreen(HWND window, POINT* point) {
    if (!point) return FALSE;
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) return FALSE;
    POINT origin = platform::user::ClientScreenOrigin(w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (!point) return FALSE;
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) return FALSE;
    POINT origin = platform::user::ClientScreenOrigin(w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// A null handle or the desktop stands for the screen, with origin (0, 0). Mapping from origin
// (100, 50) to (30, 20) adds 70 and 30 to each point.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT fromOrigin{0, 0}, toOrigin{0, 0};
    {
        TreeGuard guard(TreeLock());
        Window* f = from ? Find(from) : nullptr;
        Window* t = to ? Find(to) : nullptr;
        if ((from && !f) || (to && !t)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (f && f != platform::user::Desktop()) fromOrigin = platform::user::ClientScreenOrigin(f);
        if (t && t != platform::user::Desktop()) toOrigin = platform::user::ClientScreenOrigin(t);
    }
    const int dx = fromOrigin.x - toOrigin.x;
    const int dy = fromOrigin.y - toOrigin.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Zero is also a valid result when both origins match; the cleared error tells it from a
    // failure.
    SetLastError(0);
    // Horizontal offset in the low word, vertical in the high word, each cut to 16 bits: -5 is
    // stored as 0xFFFB.
    return int(MAKELONG(WORD(SHORT(dx)), WORD(SHORT(dy))));
}

// Takes the frontmost visible top-level window under the screen point, then goes down one child
// level per pass until no child is hit.
HWND WindowFromPoint(POINT point) {
    TreeGuard guard(TreeLock());
    for (Window* top : platform::user::Desktop()->children) {
        if (!(top->style & WS_VISIBLE)) continue;
        POINT origin = platform::user::WindowScreenOrigin(top);
        if (point.x < origin.x || point.y < origin.y || point.x >= origin.x + top->Width() ||
            point.y >= origin.y + top->Height()) {
            continue;
        }
        Window* found = top;
        for (bool descended = true; descended;) {
            descended = false;
            POINT client = platform::user::ClientScreenOrigin(found);
            // Recomputed at each level because child rectangles are relative to their parent's
            // client area.
            POINT local{point.x - client.x, point.y - client.y};
            for (Window* child : found->children) {
                // Hidden and disabled children are passed over, so the point falls to a sibling
                // behind or to the parent.
                if ((child->style & (WS_VISIBLE | WS_DISABLED)) != WS_VISIBLE) continue;
                if (PtInRect(&child->rect, local)) {
                    found = child;
                    descended = true;
                    break;
                }
            }
        }
        return found->handle;
    }
    return nullptr;
}

// The point is in the parent's client coordinates. Only direct children are tested, hidden and
// disabled ones included; a point outside them all gives the parent if it lies in the client area,
// otherwise null.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
    TreeGuard guard(TreeLock());
    Window* w = Find(parent);
    if (!w) return nullptr;
    for (Window* child : w->children) {
        if (PtInRect(&child->rect, point)) return child->handle;
    }
    RECT client = platform::user::ClientInWindow(w);
    RECT local{0, 0, client.right - client.left, client.bottom - client.top};
    return PtInRect(&local, point) ? parent : nullptr;
}
