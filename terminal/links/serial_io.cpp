#include "terminal/links/serial_io.h"

#include "platform/comm.h"
#include "platform/files.h"
#include "platform/kernel.h"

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
