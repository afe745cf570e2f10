// What the control classes share: their state in the window's extra bytes, notifications and
// colours from the parent, and a device context for measuring text in a control's font.
#pragma once

#include "platform/controls.h"
#include "platform/gdi.h"

namespace platform::controls {

// Every control class keeps a pointer to its state object in the first extra bytes.
constexpr int kStateSlot = 0;
constexpr int kControlExtraBytes = int(sizeof(void*));

template <class State>
State* StateOf(HWND window) {
    return reinterpret_cast<State*>(GetWindowLongPtrW(window, kStateSlot));
}

// The window procedure of a control class: makes the state object at WM_NCCREATE, hands it
// every message, and deletes it after WM_NCDESTROY.
template <class Control>
LRESULT ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Control* control = StateOf<Control>(window);
    if (message == WM_NCCREATE) {
        control = new Control(window);
        SetWindowLongPtrW(window, kStateSlot, reinterpret_cast<LONG_PTR>(control));
    }
    if (!control) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, kStateSlot, 0);
        delete control;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return control->OnMessage(message, wParam, lParam);
}

// WM_COMMAND (id, code) with the control's handle to its parent; nothing without a parent.
void NotifyParent(HWND control, WORD code);

// Asks the parent for the colours of the control (WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC,
// WM_CTLCOLORBTN): the parent sets the DC's colours and returns the background brush; without
// a parent or an answer, the system's default colours.
HBRUSH ControlColours(HWND control, HDC dc, UINT message);

// The font given by WM_SETFONT, or the system font.
HFONT FontOrSystem(HFONT font);

// A memory DC with a font selected, for measuring outside painting.
class MeasuringDC {
  public:
    explicit MeasuringDC(HFONT font);
    ~MeasuringDC();
    MeasuringDC(const MeasuringDC&) = delete;
    MeasuringDC& operator=(const MeasuringDC&) = delete;
    HDC dc() const { return dc_; }

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

int TextHeight(HDC dc);
int TextWidth(HDC dc, const WCHAR* text, size_t count);

}  // namespace platform::controls
