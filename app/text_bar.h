// The text bar: a one-line combo box under the terminal window where a whole line is typed and
// sent with Enter. Its drop-down holds the last ten lines, kept in text.windows.inx.
#pragma once

#include "common/kit/window_hook.h"
#include "common/strings.h"

class IDvApplication;

// Watches the combo box's edit field: Enter sends the line, Tab and Escape are swallowed, and
// the field becomes the main window's focus window when it gets the focus.
struct IDvTextBarEditHook : IDvWindowHook {
    IDvApplication* app = nullptr;
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
};

struct IDvTextBar {
    HWND comboBox = nullptr;
    IDvTextBarEditHook editHook;
};

constexpr int kTextBarHistorySize = 10;

// The combo box as wide as the main window's client area, its edit field hooked.
bool CreateTextBar(IDvApplication& app, HWND parent);
void DestroyTextBar(IDvTextBar& bar);
bool IsTextBarVisible(const IDvTextBar& bar);
// Command 1251: shows the bar (made the first time, with its history) or hides it, then lays
// the main window out again.
void ToggleTextBar(IDvApplication& app);
// The edit text goes to the top of the history (an equal entry, letter case ignored, moves
// there), then to the link followed by Enter; an empty line sends Enter alone.
void SendTextBarLine(IDvApplication& app);
void LoadTextBarHistory(IDvApplication& app);
// The history as text.windows.inx holds it, most recent first.
void ReadTextBarHistory(IDvApplication& app, IDvStringArray& out);
void SaveTextBarHistory(IDvApplication& app);
void GetTextBarItems(const IDvTextBar& bar, IDvStringArray& out);
