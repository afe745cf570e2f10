// The core shared by every kernel object of the layer: reference-counted objects behind
// handles, and the one lock under which waitable state changes and waits are decided.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/types.h"

namespace platform {

class KernelObject {
  public:
    virtual ~KernelObject() = default;
};

// An object a thread can wait on. Its signalled state is read and changed only while
// WaitLock() is held; whoever changes it calls NotifyWaiters() before releasing the lock.
class WaitableObject : public KernelObject {
  public:
    virtual bool IsSignaled() const = 0;
    // Called, with the wait lock held, when a wait is satisfied by this object
    // (an auto-reset event resets itself here).
    virtual void OnWaitSatisfied() {}
};

std::mutex& WaitLock();
// Wakes every waiting thread so that it re-tests its objects. Call with WaitLock() held.
void NotifyWaiters();
// The condition variable that waits block on, always with WaitLock(). Block through
// ClockWaitUntil (platform/clock.h), which also keeps the time-outs and the test count of
// settled waiters (platform/kernel/wait.h) right.
std::condition_variable& WaitCondition();

// Handle table. Handles are small even numbers, never reused while the table is not full,
// so a stale handle is refused rather than reaching another object.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes the handle; the object itself lives on while operations still hold a reference.
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Like LookupHandle, and also resolves the pseudo-handles of GetCurrentProcess() and
// GetCurrentThread() to the calling process's and thread's objects. Waits do not use it:
// a thread waiting on itself would never return.
std::shared_ptr<KernelObject> ResolveHandle(HANDLE handle);

// The objects behind the pseudo-handles (the calling thread's is made on first use for
// threads the layer did not start).
std::shared_ptr<KernelObject> CurrentThreadObject();
std::shared_ptr<KernelObject> CurrentProcessObject();

template <class T>
std::shared_ptr<T> ResolveHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(ResolveHandle(handle));
}

}  // namespace platform
