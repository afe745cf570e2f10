#include "platform/files/stream_device.h"

#include "platform/errors.h"
#include "platform/kernel.h"

namespace platform::files {
namespace {
bool IsAsciiLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
}  // namespace

bool IsStreamDeviceName(LPCWSTR name) {
    if (!IsAsciiLetter(name[0]) || !IsAsciiLetter(name[1]) || !IsAsciiLetter(name[2])) return false;
    size_t i = 3;
    if (name[i] < u'0' || name[i] > u'9') return false;
    while (name[i] >= u'0' && name[i] <= u'9') ++i;
    return name[i] == u':' && name[i + 1] == 0;
}

// No stream device driver is installed yet: the device answers as for a port that is absent.
HANDLE OpenStreamDevice(LPCWSTR, DWORD, DWORD, DWORD, DWORD) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

}  // namespace platform::files
