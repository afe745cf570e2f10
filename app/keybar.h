// The keybar's keys: the 24 soft keys of the two pages (function keys, Escape, Tab, Paste,
// the cursor block, Break, Ctrl and Text), what each one does, and the state both keybar forms
// keep for the program's life.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/user.h"

class IDvApplication;

enum KeybarKeyKind : int32_t {
    KEYBAR_F1 = 0,  // 0-11: F1-F12
    KEYBAR_ESCAPE = 12,
    KEYBAR_TAB = 13,
    KEYBAR_INSERT = 14,  // 14-19: Ins, Del, Home, End, PgUp, PgDn
    KEYBAR_BREAK = 20,
    KEYBAR_PASTE = 21,
    KEYBAR_CTRL = 22,
    KEYBAR_TEXT = 23,
};

struct IDvKeybarKey {
    int32_t kind;
    UINT virtualKey;  // 0 for Paste, Ctrl and Text
    LPCWSTR label;
    int32_t labelOffset;  // in border heights (popup keybar)
    LPCWSTR face;
    int32_t tenthsOfPoint;  // bold
    COLORREF colour;
};

constexpr int32_t kKeybarKeyCount = 24;
constexpr int32_t kKeybarPageKeys = 12;
extern const IDvKeybarKey kKeybarKeys[kKeybarKeyCount];

// Kept for the program's life.
struct IDvKeybarState {
    int32_t pageOffset = 0;  // 0 or 12
    bool stayOpen = false;
    int32_t pickerChoice = 0;  // the picker's last chosen cell
};

// Whether a keybar window's message says another window moved it in the window order: a
// WM_WINDOWPOSCHANGED that changes its place while it is shown, and that does not show or hide
// it (its own showing raises it).
inline bool KeybarWindowOrderChanged(HWND window, UINT message, LPARAM lParam) {
    if (message != WM_WINDOWPOSCHANGED || !IsWindowVisible(window)) return false;
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    return pos && !(pos->flags & (SWP_NOZORDER | SWP_SHOWWINDOW | SWP_HIDEWINDOW));
}

// Performs the key at page offset + position (1-12); nothing beyond the last key.
void PressKeybarKey(IDvApplication& app, int32_t position);
// The text-bar history as a popup menu at the screen's bottom-right corner; a chosen entry is
// sent with Enter.
void ShowTextHistoryMenu(IDvApplication& app, HWND owner);
// The macro folder's ".txt" files as a popup file menu; a chosen file runs as the run-macro
// command runs it (a running macro is replaced only after Yes, a read failure is reported).
void ShowMacroFileMenu(IDvApplication& app, int x, int y, UINT flags);
