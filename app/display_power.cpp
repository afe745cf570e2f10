/*
 * Keeps the back light on and the device from powering off, and undoes this on request.
 * SetDisplayPowerHandling first asks for a power requirement and falls back to zeroing the
 * back-light time-outs in the registry if that is refused. It also starts a timer on the main
 * window, paced by the power-off time. What must be undone is kept in the application's
 * IDvDisplayPower.
 */
#include "app/display_power.h"

#include <algorithm>

#include "app/application.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace {

constexpr LPCWSTR kBacklightKey = u"ControlPanel\\Backlight";
constexpr LPCWSTR kPowerKey = u"SYSTEM\\CurrentControlSet\\Control\\Power";
constexpr LPCWSTR kBacklightChanged = u"BackLightChangeEvent";
constexpr WCHAR kBacklightDevice[] = u"BKL1:";
// The idle reset comes at 80 % of the shorter power-off time (seconds to milliseconds).
constexpr UINT kResetMsPerSecond = 800;

// Returns 0 for a missing value, a wrong type or a failed read. The callers treat 0 as no
// time-out, so these cases need no handling of their own.
DWORD ReadDword(HKEY key, LPCWSTR name) {
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return value;
}

void WriteDword(HKEY key, LPCWSTR name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The back-light driver rereads its time-outs when the event is signalled.
void SignalBacklightChange() {
    // CreateEventW opens the event if one of that name already exists, so this reaches the one the
    // driver waits on. Closing the handle drops only this reference.
    if (HANDLE event = CreateEventW(nullptr, FALSE, FALSE, kBacklightChanged)) {
        SetEvent(event);
        CloseHandle(event);
    }
}

void ZeroBacklightTimeouts(IDvDisplayPower& power) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kBacklightKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    // Both values are read before either is overwritten. One that is already 0 is neither written
    // here nor restored later.
    power.savedBatteryTimeout = ReadDword(key, u"BatteryTimeout");
    power.savedAcTimeout = ReadDword(key, u"ACTimeout");
    if (power.savedBatteryTimeout) WriteDword(key, u"BatteryTimeout", 0);
    if (power.savedAcTimeout) WriteDword(key, u"ACTimeout", 0);
    RegCloseKey(key);
    // Stops a second activation from reading the zeros back as the values to restore.
    power.timeoutsSaved = true;
    SignalBacklightChange();
}

void RestoreBacklightTimeouts(IDvDisplayPower& power) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kBacklightKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        if (power.savedBatteryTimeout) WriteDword(key, u"BatteryTimeout", power.savedBatteryTimeout);
        if (power.savedAcTimeout) WriteDword(key, u"ACTimeout", power.savedAcTimeout);
        RegCloseKey(key);
    }
    SignalBacklightChange();
    power.timeoutsSaved = false;
    power.savedBatteryTimeout = power.savedAcTimeout = 0;
}

// Seconds until the device powers off on its own: the shorter non-zero of the two.
DWORD PowerOffSeconds() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPowerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD seconds = ReadDword(key, u"BattPowerOff");
    const DWORD external = ReadDword(key, u"ExtPowerOff");
    RegCloseKey(key);
    // Zero means no limit, so it must not win as the smaller number: 300 and 600 give 300, 0 and
    // 600 give 600, and 0 and 0 give 0.
    if (seconds == 0 || (external != 0 && external < seconds)) seconds = external;
    return seconds;
}

}  // namespace

void SetDisplayPowerHandling(IDvApplication& app, bool restore) {
    IDvDisplayPower& power = app.displayPower;
    if (restore) {
        if (power.requirement) ReleasePowerRequirement(power.requirement);
        power.requirement = nullptr;
        if (power.idleResetTimer && app.mainWindow) KillTimer(app.mainWindow, kIdleResetTimer);
        power.idleResetTimer = 0;
        if (power.timeoutsSaved) RestoreBacklightTimeouts(power);
        return;
    }
    // A requirement already held is kept; asking again would overwrite the handle needed to
    // release it.
    if (!power.requirement) {
        // POWER_NAME says the device is given by name, and D0 is full power. The cast is there
        // because the parameter is not const.
        power.requirement = SetPowerRequirement(const_cast<WCHAR*>(kBacklightDevice), D0, POWER_NAME, nullptr, 0);
        if (!power.requirement && !power.timeoutsSaved) ZeroBacklightTimeouts(power);
    }
    SystemIdleTimerReset();
    // For 300 seconds the timer runs every 240000 ms, a minute before the power-off. The limit is
    // 5368709 seconds, beyond which the product would overflow 32 bits. Setting the timer again
    // with the same window and id replaces it.
    const DWORD seconds = PowerOffSeconds();
    // A time beyond what a timer holds is as good as no power-off.
    if (seconds != 0 && seconds <= 0xFFFFFFFFu / kResetMsPerSecond && app.mainWindow)
        power.idleResetTimer = SetTimer(app.mainWindow, kIdleResetTimer, UINT(seconds * kResetMsPerSecond), nullptr);
}

void ToggleDisplayPowerHandling(IDvApplication& app) {
    SetDisplayPowerHandling(app, app.displayPower.Active());
}
