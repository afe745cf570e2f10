// The message queue engine: posting, sending between threads, retrieval order and waits.
//
// Retrieval order, as on the platform: messages sent from other threads (always handled, whatever
// the filter), posted messages and input in arrival order, WM_QUIT, then WM_PAINT for a window
// with an invalid region, then WM_TIMER for the timer that fell due first.
#include <algorithm>
#include <climits>

#include "platform/clock.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/wait.h"
#include "platform/user/keyboard.h"
#include "platform/user/message_queue.h"

namespace platform::user {
namespace {

// Posted messages one queue holds at most (the platform's limit): a flood from a thread that
// posts faster than the owner takes them fails instead of exhausting memory.
constexpr size_t kMaxPostedMessages = 10000;
constexpr DWORD kErrorNotEnoughQuota = 1816;

// Bounds of 0 and 0 mean no filter; otherwise both ends are included.
bool InRange(UINT message, UINT min, UINT max) {
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

// Wheel messages lie below WM_MOUSELAST and so count as buttons. Whatever is neither key nor mouse
// counts as posted.
DWORD QueueStatusOf(const MSG& message) {
    if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) return QS_KEY;
    if (message.message == WM_MOUSEMOVE) return QS_MOUSEMOVE;
    if (message.message >= WM_LBUTTONDOWN && message.message <= WM_MOUSELAST) return QS_MOUSEBUTTON;
    return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

// The caller holds WaitLock(). Internal timers always count, window timers only when asked for;
// UINT64_MAX means that nothing is due to fire.
uint64_t NextTimerDue(const MessageQueue& queue, bool windowTimers) {
    uint64_t next = UINT64_MAX;
    for (const Timer& timer : queue.timers) {
        if (timer.internal || windowTimers) next = std::min(next, timer.due);
    }
    return next;
}

// Serves one message sent to the calling thread; false when none is waiting.
bool ServeOne(MessageQueue& queue) {
    std::shared_ptr<SentMessage> message;
    {
        // Taken off under the lock but run without it, because a procedure may post, send or wait,
        // and those take WaitLock() themselves.
        std::lock_guard guard(WaitLock());
        if (queue.sent.empty()) return false;
        message = std::move(queue.sent.front());
        queue.sent.pop_front();
    }
    // The back of this stack is the message being handled now; InSendMessageEx and ReplyMessage
    // look there.
    queue.receiving.push_back(message);
    LRESULT result = 0;
    if (message->task) {
        result = message->task();
    } else {
        bool mine;
        {
            TreeGuard guard(TreeLock());
            Window* w = Find(message->window);
            // The window may have gone since the message was queued. The answer is then 0, and the
            // sender is still released below.
            mine = w && w->queue.get() == &queue;
        }
        if (mine) result = CallProcedure(message->window, message->message, message->wParam, message->lParam);
    }
    queue.receiving.pop_back();
    std::lock_guard guard(WaitLock());
    // A procedure that called ReplyMessage has answered already, and that answer stands.
    if (!message->replied) {
        message->result = result;
        message->replied = true;
    }
    NotifyWaiters();
    return true;
}

}  // namespace

// The caller holds WaitLock(). The counter is what lets WaitForQueue notice something that arrived
// between a fetch and the wait after it.
void NoteQueueChange(MessageQueue& queue) {
    ++queue.changes;
    NotifyWaiters();
}

// Fails for a missing queue, for one whose thread has ended and for a full one; only the last sets
// an error here. `front` puts the message ahead of those already waiting.
bool PostToQueue(const std::shared_ptr<MessageQueue>& queue, const MSG& message, bool front) {
    if (!queue) return false;
    MSG stamped = message;
    stamped.time = DWORD(ClockTickMs());
    std::lock_guard guard(WaitLock());
    if (!queue->alive) return false;
    if (queue->posted.size() >= kMaxPostedMessages) {
        SetLastError(kErrorNotEnoughQuota);
        return false;
    }
    if (front) {
        queue->posted.push_front(stamped);
    } else {
        queue->posted.push_back(stamped);
    }
    NoteQueueChange(*queue);
    return true;
}

// Queues a marker among the posted messages, which holds the task's place in the input, and the
// task itself in a second list. Both are appended under one lock, so the first marker always
// belongs to the first task; code that removes one must remove the other.
bool PostInputTask(const std::shared_ptr<MessageQueue>& queue, std::function<void()> task) {
    if (!queue) return false;
    std::lock_guard guard(WaitLock());
    if (!queue->alive) return false;
    if (queue->posted.size() >= kMaxPostedMessages) {
        SetLastError(kErrorNotEnoughQuota);
        return false;
    }
    queue->posted.push_back(MSG{kInputTaskWhenTaken, 0, 0, 0, DWORD(ClockTickMs()), {}});
    queue->inputTasks.push_back(std::move(task));
    NoteQueueChange(*queue);
    return true;
}

// The task goes among the sent messages, so it runs before anything posted. It has no sender:
// nobody waits and its result is dropped.
bool PostTaskToQueue(const std::shared_ptr<MessageQueue>& queue, std::function<LRESULT()> task) {
    if (!queue) return false;
    auto message = std::make_shared<SentMessage>();
    message->task = std::move(task);
    std::lock_guard guard(WaitLock());
    if (!queue->alive) return false;
    queue->sent.push_back(std::move(message));
    NoteQueueChange(*queue);
    return true;
}

// The queue is found through the window, so this must be called while the window can still be
// found. The two locks are taken one after the other, not nested.
void RemovePostedFor(HWND window) {
    std::shared_ptr<MessageQueue> queue;
    {
        TreeGuard guard(TreeLock());
        if (Window* w = Find(window)) queue = w->queue;
    }
    if (!queue) return;
    std::lock_guard guard(WaitLock());
    std::erase_if(queue->posted, [&](const MSG& m) { return m.hwnd == window; });
}

// Must be called on the queue's own thread, since the procedures run right here. It goes on until
// the list is empty, including what arrives meanwhile.
bool ServeSentMessages(MessageQueue& queue) {
    bool served = false;
    while (ServeOne(queue)) served = true;
    return served;
}

LRESULT SendToQueue(const std::shared_ptr<MessageQueue>& target, std::shared_ptr<SentMessage> message,
                    DWORD milliseconds, bool* timedOut) {
    if (timedOut) *timedOut = false;
    auto self = CurrentQueue();
    // A sender marks the message as one with somebody waiting: InSendMessageEx then reports
    // ISMEX_SEND, and ReplyMessage agrees to answer.
    message->sender = self;
    {
        std::lock_guard guard(WaitLock());
        if (!target->alive) return 0;
        target->sent.push_back(message);
        NoteQueueChange(*target);
    }
    // A fixed point in time, so the rounds spent serving other messages don't lengthen the
    // timeout.
    const uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX : ClockTickMs() + milliseconds;
    for (;;) {
        // While waiting for the answer, the thread answers what is sent to it (two threads
        // sending to each other then both progress).
        ServeSentMessages(*self);
        uint64_t now = ClockTickMs();
        // A finite wait is capped at INFINITE - 1 so that it can't turn into an endless one.
        DWORD wait = INFINITE;
        if (deadline != UINT64_MAX)
            wait = now >= deadline ? 0 : DWORD(std::min<uint64_t>(deadline - now, INFINITE - 1));
        DWORD result =
            WaitForObjects(0, nullptr, FALSE, wait, [&] { return message->replied || !self->sent.empty(); });
        {
            std::lock_guard guard(WaitLock());
            // Tested before the timeout, so an answer that came in at the last moment still
            // counts.
            if (message->replied) return message->result;
            if (result == WAIT_TIMEOUT && ClockTickMs() >= deadline) {
                // The receiver may still handle it later; nobody takes the result then.
                if (timedOut) *timedOut = true;
                return 0;
            }
            if (!target->alive) return 0;
        }
    }
}

LRESULT RunOnWindowThread(HWND window, const std::function<LRESULT()>& task) {
    std::shared_ptr<MessageQueue> queue;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w) return 0;
        queue = w->queue;
    }
    if (!queue) return 0;
    // On the window's own thread the task is simply called; otherwise the caller waits without
    // limit. A missing window gives 0, which the caller can't tell from a task that returned 0.
    if (queue == CurrentQueue()) return task();
    auto message = std::make_shared<SentMessage>();
    message->task = task;
    return SendToQueue(queue, std::move(message), INFINITE, nullptr);
}

