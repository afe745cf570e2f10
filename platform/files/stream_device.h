// Names that CreateFileW opens as stream devices rather than files: three letters, a decimal
// index and a colon ("COM1:"). This is the one place where such names leave the file system.
#pragma once

#include "platform/kernel/kernel_object.h"
#include "platform/types.h"

namespace platform::files {

// The kernel object behind a stream device's handle: ReadFile and WriteFile go to it.
class StreamDevice : public KernelObject {
  public:
    virtual BOOL Read(void* buffer, DWORD toRead, DWORD* read) = 0;
    virtual BOOL Write(const void* buffer, DWORD toWrite, DWORD* written) = 0;
};

bool IsStreamDeviceName(LPCWSTR name);
// COMn: opens a serial port (platform/comm.h); other device names are absent
// (ERROR_FILE_NOT_FOUND).
HANDLE OpenStreamDevice(LPCWSTR name, DWORD access, DWORD shareMode, DWORD creation, DWORD flags);

}  // namespace platform::files
