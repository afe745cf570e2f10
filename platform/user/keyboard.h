// Keyboard state and the US layout (keyboard.cpp).
#pragma once

#include "platform/user/window_system.h"

namespace platform::user {

// Updates the thread's key state from a key message it takes off its queue.
void NoteKeyMessage(MessageQueue& queue, const MSG& message);
// The device's key state as input arrives (GetAsyncKeyState).
void NoteDeviceKey(int virtualKey, bool down);
bool DeviceKeyDown(int virtualKey);
// The character the US layout gives for a key with the given modifiers; 0 for none.
WCHAR CharacterForKey(int virtualKey, bool shift, bool control, bool capsLock);
UINT ScanCodeForKey(int virtualKey);
int KeyForScanCode(UINT scanCode);

}  // namespace platform::user
