// The application hardware buttons while a session is connected: claiming them from the shell
// and performing the actions of the hardware-button map.
#pragma once

#include "platform/types.h"

class IDvApplication;

// Associates every mapped button with the main window (on) or gives it back to the system.
void SetHardwareButtons(IDvApplication& app, bool on);
// A button's key-up. True when a mapped action ran; only with a connected link and a map.
bool OnHardwareButton(IDvApplication& app, UINT virtualKey);
