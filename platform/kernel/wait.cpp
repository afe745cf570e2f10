/*
 * Blocks threads until objects are signalled, a caller's condition turns true or a deadline
 * passes. WaitForObjects resolves the handles, lists its wait and loops under WaitLock(): test,
 * then sleep in ClockWaitUntil until woken. ReleaseWaitersFor works from the other side, walking
 * that shared list and marking waits as released, which each loop sees on its next pass. Sleep has
 * no object to test and just waits out the clock.
 */
#include "platform/kernel/wait.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/kernel/kernel_object.h"

namespace platform {
namespace {

// One below WAIT_FAILED (0xFFFFFFFF), so it cannot be mistaken for a result that a wait returns.
constexpr DWORD kNotReleased = 0xFFFFFFFE;
constexpr uint64_t kNoDeadline = UINT64_MAX;

// A wait in progress, listed (under WaitLock()) so that a pulse can release it directly.
struct Waiter {
    const std::vector<std::shared_ptr<WaitableObject>>& objects;
    bool waitAll;
    DWORD released = kNotReleased;
};

std::vector<Waiter*>& Waiters() {
    static auto* waiters = new std::vector<Waiter*>;
    return *waiters;
}

// Must be created after the lock is taken: locals are destroyed in reverse order, so every return
// path unlists the waiter while WaitLock() is still held.
class WaiterListing {
  public:
    explicit WaiterListing(Waiter* waiter) : waiter_(waiter) { Waiters().push_back(waiter); }
    ~WaiterListing() { std::erase(Waiters(), waiter_); }
    WaiterListing(const WaiterListing&) = delete;
    WaiterListing& operator=(const WaiterListing&) = delete;

  private:
    Waiter* waiter_;
};

bool AllSignaledExcept(const std::vector<std::shared_ptr<WaitableObject>>& objects,
                       const WaitableObject* except) {
    return std::all_of(objects.begin(), objects.end(),
                       [&](const auto& object) { return object.get() == except || object->IsSignaled(); });
}

// Takes the objects when they satisfy the wait; returns the result or kNotReleased.
DWORD TrySatisfy(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll) {
    // all_of is true for an empty list, so without this test a wait for `wake` alone with waitAll
    // set would succeed at once.
    if (objects.empty()) return kNotReleased;
    if (waitAll) {
        // Nothing is taken until all are signalled; a wait that must go on leaves every object as
        // it was.
        if (!AllSignaledExcept(objects, nullptr)) return kNotReleased;
        for (const auto& object : objects) object->OnWaitSatisfied();
        return WAIT_OBJECT_0;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignaled()) {
            objects[i]->OnWaitSatisfied();
            return WAIT_OBJECT_0 + DWORD(i);
        }
    }
    return kNotReleased;
}

DWORD Fail(DWORD error) {
    SetLastError(error);
    return WAIT_FAILED;
}

}  // namespace

DWORD WaitForObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                     const std::function<bool()>& wake) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count != 0 && !handles) || (count == 0 && !wake)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Declared before the lock: the references are dropped only after it is released, since
    // an object's destructor may take locks of its own.
    std::vector<std::shared_ptr<WaitableObject>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = LookupHandleAs<WaitableObject>(handles[i]);
        if (!object) return Fail(ERROR_INVALID_HANDLE);
        // Waiting for all of a list that names one object twice is refused, as on the platform.
        if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        objects.push_back(std::move(object));
    }
    const uint64_t deadline = milliseconds == INFINITE ? kNoDeadline : ClockTickMs() + milliseconds;
    Waiter waiter{objects, waitAll != FALSE};
    std::unique_lock lock(WaitLock());
    WaiterListing listing(&waiter);
    bool beforeDeadline = true;
    for (;;) {
        // Tested before the objects, because a pulsed object need not be signalled any more and
        // the release has already taken the others.
        if (waiter.released != kNotReleased) return waiter.released;
        DWORD result = TrySatisfy(objects, waiter.waitAll);
        if (result != kNotReleased) return result;
        if (wake && wake()) return WAIT_OBJECT_0 + count;
        // Comes after the tests, so a signal that arrives together with the deadline still wins,
        // and a time-out of 0 tests exactly once.
        if (!beforeDeadline || milliseconds == 0) return WAIT_TIMEOUT;
        beforeDeadline = ClockWaitUntil(lock, deadline);
    }
}

size_t ReleaseWaitersFor(WaitableObject* object, bool releaseAll) {
    size_t released = 0;
    for (Waiter* waiter : Waiters()) {
        // A released waiter stays listed until its thread runs again; a second pulse must not
        // count it twice.
        if (waiter->released != kNotReleased) continue;
        auto found = std::find_if(waiter->objects.begin(), waiter->objects.end(),
                                  [&](const auto& candidate) { return candidate.get() == object; });
        if (found == waiter->objects.end()) continue;
        if (waiter->waitAll) {
            // The pulsed object counts as signalled here and is not taken below; its state is left
            // to the caller.
            if (!AllSignaledExcept(waiter->objects, object)) continue;
            for (const auto& other : waiter->objects) {
                if (other.get() != object) other->OnWaitSatisfied();
            }
            waiter->released = WAIT_OBJECT_0;
        } else {
            // With handles A, B, C and a pulse of C, the wait returns WAIT_OBJECT_0 + 2.
            waiter->released = WAIT_OBJECT_0 + DWORD(found - waiter->objects.begin());
        }
        ++released;
        // Waits are listed in the order they began, so this releases the oldest one that fits.
        if (!releaseAll) break;
    }
    return released;
}

}  // namespace platform

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return platform::WaitForObjects(1, &handle, FALSE, milliseconds, nullptr);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return platform::WaitForObjects(count, handles, waitAll, milliseconds, nullptr);
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    const uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX : platform::ClockTickMs() + milliseconds;
    std::unique_lock lock(platform::WaitLock());
    // A notification meant for other waits also ends ClockWaitUntil early; the loop resumes with
    // the same deadline, so the sleep is not cut short.
    while (platform::ClockWaitUntil(lock, deadline)) {
    }
}
