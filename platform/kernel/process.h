// Process objects for host child processes.
#pragma once

#include <sys/types.h>

#include "platform/types.h"

namespace platform {

// A new handle to a process object for `pid`, a child of this process. The object is
// signalled when the child exits (the layer reaps it); GetExitCodeProcess gives its exit
// status (128 + the signal number for a child ended by a signal). Fails with
// ERROR_INVALID_PARAMETER when `pid` is not a child of this process. Call it once per child;
// further handles come from DuplicateHandle.
HANDLE CreateProcessHandle(pid_t pid);

}  // namespace platform
