// Desktop keys as device virtual keys, for the SDL backend.
#pragma once

#include <cstdint>

namespace platform::display {

// The device virtual key for a desktop key: by the character the desktop layout prints on the
// key where that is an ASCII letter, digit or punctuation mark (so a French user's A key is
// VK_A), else by the key's position (`scancode`, SDL's USB usage numbering). 0 for none.
int VirtualKeyForDesktopKey(int32_t keycode, int scancode);

// The virtual key the platform reports for a key its input method took: the characters the
// key made come as text instead of from the keyboard layout.
constexpr int kProcessKey = 0xE5;

}  // namespace platform::display
