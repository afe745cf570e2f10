// Input for tests, fed to the device as its pen and keyboard would. Messages are queued for
// the windows' threads; a test then runs the queue (RunUntilIdle) to have them handled.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform::testing {

// Screen coordinates.
void PenDown(int x, int y);
void PenMove(int x, int y);
void PenUp(int x, int y);
void Tap(int x, int y);

void KeyDown(int virtualKey);
void KeyUp(int virtualKey);
// Down and up; with `shift` or `control`, those keys are held around it.
void PressKey(int virtualKey, bool shift = false, bool control = false);
// Characters straight to the focus window (WM_CHAR), as a soft keyboard gives them.
void TypeText(const std::u16string& text);
// A finished input-method composition.
void ComposeText(const std::u16string& text);

}  // namespace platform::testing