// Lists the window and its descendants under TreeLock() now, so that matching later needs only the
// list. A handle that isn't found leaves the list empty with anyWindow false, and such a filter
// matches no window.
MessageFilter MessageFilter::Make(HWND window, UINT min, UINT max) {
    MessageFilter filter;
    filter.min = min;
    filter.max = max;
    if (window == reinterpret_cast<HWND>(intptr_t(-1))) {
        filter.threadOnly = true;
    } else if (window) {
        filter.anyWindow = false;
        TreeGuard guard(TreeLock());
        if (Window* w = Find(window)) {
            std::function<void(Window*)> add = [&](Window* x) {
                filter.windows.push_back(x->handle);
                for (Window* child : x->children) add(child);
            };
            add(w);
        }
    }
    return filter;
}

bool MessageFilter::MatchesWindow(HWND window) const {
    if (threadOnly) return window == nullptr;
    if (anyWindow) return true;
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

bool MessageFilter::Matches(const MSG& message) const {
    return InRange(message.message, min, max) && MatchesWindow(message.hwnd);
}

bool FetchMessage(MessageQueue& queue, MSG* out, const MessageFilter& filter, UINT flags) {
    // Sent messages come first, then posted ones and WM_QUIT under WaitLock(), painting under
    // TreeLock(), and timers under WaitLock() again. Each stage is reached only when the ones
    // before it gave nothing.
    ServeSentMessages(queue);
    const bool remove = (flags & PM_REMOVE) != 0;
    // Only this thread moves its focus, so it holds until the message is taken.
    HWND focus = nullptr;
    HWND keyWindow = nullptr;
    {
        TreeGuard guard(TreeLock());
        focus = queue.focus;
        keyWindow = focus ? focus : queue.active;
    }
    // Device keys are queued without a window and get one here: the focus, or else the active
    // window, where a plain key becomes its WM_SYS form. It works on a copy, so a peeked key stays
    // unresolved in the queue, and the filter is tested on the resolved form.
    auto taken = [&](const MSG& m) {
        if (m.hwnd != kFocusWhenTaken) return m;
        MSG key = m;
        key.hwnd = keyWindow;
        if (!focus && key.message == WM_KEYDOWN) key.message = WM_SYSKEYDOWN;
        if (!focus && key.message == WM_KEYUP) key.message = WM_SYSKEYUP;
        return key;
    };
    bool posted = false;
    bool paintPending;
    std::function<void()> inputTask;
    {
        std::lock_guard guard(WaitLock());
        // Noted under the same lock as the search, so anything that arrives after a fruitless
        // search makes the counter differ and the next wait returns at once.
        queue.fetchSeen = queue.changes;
        paintPending = queue.paintWindows > 0;
        // Device keys that no window of the thread can take are dropped.
        if (!keyWindow) std::erase_if(queue.posted, [](const MSG& m) { return m.hwnd == kFocusWhenTaken; });
        // An input task runs where it stands in the input, whatever the filter.
        auto found = std::find_if(queue.posted.begin(), queue.posted.end(), [&](const MSG& m) {
            return m.hwnd == kInputTaskWhenTaken || filter.Matches(taken(m));
        });
        if (found != queue.posted.end() && found->hwnd == kInputTaskWhenTaken) {
            queue.posted.erase(found);
            inputTask = std::move(queue.inputTasks.front());
            queue.inputTasks.pop_front();
        } else if (found != queue.posted.end()) {
            *out = taken(*found);
            if (remove) queue.posted.erase(found);
            posted = true;
        } else if (queue.quit) {
            // WM_QUIT comes whatever the filter, once the posted messages before it are gone.
            *out = MSG{nullptr, WM_QUIT, WPARAM(queue.quitCode), 0, DWORD(ClockTickMs()), {}};
            if (remove) queue.quit = false;
            return true;
        }
    }
    if (inputTask) {
        inputTask();
        // The task ran without the lock and may have moved the focus or posted messages, so the
        // search starts over.
        return FetchMessage(queue, out, filter, flags);
    }
    if (posted) {
        // A key that is only peeked at will be fetched again, so it is noted when it is removed.
        if (remove) NoteKeyMessage(queue, *out);
        return true;
    }
    // The count saves walking the window tree when nothing needs painting.
    if (paintPending && !filter.threadOnly && InRange(WM_PAINT, filter.min, filter.max)) {
        TreeGuard guard(TreeLock());
        HWND painted = nullptr;
        ForEachWindow([&](Window* w) {
            if (!painted && w->queue.get() == &queue && NeedsPaint(w) && filter.MatchesWindow(w->handle)) {
                painted = w->handle;
            }
        });
        // Nothing is taken off here, even with PM_REMOVE: the same window is reported again until
        // it no longer needs painting.
        if (painted) {
            *out = MSG{painted, WM_PAINT, 0, 0, DWORD(ClockTickMs()), {}};
            return true;
        }
    }
    for (;;) {
        std::function<void()> internal;
        {
            std::lock_guard guard(WaitLock());
            const uint64_t now = ClockTickMs();
            const bool windowTimers = InRange(WM_TIMER, filter.min, filter.max);
            Timer* due = nullptr;
            for (Timer& timer : queue.timers) {
                if (timer.due > now) continue;
                if (!timer.internal && (!windowTimers || !filter.MatchesWindow(timer.window))) continue;
                // The earliest due time wins and the lower serial breaks a tie: of two timers due
                // at 100 with serials 5 and 3, the one with 3 fires.
                if (!due || timer.due < due->due || (timer.due == due->due && timer.serial < due->serial))
                    due = &timer;
            }
            if (!due) return false;
            if (due->internal) {
                // Copied and rescheduled under the lock, then called without it, so the callback
                // is free to change the timers. The loop then looks again, as internal timers
                // never reach the caller.
                internal = due->internal;
                due->due = now + due->interval;
            } else {
                *out = MSG{due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure),
                           DWORD(now),  {}};
                // A timer fires once however long it was overdue; the next period starts now.
                if (remove) due->due = now + due->interval;
                return true;
            }
        }
        internal();
    }
}

