// The window tree: parents, owners, siblings, enumeration, search, state and text.
#include <algorithm>

#include "platform/user/remote_windows.h"
#include "platform/user/window_class.h"
#include "platform/user/window_system.h"

using platform::user::Find;
using platform::user::TreeGuard;
using platform::user::TreeLock;
using platform::user::Window;

namespace {

// Folds ASCII letters only; other letters must match exactly.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = char16_t(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

// A null class or text accepts anything, whereas an empty text matches only a window with an empty
// text.
bool Matches(const std::u16string& className, const std::u16string& text, LPCWSTR wantedClass,
             LPCWSTR wantedText) {
    if (wantedClass && !EqualNoCase(className, wantedClass)) return false;
    return !wantedText || EqualNoCase(text, wantedText);
}

// A class given by its atom is searched for by its name; an unknown atom matches nothing.
std::u16string ClassNameFor(LPCWSTR wanted) {
    if (!IS_INTRESOURCE(wanted)) return std::u16string(wanted);
    auto windowClass = platform::user::FindClass(wanted);
    // FindWindowW passes this on through c_str(), where the leading NUL makes it an empty name,
    // which differs from that of any named class.
    return windowClass ? windowClass->name : std::u16string(1, u'\0');
}

// Handles are kept in place of pointers, so callbacks can run without the lock and a window
// destroyed meanwhile is noticed by IsWindow.
std::vector<HWND> Snapshot(const std::vector<Window*>& windows) {
    std::vector<HWND> handles;
    handles.reserve(windows.size());
    for (Window* w : windows) handles.push_back(w->handle);
    return handles;
}

// Cuts the text to fit and always leaves room for the terminator. Ten characters into a buffer of
// 8 copy 7, and 7 is returned, the terminator not counted.
int CopyText(const std::u16string& text, LPWSTR out, int outSize) {
    if (!out || outSize <= 0) return 0;
    size_t n = std::min(text.size(), size_t(outSize - 1));
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return int(n);
}

}  // namespace

HWND GetParent(HWND window) {
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) return nullptr;
    // As on the platform: the parent of a child, the owner of a popup.
    if (w->IsChild()) return w->parent ? w->parent->handle : nullptr;
    // An owned window without WS_POPUP reports no parent; GetWindow with GW_OWNER still gives its
    // owner.
    return (w->style & WS_POPUP) && w->owner ? w->owner->handle : nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
    TreeGuard guard(TreeLock());
    Window* w = Find(child);
    Window* parent = newParent ? Find(newParent) : platform::user::Desktop();
    // A window must not end up under itself or one of its own descendants, since that would close
    // the tree into a loop.
    if (!w || !parent || parent == w || platform::user::IsDescendant(w, parent)) return nullptr;
    HWND old = w->parent ? w->parent->handle : nullptr;
    // Taken out of the old list before joining the new one, so the window is never listed under
    // two parents.
    std::erase(w->parent->children, w);
    w->parent = parent;
    parent->children.push_back(w);
    platform::user::RaiseInZOrder(w);
    // A window directly under the desktop needs a backing surface of its own, as the framebuffer
    // is composed from those. A child gives its surface up. WS_CHILD is kept in step with the new
    // place.
    if (parent == platform::user::Desktop()) {
        w->style &= ~WS_CHILD;
        platform::user::ResizeBackingSurface(w);
    } else {
        w->style |= WS_CHILD;
        w->surface.reset();
    }
    // Client coordinates begin at zero, so the whole client area is marked for repainting in its
    // new place by its size alone.
    RECT client = platform::user::ClientInWindow(w);
    platform::user::InvalidateClient(
        w, platform::gdi::Region(RECT{0, 0, client.right - client.left, client.bottom - client.top}), true);
    return old;
}

