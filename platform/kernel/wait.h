// The wait core that every blocking call of the layer is built on.
#pragma once

#include <functional>

#include "platform/kernel.h"

namespace platform {

// Waits for the handles (any, or all with waitAll) or for `wake` to return true. `wake` is
// called with WaitLock() held; whoever makes it true does so under that lock and calls
// NotifyWaiters(). Returns WAIT_OBJECT_0 + i for a handle, WAIT_OBJECT_0 + count when `wake`
// fired, WAIT_TIMEOUT, or WAIT_FAILED (invalid handle, ERROR_INVALID_HANDLE). Time-outs
// follow the platform clock. A null `wake` waits for the handles alone.
DWORD WaitForObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                     const std::function<bool()>& wake);

}  // namespace platform
