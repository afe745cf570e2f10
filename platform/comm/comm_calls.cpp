// The Comm calls of platform/comm.h on the serial port behind a handle.
#include "platform/comm.h"

#include "platform/comm/serial_port.h"
#include "platform/errors.h"
#include "platform/kernel.h"
#include "platform/kernel/kernel_object.h"

namespace {

using platform::comm::SerialPort;

// Runs the call on the handle's port and turns its error number into the result.
template <class Call>
BOOL OnPort(HANDLE handle, Call call) {
    // Holding the shared pointer for the whole call keeps the port object alive even if another
    // thread closes the handle meanwhile, which matters for a WaitCommEvent that blocks in here.
    std::shared_ptr<SerialPort> port = platform::LookupHandleAs<SerialPort>(handle);
    if (!port) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The port methods return an error number, not a BOOL. This wrapper sets the last error only
    // when that number is not ERROR_SUCCESS.
    DWORD error = call(*port);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL InvalidParameter() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // namespace

BOOL GetCommState(HANDLE port, DCB* dcb) {
    // The pointer is checked before the handle, so a null pointer together with a bad handle
    // reports ERROR_INVALID_PARAMETER.
    if (!dcb) return InvalidParameter();
    return OnPort(port, [&](SerialPort& p) { return p.GetState(dcb); });
}

BOOL SetCommState(HANDLE port, const DCB* dcb) {
    if (!dcb) return InvalidParameter();
    return OnPort(port, [&](SerialPort& p) { return p.SetState(*dcb); });
}

BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
    if (!timeouts) return InvalidParameter();
    return OnPort(port, [&](SerialPort& p) { return p.GetTimeouts(timeouts); });
}

BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts) {
    if (!timeouts) return InvalidParameter();
    return OnPort(port, [&](SerialPort& p) { return p.SetTimeouts(*timeouts); });
}

BOOL SetCommMask(HANDLE port, DWORD mask) {
    return OnPort(port, [&](SerialPort& p) { return p.SetMask(mask); });
}

BOOL GetCommMask(HANDLE port, DWORD* mask) {
    if (!mask) return InvalidParameter();
    return OnPort(port, [&](SerialPort& p) { return p.GetMask(mask); });
}

BOOL WaitCommEvent(HANDLE port, DWORD* events, void* overlapped) {
    // An overlapped structure is refused, so the wait runs on the calling thread and blocks it.
    if (!events || overlapped) return InvalidParameter();
    return OnPort(port, [&](SerialPort& p) { return p.WaitEvent(events); });
}

BOOL PurgeComm(HANDLE port, DWORD flags) {
    return OnPort(port, [&](SerialPort& p) { return p.Purge(flags); });
}

BOOL SetCommBreak(HANDLE port) {
    // Same path as EscapeCommFunction with SETBREAK, so both calls succeed or fail alike on a
    // given port.
    return OnPort(port, [](SerialPort& p) { return p.Escape(SETBREAK); });
}

BOOL ClearCommBreak(HANDLE port) {
    return OnPort(port, [](SerialPort& p) { return p.Escape(CLRBREAK); });
}

BOOL EscapeCommFunction(HANDLE port, DWORD function) {
    // The function code goes through unchecked; the port's Escape decides which codes it accepts.
    return OnPort(port, [&](SerialPort& p) { return p.Escape(function); });
}
