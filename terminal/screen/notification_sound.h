// The notification sound: the terminal bell and the end of a transfer.
#pragma once

#include "platform/types.h"

constexpr UINT IDW_NOTIFICATION = 499;  // the built-in WAVE resource

// Plays the file when it exists (asynchronously, no default sound); otherwise, or when it fails,
// the built-in sound; when that fails too, the exclamation beep.
void PlayNotificationSound(LPCWSTR path);
