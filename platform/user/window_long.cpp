// Window slots: procedure, styles, id, user data and the class's extra bytes.
#include <cstring>

#include "platform/user/window_system.h"

using platform::user::Find;
using platform::user::TreeGuard;
using platform::user::TreeLock;
using platform::user::Window;

namespace {

constexpr DWORD kErrorInvalidIndex = 1413;

// Reads or writes `size` bytes of the extra bytes at `offset`; false when they do not fit.
bool ExtraBytes(Window* w, int offset, size_t size, void* read, const void* write) {
    // Subtracting avoids an overflow of offset plus size, and the size test before it keeps the
    // difference from wrapping below zero. With 12 extra bytes, an 8-byte value fits at offset 4
    // but not at 5.
    if (offset < 0 || size > w->extra.size() || size_t(offset) > w->extra.size() - size) return false;
    // Reading comes before writing, so one call can return the old value and store the new one.
    if (read) std::memcpy(read, w->extra.data() + offset, size);
    if (write) std::memcpy(w->extra.data() + offset, write, size);
    return true;
}

// The struct lives for the length of the call, and changes a handler makes to it are not read
// back. Call it without TreeLock(), as the window's procedure runs inside.
void NotifyStyle(HWND window, int index, DWORD oldStyle, DWORD newStyle, bool after) {
    STYLESTRUCT change{oldStyle, newStyle};
    SendMessageW(window, after ? WM_STYLECHANGED : WM_STYLECHANGING, WPARAM(index),
                 reinterpret_cast<LPARAM>(&change));
}

}  // namespace

// Negative indexes name the fixed slots; others are byte offsets into the extra bytes. An unknown
// negative index reaches ExtraBytes too, which refuses it. Zero may be a stored value as well as a
// failure.
LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        case GWL_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->procedure);
        case GWL_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWL_HWNDPARENT: {
            // A child reports its parent and a top-level window its owner, or 0 without one.
            Window* parent = w->IsChild() ? w->parent : w->owner;
            return parent ? reinterpret_cast<LONG_PTR>(parent->handle) : 0;
        }
        case GWL_STYLE:
            // Going through LONG extends the sign, so a style with WS_POPUP, the top bit, comes
            // back negative, the same number GetWindowLongW gives.
            return LONG_PTR(LONG(w->style));
        case GWL_EXSTYLE:
            return LONG_PTR(LONG(w->exStyle));
        case GWL_USERDATA:
            return w->userData;
        case GWL_ID:
            return LONG_PTR(w->id);
        default: {
            LONG_PTR value = 0;
            if (!ExtraBytes(w, index, sizeof value, &value, nullptr)) {
                SetLastError(kErrorInvalidIndex);
                return 0;
            }
            return value;
        }
    }
}

// Returns the previous value. Styles are handled apart from the other slots because they send
// messages before and after the change, which must happen outside the lock.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        DWORD oldStyle = DWORD(GetWindowLongPtrW(window, index));
        // A style of 0 looks like a failed read, so the window itself is checked.
        // GetWindowLongPtrW has already set the error.
        if (!IsWindow(window)) return 0;
        NotifyStyle(window, index, oldStyle, DWORD(value), false);
        {
            TreeGuard guard(TreeLock());
            // A WM_STYLECHANGING handler may have destroyed the window.
            Window* w = Find(window);
            if (!w) return 0;
            if (index == GWL_STYLE) {
                // WS_CHILD cannot change here: it decides where the window lives.
                w->style = (DWORD(value) & ~WS_CHILD) | (w->style & WS_CHILD);
            } else {
                w->exStyle = DWORD(value);
            }
        }
        NotifyStyle(window, index, oldStyle, DWORD(value), true);
        return LONG_PTR(LONG(oldStyle));
    }
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
        case GWL_WNDPROC:
            // RegisterClassW refuses a null procedure as well, so a window keeps one that can be
            // called.
            if (!value) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            old = reinterpret_cast<LONG_PTR>(w->procedure);
            w->procedure = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWL_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWL_USERDATA:
            old = w->userData;
            w->userData = value;
            return old;
        case GWL_ID:
            old = LONG_PTR(w->id);
            w->id = UINT_PTR(value);
            return old;
        case GWL_HWNDPARENT: {
            Window* owner = value ? Find(reinterpret_cast<HWND>(value)) : nullptr;
            old = w->owner ? reinterpret_cast<LONG_PTR>(w->owner->handle) : 0;
            // A child keeps its parent; this slot changes the owner of top-level windows. The
            // owner stored is the top-level window around the one given, as in CreateWindowExW.
            if (!w->IsChild()) w->owner = owner ? platform::user::TopLevelOf(owner) : nullptr;
            return old;
        }
        default:
            if (!ExtraBytes(w, index, sizeof old, &old, &value)) {
                SetLastError(kErrorInvalidIndex);
                return 0;
            }
            return old;
    }
}

LONG GetWindowLongW(HWND window, int index) {
    if (index == GWL_WNDPROC || index == GWL_HINSTANCE || index == GWL_HWNDPARENT) {
        // Pointers do not fit a LONG in this 64-bit layer.
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
    // Extra bytes are read here as 4 bytes, not through GetWindowLongPtrW, which needs 8. A class
    // with 4 extra bytes can use index 0 here but not there.
    if (index >= 0) {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        LONG value = 0;
        if (!w || !ExtraBytes(w, index, sizeof value, &value, nullptr)) {
            SetLastError(w ? kErrorInvalidIndex : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        return value;
    }
    // The slots left are styles, id and user data; an id or user data wider than 32 bits loses its
    // upper half.
    return LONG(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
    // A pointer cut to 32 bits must not be stored, so these slots need SetWindowLongPtrW.
    if (index == GWL_WNDPROC || index == GWL_HINSTANCE || index == GWL_HWNDPARENT) {
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
    if (index >= 0) {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        LONG old = 0;
        // Writes 4 bytes and leaves the next ones alone, so 8 extra bytes hold separate values at
        // 0 and 4.
        if (!w || !ExtraBytes(w, index, sizeof value, &old, &value)) {
            SetLastError(w ? kErrorInvalidIndex : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        return old;
    }
    // The value is sign-extended: -1 as user data is stored as a 64-bit -1 and reads back the same
    // through either getter.
    return LONG(SetWindowLongPtrW(window, index, LONG_PTR(value)));
}
