#include "platform/clock.h"

#include <atomic>
#include <chrono>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/wait_lock.h"

namespace platform {
namespace {

// FILETIME value of the Unix epoch (1970-01-01 UTC), in 100-nanosecond units.
constexpr uint64_t kUnixEpoch100ns = 116444736000000000ULL;
// Deadlines beyond this many milliseconds of the steady clock are waited for without a limit
// (the steady clock's nanosecond time points would overflow).
constexpr uint64_t kLongestRealDeadlineMs = uint64_t(1) << 52;

// Read from any thread without a lock; changed only under WaitLock() so that a waiter that
// tests the time under that lock cannot miss an advance.
std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manualTickMs{0};
std::atomic<uint64_t> g_manualTickBaseMs{0};
std::atomic<uint64_t> g_manualSystemBase100ns{0};

uint64_t RealTickMs() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

uint64_t ClockTickMs() {
    return g_manual ? g_manualTickMs.load() : RealTickMs();
}

uint64_t ClockSystemTime100ns() {
    if (g_manual) return g_manualSystemBase100ns + (g_manualTickMs - g_manualTickBaseMs) * 10000;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    int64_t units =
        std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(now).count();
    return kUnixEpoch100ns + uint64_t(units);
}

bool ClockWaitUntil(std::unique_lock<std::mutex>& lock, uint64_t deadlineMs) {
    if (ClockTickMs() >= deadlineMs) return false;
    if (g_manual || deadlineMs >= kLongestRealDeadlineMs) {
        // The manual clock moves only in AdvanceManualClock, which notifies every waiter.
        BlockOnWaitCondition(lock, std::chrono::steady_clock::time_point::max());
    } else {
        BlockOnWaitCondition(lock,
                             std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineMs)));
    }
    return ClockTickMs() < deadlineMs;
}

void UseManualClock(uint64_t tickMs, uint64_t systemTime100ns) {
    std::lock_guard guard(WaitLock());
    g_manualTickMs = tickMs;
    g_manualTickBaseMs = tickMs;
    g_manualSystemBase100ns = systemTime100ns;
    g_manual = true;
    NotifyWaiters();
}

void AdvanceManualClock(uint64_t milliseconds) {
    std::lock_guard guard(WaitLock());
    g_manualTickMs += milliseconds;
    NotifyWaiters();
}

void UseRealClock() {
    std::lock_guard guard(WaitLock());
    g_manual = false;
    NotifyWaiters();
}

bool IsManualClock() {
    return g_manual;
}

}  // namespace platform
