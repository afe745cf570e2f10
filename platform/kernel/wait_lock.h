// How a thread blocks on the one wait condition of the layer (used by the clock's waits).
#pragma once

#include <chrono>
#include <mutex>

namespace platform {

// Blocks on WaitCondition() with `lock` (holding WaitLock()) until notified, until `until`
// (time_point::max() for no limit) or spuriously, and keeps the count behind
// SettledWaiterCount() up to date.
void BlockOnWaitCondition(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point until);

}  // namespace platform
