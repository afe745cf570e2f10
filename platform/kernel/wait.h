// The wait core that every blocking call of the layer is built on.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/kernel.h"

namespace platform {

class WaitableObject;

// Waits for the handles (any, or all with waitAll) or for `wake` to return true. `wake` is
// called with WaitLock() held; whoever makes it true does so under that lock and calls
// NotifyWaiters(). Returns WAIT_OBJECT_0 + i for a handle, WAIT_OBJECT_0 + count when `wake`
// fired, WAIT_TIMEOUT, or WAIT_FAILED (invalid handle, ERROR_INVALID_HANDLE). Time-outs
// follow the platform clock. A null `wake` waits for the handles alone.
DWORD WaitForObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                     const std::function<bool()>& wake);

// Satisfies the waits that are blocked right now and that `object`, taken as signalled,
// would satisfy: every one of them, or only the first when `releaseAll` is false. Call with
// WaitLock() held (the pulse of an event). Returns how many were released.
size_t ReleaseWaitersFor(WaitableObject* object, bool releaseAll);

// For tests: how many threads are blocked in the layer's waits (WaitForObjects, Sleep,
// ClockWaitUntil) and have re-tested their conditions since the last NotifyWaiters(). Once it
// equals the number of blocked threads, nothing more will happen until the next change.
size_t SettledWaiterCount();

}  // namespace platform
