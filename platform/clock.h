// The one clock behind every time read and time-out of the layer. Tests replace it with a
// manual clock that moves only when they advance it; timers, waits with a time-out and tick
// counts then follow it exactly.
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

// Milliseconds on a monotonic scale (the source of GetTickCount, timers and time-outs).
uint64_t ClockTickMs();
// The wall clock in 100-nanosecond units since 1601-01-01 UTC (the FILETIME scale).
uint64_t ClockSystemTime100ns();

// Blocks on WaitCondition() with `lock` (which must hold WaitLock()) until notified or until
// the clock reaches deadlineMs; spurious returns are allowed. Returns false once the deadline
// has passed. With the manual clock the deadline passes only when a test advances the clock.
bool ClockWaitUntil(std::unique_lock<std::mutex>& lock, uint64_t deadlineMs);

// Switches to a manual clock that starts at the given tick and wall-clock values.
void UseManualClock(uint64_t tickMs, uint64_t systemTime100ns);
// Moves the manual clock forward and wakes every waiter so that due time-outs and timers run.
void AdvanceManualClock(uint64_t milliseconds);
// Back to the host's clocks.
void UseRealClock();
bool IsManualClock();

}  // namespace platform
