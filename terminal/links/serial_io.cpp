/*
 * Opens a serial port by number, holds a break on it and drains its received bytes into a screen
 * processor; the handle is never closed here, so it stays the caller's.
 */
#include "terminal/links/serial_io.h"

#include <cstdio>

#include "platform/comm.h"
#include "platform/files.h"
#include "platform/kernel.h"

HANDLE OpenComPort(int port) {
    WCHAR name[16];
    char ascii[16];
    const int n = std::snprintf(ascii, sizeof ascii, "COM%u:", unsigned(port));
    // Runs to n inclusive so that the terminating zero is copied too: port 3 gives "COM3:", n = 5
    // and six units.
    for (int i = 0; i <= n; ++i) name[i] = WCHAR(uint8_t(ascii[i]));
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

void SendSerialBreak(HANDLE port, int milliseconds) {
    if (SetCommBreak(port)) Sleep(DWORD(milliseconds > 0 ? milliseconds : 0));
    ClearCommBreak(port);
}

void ReadSerialBlocks(HANDLE port, IDvScreenProcessor* sink) {
    char buffer[kSerialReadSize];
    DWORD got = 0;
    while (ReadFile(port, buffer, sizeof buffer, &got, nullptr) && got > 0)
        if (sink != nullptr) sink->OnReceive(buffer, int(got));
}
