// What the device recorded for tests: beeps and the cursor shape (device_log.cpp).
#pragma once

#include <vector>

#include "platform/types.h"

namespace platform::user {

std::vector<UINT> BeepLog();
void ClearBeepLog();
// Beeps since the program started (the log keeps only the latest), for the SDL backend's player.
uint64_t BeepCount();
// The shape set by SetCursor: the IDC_ value, 0 for none.
uintptr_t CursorShape();

}  // namespace platform::user