HWND GetWindow(HWND window, UINT command) {
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) return nullptr;
    // The first child and the owner are answered before the parent check, as neither depends on
    // siblings.
    if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
    if (command == GW_OWNER) return w->owner ? w->owner->handle : nullptr;
    if (!w->parent) return nullptr;
    const auto& siblings = w->parent->children;
    auto self = std::find(siblings.begin(), siblings.end(), w);
    switch (command) {
        case GW_HWNDFIRST:
            return siblings.front()->handle;
        case GW_HWNDLAST:
            return siblings.back()->handle;
        // The list goes from top to bottom, so the next window is the one below and the previous
        // one the one above. At either end the answer is null.
        case GW_HWNDNEXT:
            return self + 1 == siblings.end() ? nullptr : (*(self + 1))->handle;
        case GW_HWNDPREV:
            return self == siblings.begin() ? nullptr : (*(self - 1))->handle;
        default:
            return nullptr;
    }
}

HWND GetAncestor(HWND window, UINT flags) {
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) return nullptr;
    switch (flags) {
        case GA_PARENT:
            return w->parent ? w->parent->handle : nullptr;
        case GA_ROOT:
            return platform::user::TopLevelOf(w)->handle;
        case GA_ROOTOWNER: {
            // Owners are followed from the top-level window, so a control in an owned dialog leads
            // through the dialog to the window at the end of its owner chain.
            Window* root = platform::user::TopLevelOf(w);
            while (root->owner) root = root->owner;
            return root->handle;
        }
        default:
            return nullptr;
    }
}

HWND GetDesktopWindow() {
    TreeGuard guard(TreeLock());
    return platform::user::Desktop()->handle;
}

