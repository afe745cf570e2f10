// IDvWindowHook: one window subclassed by one object.
#include "common/kit/window_hook.h"

// Routes a window's messages through an object until the window is destroyed or the object goes
// away. Attach stores the object in GWL_USERDATA before it installs HookProc, which looks the
// object up there for each message and calls its OnMessage. SubclassEdit uses the same slot, so
// one window cannot take both.
bool IDvWindowHook::Attach(HWND target) {
    if (window || !IsWindow(target)) return false;
    window = target;
    previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(target, GWL_WNDPROC));
    SetWindowLongPtrW(target, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(target, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&IDvWindowHook::HookProc));
    return true;
}

void IDvWindowHook::Restore() {
    if (window && previous && IsWindow(window)) {
        SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        SetWindowLongPtrW(window, GWL_USERDATA, 0);
    }
    // Clearing the handle makes a second Restore harmless and lets the object attach to another
    // window.
    window = nullptr;
}

IDvWindowHook::~IDvWindowHook() {
    Restore();
}

LRESULT IDvWindowHook::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC next = previous;
    // Unhooks before the message is passed on, so what the window receives after WM_DESTROY goes
    // straight to its old procedure and no longer needs this object.
    if (message == WM_DESTROY) Restore();
    if (!next) return DefWindowProcW(hwnd, message, wParam, lParam);
    return CallWindowProcW(next, hwnd, message, wParam, lParam);
}

LRESULT IDvWindowHook::HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* hook = reinterpret_cast<IDvWindowHook*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    if (!hook) return DefWindowProcW(hwnd, message, wParam, lParam);
    return hook->OnMessage(hwnd, message, wParam, lParam);
}
