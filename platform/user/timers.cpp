// Timers on the platform clock. A timer is a flag, not a queued message: it gives one
// WM_TIMER when due and nothing else is waiting, and its next period starts when that message
// is taken.
#include <algorithm>

#include "platform/clock.h"
#include "platform/kernel/kernel_object.h"
#include "platform/user/timers.h"

namespace platform::user {
namespace {

// The platform's bounds for a timer's period.
constexpr UINT kMinimumInterval = 10;
constexpr UINT kMaximumInterval = 0x7FFFFFFF;
// Ids given to timers of no window.
constexpr UINT_PTR kFirstThreadTimerId = 0x7FF0;

}  // namespace

void SetInternalTimer(MessageQueue& queue, UINT_PTR key, UINT interval, std::function<void()> action) {
    std::lock_guard guard(WaitLock());
    std::erase_if(queue.timers, [&](const Timer& t) { return t.internal && t.id == key; });
    Timer timer;
    timer.id = key;
    timer.interval = interval;
    timer.due = ClockTickMs() + interval;
    timer.serial = ++queue.timerSerial;
    timer.internal = std::move(action);
    queue.timers.push_back(std::move(timer));
    NoteQueueChange(queue);
}

void KillInternalTimer(MessageQueue& queue, UINT_PTR key) {
    std::lock_guard guard(WaitLock());
    std::erase_if(queue.timers, [&](const Timer& t) { return t.internal && t.id == key; });
}

void KillWindowTimers(HWND window) {
    std::shared_ptr<MessageQueue> queue;
    {
        TreeGuard guard(TreeLock());
        if (Window* w = Find(window)) queue = w->queue;
    }
    if (!queue) return;
    std::lock_guard guard(WaitLock());
    std::erase_if(queue->timers, [&](const Timer& t) { return !t.internal && t.window == window; });
}

}  // namespace platform::user

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    auto queue = platform::user::CurrentQueue();
    if (window) {
        platform::user::TreeGuard guard(platform::user::TreeLock());
        platform::user::Window* w = platform::user::Find(window);
        if (!w || w->queue != queue) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    elapse = std::clamp(elapse, platform::user::kMinimumInterval, platform::user::kMaximumInterval);
    std::lock_guard guard(platform::WaitLock());
    auto& timers = queue->timers;
    if (!window) {
        // A thread timer is replaced when its id is given, else it gets a new id.
        auto same = std::find_if(timers.begin(), timers.end(),
                                 [&](const auto& t) { return !t.internal && !t.window && t.id == id && id; });
        if (same == timers.end()) {
            id = platform::user::kFirstThreadTimerId;
            while (std::any_of(timers.begin(), timers.end(),
                               [&](const auto& t) { return !t.internal && !t.window && t.id == id; })) {
                ++id;
            }
        }
    }
    std::erase_if(timers, [&](const auto& t) { return !t.internal && t.window == window && t.id == id; });
    platform::user::Timer timer;
    timer.window = window;
    timer.id = id;
    timer.interval = elapse;
    timer.due = platform::ClockTickMs() + elapse;
    timer.procedure = procedure;
    timer.serial = ++queue->timerSerial;
    timers.push_back(std::move(timer));
    platform::user::NoteQueueChange(*queue);
    return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto queue = platform::user::CurrentQueue();
    std::lock_guard guard(platform::WaitLock());
    size_t removed = std::erase_if(
        queue->timers, [&](const auto& t) { return !t.internal && t.window == window && t.id == id; });
    return removed ? TRUE : FALSE;
}
