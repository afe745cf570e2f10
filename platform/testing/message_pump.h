// Running the calling thread's queue in tests.
#pragma once

#include <cstddef>

namespace platform::testing {

// Most messages one RunUntilIdle handles: a window that never validates its region (or a
// message that posts itself again) would otherwise keep the test running for ever.
constexpr size_t kMaxIdleMessages = 100000;

// Handles the calling thread's messages (sent, posted, paint and due timers, with
// TranslateMessage and DispatchMessageW) until none is left. False when the limit was reached
// first. A WM_QUIT stops it and stays queued.
bool RunUntilIdle(size_t maxMessages = kMaxIdleMessages);

}  // namespace platform::testing
