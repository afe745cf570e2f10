// Keeping the display and the device awake while a session is connected: a full-power
// requirement on the back light, or (when the device refuses one) back-light time-outs of 0, and
// a timer that resets the idle timer before the device would suspend.
#pragma once

#include "platform/types.h"

class IDvApplication;

constexpr UINT_PTR kIdleResetTimer = 41;

struct IDvDisplayPower {
    HANDLE requirement = nullptr;
    DWORD savedBatteryTimeout = 0;
    DWORD savedAcTimeout = 0;
    bool timeoutsSaved = false;
    UINT_PTR idleResetTimer = 0;

    bool Active() const { return requirement || idleResetTimer; }
};

// restore false: activate; true: release the requirement, stop the timer and write the saved
// time-outs back. Failed registry and power calls leave their setting as it was.
void SetDisplayPowerHandling(IDvApplication& app, bool restore);
// Command 1259: restores when active, otherwise activates.
void ToggleDisplayPowerHandling(IDvApplication& app);