bool QueueHasWork(MessageQueue& queue, DWORD mask) {
    std::lock_guard guard(WaitLock());
    // Makes a wait that follows wake only for what came after this look. QueueStatus leaves the
    // mark alone, so asking for the status doesn't change a later wait.
    queue.fetchSeen = queue.changes;
    DWORD status = 0;
    for (const MSG& m : queue.posted) status |= QueueStatusOf(m);
    if (queue.quit) status |= QS_POSTMESSAGE;
    if (queue.paintWindows > 0) status |= QS_PAINT;
    if (NextTimerDue(queue, true) <= ClockTickMs()) status |= QS_TIMER;
    if (!queue.sent.empty()) status |= QS_SENDMESSAGE;
    return (status & mask) != 0;
}

DWORD QueueStatus(MessageQueue& queue) {
    std::lock_guard guard(WaitLock());
    DWORD status = 0;
    for (const MSG& m : queue.posted) status |= QueueStatusOf(m);
    if (queue.quit) status |= QS_POSTMESSAGE;
    if (queue.paintWindows > 0) status |= QS_PAINT;
    if (NextTimerDue(queue, true) <= ClockTickMs()) status |= QS_TIMER;
    if (!queue.sent.empty()) status |= QS_SENDMESSAGE;
    return status;
}

