// The input panel, input modes and start-up calls of the shell. The device is used with a
// physical keyboard, so there is no panel to show and no keypad mode to switch.
#include "platform/shell.h"
#include "platform/user.h"

BOOL SipGetInfo(SIPINFO* info) {
    if (!info || info->cbSize != sizeof(SIPINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->fdwFlags = SIPF_OFF;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &info->rcVisibleDesktop, 0)) return FALSE;
    info->rcSipRect = RECT{};
    info->dwImDataSize = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SHSipPreference(HWND, SIPSTATE) {
    return TRUE;
}

HRESULT SHSetImeMode(HWND, DWORD) {
    return S_OK;
}

HRESULT SHGetImeMode(HWND, DWORD* mode) {
    if (!mode) return E_POINTER;
    *mode = SHIME_MODE_NONE;
    return S_OK;
}

void AygshellOrdinal9() {}

void AygshellOrdinal69(HWND, DWORD) {}
