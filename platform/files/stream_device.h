// Names that CreateFileW opens as stream devices rather than files: three letters, a decimal
// index and a colon ("COM1:"). This is the one place where such names leave the file system.
#pragma once

#include "platform/types.h"

namespace platform::files {

bool IsStreamDeviceName(LPCWSTR name);
HANDLE OpenStreamDevice(LPCWSTR name, DWORD access, DWORD shareMode, DWORD creation, DWORD flags);

}  // namespace platform::files
