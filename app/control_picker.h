// The control-character picker: a modal panel of the 32 control characters (Ctrl+A to Ctrl+Z,
// NUL, ESC and 1C to 1F) above the menu bar, chosen by pen, arrows, phone digits or the key
// character.
#pragma once

#include <cstdint>

#include "platform/user.h"

class IDvApplication;

constexpr int32_t kPickerCellCount = 32;
constexpr int32_t kPickerColumns = 4;

struct IDvPickerCell {
    LPCWSTR label;  // shown above the key character; null for the letters
    WCHAR key;
    uint8_t code;
};

// The cell of index 0-31.
IDvPickerCell PickerCell(int32_t index);

// Runs the picker, preselecting the last choice. The chosen code (0-31), remembered for the
// next time, or -1 when cancelled. `cancelKey`, when not 0, is a hardware key that cancels too;
// `owner` (null: the main window) owns the picker.
int32_t RunControlCharacterPicker(IDvApplication& app, UINT cancelKey, HWND owner);
