// The platform error number for a host errno.
#pragma once

#include "platform/types.h"

namespace platform::files {

DWORD ErrorFromErrno(int error);

}  // namespace platform::files
