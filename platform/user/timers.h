// The layer's own timers on a thread's queue (the caret's blink); they never show as WM_TIMER.
#pragma once

#include "platform/user/window_system.h"

namespace platform::user {

void SetInternalTimer(MessageQueue& queue, UINT_PTR key, UINT interval, std::function<void()> action);
void KillInternalTimer(MessageQueue& queue, UINT_PTR key);

}  // namespace platform::user
