/*
 * Recognises names such as COM1: and opens the serial port behind them as a kernel object.
 * OpenStreamDevice relies on IsStreamDeviceName having accepted the name, because its digit loop
 * ends only at the colon. Its failures return INVALID_HANDLE_VALUE with the reason in the last
 * error.
 */
#include "platform/files/stream_device.h"

#include "platform/comm/serial_port.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/kernel.h"

namespace platform::files {
namespace {
bool IsAsciiLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
}  // namespace

bool IsStreamDeviceName(LPCWSTR name) {
    // The tests stop at the first mismatch, so a short name is not read past its terminator.
    if (!IsAsciiLetter(name[0]) || !IsAsciiLetter(name[1]) || !IsAsciiLetter(name[2])) return false;
    size_t i = 3;
    if (name[i] < u'0' || name[i] > u'9') return false;
    while (name[i] >= u'0' && name[i] <= u'9') ++i;
    return name[i] == u':' && name[i + 1] == 0;
}

HANDLE OpenStreamDevice(LPCWSTR name, DWORD access, DWORD, DWORD creation, DWORD) {
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    if (upper(name[0]) != u'C' || upper(name[1]) != u'O' || upper(name[2]) != u'M') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    unsigned index = 0;
    for (size_t i = 3; name[i] != u':'; ++i) {
        index = index * 10 + unsigned(name[i] - u'0');
        // Checked after each digit, so a long index is refused before it can wrap. Leading zeros
        // pass: COM01: gives 1.
        if (index > comm::kMaxPortNumber) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (creation != OPEN_EXISTING || index == 0) {
        // COM0: is reported as absent whatever the creation mode.
        SetLastError(index == 0 ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<comm::SerialPort> port =
        comm::SerialPort::Open(comm::HostDeviceOfPort(index), access, &error);
    if (!port) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::move(port));
}

}  // namespace platform::files
