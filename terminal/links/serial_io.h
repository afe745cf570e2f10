// What the COM port link and the modem link do alike on a serial handle.
#pragma once

#include "platform/types.h"
#include "terminal/screen/screen_processor.h"

// Bytes read from a serial handle at a time.
constexpr DWORD kSerialReadSize = 2048;

// Opens "COM<port>:" for reading and writing; INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenComPort(int port);

// Holds the break state for `milliseconds` (when it could be set), then clears it.
void SendSerialBreak(HANDLE port, int milliseconds);

// Reads what the port holds, block by block, into the sink until a read fails or returns
// nothing (the port's time-outs make reads return with what is buffered).
void ReadSerialBlocks(HANDLE port, IDvScreenProcessor* sink);
