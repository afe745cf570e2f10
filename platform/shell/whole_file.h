// Reading a small device file whole, with a size limit checked before anything is allocated.
#pragma once

#include <vector>

#include "platform/types.h"

namespace platform::shell {

// ERROR_SUCCESS with the file's bytes, ERROR_INVALID_DATA when it is larger than `maxBytes`,
// else the files layer's error.
DWORD ReadWholeFile(LPCWSTR path, DWORD maxBytes, std::vector<BYTE>* bytes);

}  // namespace platform::shell