DWORD WaitForQueue(MessageQueue& queue, uint64_t seen, DWORD count, const HANDLE* handles, BOOL waitAll,
                   DWORD milliseconds, DWORD wakeMask) {
    const uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX : ClockTickMs() + milliseconds;
    const bool windowTimers = (wakeMask & QS_TIMER) != 0;
    for (;;) {
        uint64_t nextTimer;
        {
            std::lock_guard guard(WaitLock());
            // Read afresh in each round, because the timers may have changed during the wait.
            nextTimer = NextTimerDue(queue, windowTimers);
        }
        const uint64_t now = ClockTickMs();
        if (nextTimer <= now) {
            // A due timer is input, but an object that is already signalled is reported first:
            // a caller that serves only sent messages would otherwise never see its object.
            DWORD signalled = WaitForObjects(count, handles, waitAll, 0, [] { return false; });
            return signalled == WAIT_TIMEOUT ? WAIT_OBJECT_0 + count : signalled;
        }
        // Sleeps until the deadline or the next timer, whichever is first. At 1000, with a
        // deadline of 1500 and a timer due at 1200, it waits 200; that timeout is not the
        // deadline, so the next round finds the timer due and reports input.
        const uint64_t until = std::min(deadline, nextTimer);
        DWORD wait = until == UINT64_MAX
                         ? INFINITE
                         : DWORD(std::min<uint64_t>(until - std::min(until, now), INFINITE - 1));
        DWORD result = WaitForObjects(count, handles, waitAll, wait, [&] {
            return !queue.sent.empty() || !queue.alive || queue.changes != seen;
        });
        if (result != WAIT_TIMEOUT) return result;
        if (ClockTickMs() >= deadline) return WAIT_TIMEOUT;
    }
}

}  // namespace platform::user
