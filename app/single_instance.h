// One running instance: a second start hands its command line to the first through the
// registry and activates it instead of opening a window of its own.
#pragma once

#include "platform/types.h"

// The main window of a running instance (this device root, any process), or null. A set
// `AllowMultipleInstances` value makes it null once: the value is deleted on reading.
HWND FindRunningInstance();

// Writes the text as `CmdLine` for the instance that will open it. False for an empty text
// (nothing written) or a failed write.
bool StoreCommandLine(LPCWSTR text);
