#include "platform/kernel/wait_lock.h"

#include <cstdint>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/wait.h"

namespace platform {
namespace {

// Both guarded by WaitLock(). A notification starts a new generation; a waiter counts as
// settled once it has blocked again within the current one, that is, after it re-tested
// everything it waits for.
uint64_t g_generation = 0;
size_t g_settled = 0;

}  // namespace

std::mutex& WaitLock() {
    static std::mutex* lock = new std::mutex;  // lives until exit, after every static destructor
    return *lock;
}

std::condition_variable& WaitCondition() {
    static std::condition_variable* condition = new std::condition_variable;
    return *condition;
}

void NotifyWaiters() {
    ++g_generation;
    g_settled = 0;
    WaitCondition().notify_all();
}

size_t SettledWaiterCount() {
    std::lock_guard guard(WaitLock());
    return g_settled;
}

void BlockOnWaitCondition(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point until) {
    const uint64_t generation = g_generation;
    ++g_settled;
    if (until == std::chrono::steady_clock::time_point::max()) {
        WaitCondition().wait(lock);
    } else {
        WaitCondition().wait_until(lock, until);
    }
    // Woken without a notification (time-out or spuriously): no longer blocked.
    if (g_generation == generation) --g_settled;
}

}  // namespace platform
