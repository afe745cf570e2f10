// IDvWindowHook: subclasses one window with an object. The object pointer lives in the
// window's GWL_USERDATA slot, so the hooked window must not use that slot itself.
#pragma once

#include "platform/user.h"

struct IDvWindowHook {
    HWND window = nullptr;
    WNDPROC previous = nullptr;

    IDvWindowHook() = default;
    IDvWindowHook(const IDvWindowHook&) = delete;
    IDvWindowHook& operator=(const IDvWindowHook&) = delete;

    // The default forwards to the previous procedure; on WM_DESTROY it first restores that
    // procedure and forgets the window.
    virtual LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Restores the previous procedure (when both are known) and forgets the window.
    virtual ~IDvWindowHook();

    // Subclasses `target` (one window per object); false when the window is gone or this
    // object already hooks one.
    bool Attach(HWND target);

    // The installed procedure: OnMessage of the object in GWL_USERDATA, DefWindowProcW without one.
    static LRESULT HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  protected:
    void Restore();
};