HWND GetDlgItem(HWND dialog, int id) {
    TreeGuard guard(TreeLock());
    Window* w = Find(dialog);
    if (!w) return nullptr;
    // Searches direct children only, not those nested deeper. If an id is used twice, the one
    // higher in the z-order is found.
    for (Window* child : w->children) {
        if (child->IsChild() && int(child->id) == id) return child->handle;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    return w && w->IsChild() ? int(w->id) : 0;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
    if (!callback) return FALSE;
    std::vector<HWND> windows;
    {
        TreeGuard guard(TreeLock());
        // The list is copied first, because a callback may create, destroy or reorder windows
        // while the enumeration is running.
        windows = Snapshot(platform::user::Desktop()->children);
    }
    for (HWND w : windows) {
        // Windows destroyed by an earlier callback are skipped. A callback returning FALSE ends
        // the enumeration, and that FALSE is passed on.
        if (IsWindow(w) && !callback(w, lParam)) return FALSE;
    }
    for (const auto& remote : platform::user::ListRemoteWindows()) {
        if (!callback(remote.handle, lParam)) return FALSE;
    }
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lParam) {
    if (!callback) return FALSE;
    std::vector<HWND> windows;
    {
        TreeGuard guard(TreeLock());
        Window* w = parent ? Find(parent) : platform::user::Desktop();
        if (!w) return FALSE;
        // Collects a window before its own children, down through all levels. It is a
        // std::function because the lambda has to call itself.
        std::function<void(Window*)> walk = [&](Window* x) {
            for (Window* child : x->children) {
                windows.push_back(child->handle);
                walk(child);
            }
        };
        walk(w);
    }
    for (HWND w : windows) {
        if (IsWindow(w) && !callback(w, lParam)) return FALSE;
    }
    return TRUE;
}

HWND FindWindowW(LPCWSTR classOrAtom, LPCWSTR windowName) {
    // Resolved before the lock is taken and held in a local, because className points into it for
    // both searches below.
    const std::u16string wantedClass = classOrAtom ? ClassNameFor(classOrAtom) : std::u16string();
    const LPCWSTR className = classOrAtom ? wantedClass.c_str() : nullptr;
    {
        TreeGuard guard(TreeLock());
        // Windows of this process are searched first, from the top of the z-order, and those of
        // other processes only if none matches.
        for (Window* w : platform::user::Desktop()->children) {
            if (Matches(w->windowClass->name, w->text, className, windowName)) return w->handle;
        }
    }
    for (const auto& remote : platform::user::ListRemoteWindows()) {
        if (Matches(remote.className, remote.text, className, windowName)) return remote.handle;
    }
    return nullptr;
}

BOOL IsWindow(HWND window) {
    if (platform::IsRemoteWindow(window)) {
        platform::user::RemoteWindowInfo info;
        return platform::user::DescribeRemoteWindow(window, &info) ? TRUE : FALSE;
    }
    TreeGuard guard(TreeLock());
    return Find(window) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND window) {
    TreeGuard guard(TreeLock());
    Window* p = Find(parent);
    Window* w = Find(window);
    if (!p || !w) return FALSE;
    // Climbs from the window towards its top-level window. The climb stops there, so an owned
    // popup is not a child of its owner, and a window is not its own child.
    for (; w && w->IsChild(); w = w->parent) {
        if (w->parent == p) return TRUE;
    }
    return FALSE;
}

BOOL IsWindowVisible(HWND window) {
    if (platform::IsRemoteWindow(window)) {
        platform::user::RemoteWindowInfo info;
        // For another process's window just its own visible bit is tested, without looking at any
        // parents.
        return platform::user::DescribeRemoteWindow(window, &info) && (info.style & WS_VISIBLE) ? TRUE
                                                                                                : FALSE;
    }
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    return w && platform::user::VisibleChain(w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns whether the window was disabled before, not whether the call succeeded.
BOOL EnableWindow(HWND window, BOOL enable) {
    bool wasDisabled, hasFocus, hasCapture;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w) return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
        }
        // Focus and capture are noted under the lock, and the messages that take them away are
        // sent after it is released.
        hasFocus = w->queue && w->queue->focus == window;
        hasCapture = w->queue && w->queue->capture == window;
    }
    // The state already was what is asked for: disabling a disabled window compares true with true
    // and returns without sending WM_ENABLE.
    if (wasDisabled == !enable) return wasDisabled;
    if (!enable) {
        // A disabled window gives up a pen tracking it does (WM_CANCELMODE) and the focus.
        if (hasCapture) SendMessageW(window, WM_CANCELMODE, 0, 0);
        // Checked again because the WM_CANCELMODE handler may have moved the focus. GetFocus reads
        // the calling thread's queue, so the focus of another thread's window is not touched here.
        if (hasFocus && GetFocus() == window) SetFocus(nullptr);
    }
    SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
    if (platform::IsRemoteWindow(window)) {
        platform::user::RemoteWindowInfo info;
        if (!platform::user::DescribeRemoteWindow(window, &info)) return 0;
        if (processId) *processId = info.processId;
        // For another process's window the process id is filled in but the thread id is given as
        // 0, so the return value alone does not tell whether the window exists.
        return 0;
    }
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w || !w->queue) return 0;
    if (processId) *processId = GetCurrentProcessId();
    return w->queue->threadId;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    // A null text is sent as an empty one, so the window procedure gets a readable string.
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR out, int outSize) {
    if (!out || outSize <= 0) return 0;
    if (platform::IsRemoteWindow(window)) {
        // Another process's window text is read from its record, never by a message.
        platform::user::RemoteWindowInfo info;
        if (!platform::user::DescribeRemoteWindow(window, &info)) {
            out[0] = 0;
            return 0;
        }
        return CopyText(info.text, out, outSize);
    }
    // Emptied first, so the caller gets a terminated string even if the window does not answer
    // WM_GETTEXT.
    out[0] = 0;
    return int(SendMessageW(window, WM_GETTEXT, WPARAM(outSize), reinterpret_cast<LPARAM>(out)));
}

int GetWindowTextLengthW(HWND window) {
    if (platform::IsRemoteWindow(window)) {
        platform::user::RemoteWindowInfo info;
        // Taken from the same record that GetWindowTextW copies, without sending the other process
        // a message.
        return platform::user::DescribeRemoteWindow(window, &info) ? int(info.text.size()) : 0;
    }
    return int(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}
