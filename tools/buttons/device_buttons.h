// The device's application buttons, as the shell lists them in the registry.
#pragma once

#include "common/strings.h"

// The shell's button list: one subkey per button, "40%02X" with its key code.
constexpr LPCWSTR kShellKeysKey = u"Software\\Microsoft\\Shell\\Keys";
constexpr BYTE kFirstButtonKey = 0xC1;
constexpr BYTE kLastButtonKey = 0xFE;

// The number of buttons (key codes from 0xC1 up, contiguous; 0 without the list). With `names`,
// each button's display name is added: its `Name`, or "Button %d" with its 1-based number.
int32_t EnumerateDeviceButtons(IDvStringArray* names);
