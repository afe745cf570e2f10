/*
 * Turns test gestures into injected pen, key, character and input-method events; Tap and PressKey
 * are built from the single down and up calls.
 */
#include "platform/testing/device_input.h"

#include "platform/user.h"

namespace platform::testing {

void PenDown(int x, int y) {
    InjectPen(PenAction::Down, x, y);
}
void PenMove(int x, int y) {
    InjectPen(PenAction::Move, x, y);
}
void PenUp(int x, int y) {
    InjectPen(PenAction::Up, x, y);
}

void Tap(int x, int y) {
    PenDown(x, y);
    PenUp(x, y);
}

void KeyDown(int virtualKey) {
    InjectKey(virtualKey, true);
}
void KeyUp(int virtualKey) {
    InjectKey(virtualKey, false);
}

// Modifiers go down before the key and come up after it in reverse order, so the key's own down
// and up both fall while they are held.
void PressKey(int virtualKey, bool shift, bool control) {
    if (shift) KeyDown(VK_SHIFT);
    if (control) KeyDown(VK_CONTROL);
    KeyDown(virtualKey);
    KeyUp(virtualKey);
    if (control) KeyUp(VK_CONTROL);
    if (shift) KeyUp(VK_SHIFT);
}

void TypeText(const std::u16string& text) {
    // One event per UTF-16 unit: a character outside the basic plane arrives as two surrogates.
    for (char16_t c : text) InjectChar(c);
}

void ComposeText(const std::u16string& text) {
    InjectImeResult(text);
}

}  // namespace platform::testing
