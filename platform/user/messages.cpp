// The message calls: retrieval, dispatch, posting and sending.
#include <algorithm>
#include <map>

#include "platform/clock.h"
#include "platform/kernel/kernel_object.h"
#include "platform/user/message_queue.h"
#include "platform/user/remote_windows.h"

using platform::user::CurrentQueue;
using platform::user::MessageFilter;
using platform::user::MessageQueue;
using platform::user::TreeGuard;
using platform::user::TreeLock;
using platform::user::Window;

namespace {

// Marks the calling thread as inside a procedure called directly (not for another thread), so
// that InSendMessage answers for the innermost message.
class DirectCall {
  public:
    // The null entry stands for a direct call; InSendMessageEx and ReplyMessage take it to mean
    // that no other thread is waiting for an answer.
    explicit DirectCall(MessageQueue& queue) : queue_(queue) { queue_.receiving.push_back(nullptr); }
    ~DirectCall() { queue_.receiving.pop_back(); }
    // A copy would pop the stack a second time.
    DirectCall(const DirectCall&) = delete;
    DirectCall& operator=(const DirectCall&) = delete;

  private:
    MessageQueue& queue_;
};

// Returns a shared pointer, so the queue stays alive after the lock is dropped even if the window
// goes. Null for an unknown window.
std::shared_ptr<MessageQueue> QueueOfWindow(HWND window) {
    TreeGuard guard(TreeLock());
    Window* w = platform::user::Find(window);
    return w ? w->queue : nullptr;
}

// Copies the handles so that a broadcast runs without TreeLock(). A window may disappear in the
// meantime; the call made for each handle looks it up again.
std::vector<HWND> TopLevelWindows() {
    TreeGuard guard(TreeLock());
    std::vector<HWND> windows;
    for (Window* w : platform::user::Desktop()->children) windows.push_back(w->handle);
    return windows;
}

// The layer's private messages registered by name start here (the platform's range).
constexpr UINT kFirstRegisteredMessage = 0xC000;
// The range has room for 16384 names.
constexpr UINT kLastRegisteredMessage = 0xFFFF;

}  // namespace

BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    if (!message) return -1;
    auto queue = CurrentQueue();
    const MessageFilter filter = MessageFilter::Make(window, filterMin, filterMax);
    // A due timer ends the wait at once. If the filter leaves out WM_TIMER, the fetch would not
    // take that timer, and the loop would spin without sleeping unless the wait ignores it too.
    const DWORD wakeMask =
        (filterMin == 0 && filterMax == 0) || (WM_TIMER >= filterMin && WM_TIMER <= filterMax)
            ? QS_ALLINPUT
            : QS_ALLINPUT & ~QS_TIMER;
    for (;;) {
        if (platform::user::FetchMessage(*queue, message, filter, PM_REMOVE)) {
            // GetMessageTime and GetMessagePos answer from this copy.
            queue->current = *message;
            return message->message == WM_QUIT ? FALSE : TRUE;
        }
        // fetchSeen was set by the fetch that just failed, so a message that arrived since then
        // ends this wait immediately.
        platform::user::WaitForQueue(*queue, queue->fetchSeen, 0, nullptr, FALSE, INFINITE, wakeMask);
    }
}

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!message) return FALSE;
    auto queue = CurrentQueue();
    const MessageFilter filter = MessageFilter::Make(window, filterMin, filterMax);
    if (!platform::user::FetchMessage(*queue, message, filter, removeFlags)) return FALSE;
    // A message that is only looked at doesn't become the current one.
    if (removeFlags & PM_REMOVE) queue->current = *message;
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* message) {
    if (!message) return 0;
    // Tested before the window handle, because a timer with a procedure may have no window. The
    // procedure gets the tick count as its last argument, and no window procedure runs.
    if (message->message == WM_TIMER && message->lParam) {
        auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
        procedure(message->hwnd, WM_TIMER, message->wParam, DWORD(platform::ClockTickMs()));
        return 0;
    }
    if (!message->hwnd) return 0;
    auto queue = CurrentQueue();
    // A window procedure runs only on its window's thread. A destroyed window has no queue and
    // fails this test as well.
    if (QueueOfWindow(message->hwnd) != queue) return 0;
    // In a message loop run inside a sent message, this hides the outer message while the
    // dispatched one is handled.
    DirectCall call(*queue);
    return platform::user::CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
    if (window == HWND_BROADCAST) {
        // The result is TRUE however the single posts end.
        for (HWND top : TopLevelWindows()) PostMessageW(top, message, wParam, lParam);
        return TRUE;
    }
    if (platform::IsRemoteWindow(window)) {
        return platform::user::PostRemoteMessage(window, message, wParam, lParam) ? TRUE : FALSE;
    }
    auto queue = QueueOfWindow(window);
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return platform::user::PostToQueue(queue, MSG{window, message, wParam, lParam, 0, {}}) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = threadId == GetCurrentThreadId() ? CurrentQueue() : platform::user::QueueOfThread(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return platform::user::PostToQueue(queue, MSG{nullptr, message, wParam, lParam, 0, {}}) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    auto queue = CurrentQueue();
    std::lock_guard guard(platform::WaitLock());
    // A flag rather than a posted message, which is why WM_QUIT waits until no posted message
    // matches the fetch. A second call before it is taken replaces the exit code.
    queue->quit = true;
    queue->quitCode = exitCode;
    platform::user::NoteQueueChange(*queue);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stays 0 when the send fails, so the caller can't tell a failure from an answer of 0.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
    return LRESULT(result);
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                            DWORD_PTR* result) {
    if (result) *result = 0;
    if (window == HWND_BROADCAST) {
        // The timeout applies to each window separately, so a broadcast can take several times as
        // long.
        for (HWND top : TopLevelWindows())
            SendMessageTimeoutW(top, message, wParam, lParam, 0, timeout, nullptr);
        return TRUE;
    }
    // Messages to other processes could carry pointers: only posting reaches them.
    auto target = QueueOfWindow(window);
    if (!target) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto self = CurrentQueue();
    LRESULT answer;
    // On the same thread the procedure is called directly, and the timeout plays no part.
    if (target == self) {
        DirectCall call(*self);
        answer = platform::user::CallProcedure(window, message, wParam, lParam);
    } else {
        auto sent = std::make_shared<platform::user::SentMessage>();
        sent->window = window;
        sent->message = message;
        sent->wParam = wParam;
        sent->lParam = lParam;
        bool timedOut = false;
        answer = platform::user::SendToQueue(target, std::move(sent), timeout, &timedOut);
        // SendToQueue gives 0 both for a timeout and for an answer of 0; the flag tells them
        // apart.
        if (timedOut) {
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
    }
    if (result) *result = DWORD_PTR(answer);
    return TRUE;
}

BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        for (HWND top : TopLevelWindows()) SendNotifyMessageW(top, message, wParam, lParam);
        return TRUE;
    }
    auto target = QueueOfWindow(window);
    if (!target) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto self = CurrentQueue();
    if (target == self) {
        DirectCall call(*self);
        platform::user::CallProcedure(window, message, wParam, lParam);
        return TRUE;
    }
    // The sender is left unset: nobody waits, InSendMessageEx reports ISMEX_NOTIFY and
    // ReplyMessage refuses.
    auto sent = std::make_shared<platform::user::SentMessage>();
    sent->window = window;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    std::lock_guard guard(platform::WaitLock());
    // Tested under the same lock as the push, so the queue can't end between the two.
    if (!target->alive) return FALSE;
    target->sent.push_back(std::move(sent));
    platform::user::NoteQueueChange(*target);
    return TRUE;
}

BOOL InSendMessage() {
    // Tests only the ISMEX_SEND bit, so a message from SendNotifyMessageW gives FALSE.
    return InSendMessageEx(nullptr) & ISMEX_SEND ? TRUE : FALSE;
}

DWORD InSendMessageEx(void*) {
    auto queue = CurrentQueue();
    // Nothing is being handled, the innermost call is a direct one, or it is a task rather than a
    // message.
    if (queue->receiving.empty() || !queue->receiving.back() || queue->receiving.back()->task)
        return ISMEX_NOSEND;
    const auto& message = queue->receiving.back();
    if (!message->sender) return ISMEX_NOTIFY;
    std::lock_guard guard(platform::WaitLock());
    return ISMEX_SEND | (message->replied ? ISMEX_REPLIED : 0);
}

BOOL ReplyMessage(LRESULT result) {
    auto queue = CurrentQueue();
    if (queue->receiving.empty() || !queue->receiving.back() || !queue->receiving.back()->sender)
        return FALSE;
    const auto& message = queue->receiving.back();
    std::lock_guard guard(platform::WaitLock());
    if (message->replied) return FALSE;
    message->result = result;
    // Releases the sender while the procedure is still running; ServeOne then sees the flag and
    // keeps this result instead of the procedure's own.
    message->replied = true;
    platform::NotifyWaiters();
    return TRUE;
}

BOOL WaitMessage() {
    auto queue = CurrentQueue();
    if (platform::user::ServeSentMessages(*queue)) return TRUE;
    // Measured from the last fetch: messages which that fetch saw and left in the queue don't end
    // the wait, only newer ones or a due timer.
    platform::user::WaitForQueue(*queue, queue->fetchSeen, 0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
    DWORD status = platform::user::QueueStatus(*CurrentQueue()) & flags;
    // Both words carry the same current state: QS_PAINT alone gives 0x00200020.
    return MAKELONG(WORD(status), WORD(status));
}

DWORD GetMessagePos() {
    const MSG& current = CurrentQueue()->current;
    return MAKELONG(WORD(current.pt.x), WORD(current.pt.y));
}

LONG GetMessageTime() {
    return LONG(CurrentQueue()->current.time);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags) {
    // One place fewer than the platform's limit, because the queue itself is reported as the index
    // after the last handle.
    if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    auto queue = CurrentQueue();
    const uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX : platform::ClockTickMs() + milliseconds;
    for (;;) {
        // Sent messages are handled here; they end the wait only when the caller asked for them.
        if (platform::user::ServeSentMessages(*queue) && (wakeMask & QS_SENDMESSAGE))
            return WAIT_OBJECT_0 + count;
        // Sent messages are left out of the mask since the step above deals with them. This call
        // also sets the fetchSeen that the wait below uses.
        if (platform::user::QueueHasWork(*queue, wakeMask & ~QS_SENDMESSAGE)) return WAIT_OBJECT_0 + count;
        const uint64_t now = platform::ClockTickMs();
        DWORD remaining = INFINITE;
        if (deadline != UINT64_MAX)
            remaining = now >= deadline ? 0 : DWORD(std::min<uint64_t>(deadline - now, INFINITE - 1));
        DWORD result =
            platform::user::WaitForQueue(*queue, queue->fetchSeen, count, handles,
                                         (flags & MWMO_WAITALL) ? TRUE : FALSE, remaining, wakeMask);
        // With two handles, 0 and 1 are the objects and 2 is the queue. The queue's result says
        // only that something changed, so the loop goes round to see whether it is a kind in
        // wakeMask.
        if (result != WAIT_OBJECT_0 + count) return result;
    }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static auto* names = new std::map<std::u16string, UINT>;  // lives until exit
    std::u16string key(name);
    // Names are compared without regard to the case of A to Z: "Ping" and "PING" get the same
    // number. Other letters are left as they are.
    for (char16_t& c : key) {
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    }
    // Search and insertion share one lock, so two threads registering the same new name get the
    // same number.
    TreeGuard guard(TreeLock());
    auto found = names->find(key);
    if (found != names->end()) return found->second;
    // Names are never removed, so the size gives an unused number: 0xC000 for the first name,
    // 0xC001 for the second. Once the range is full a new name gets 0, while known names still
    // work.
    UINT value = kFirstRegisteredMessage + UINT(names->size());
    if (value > kLastRegisteredMessage) return 0;
    names->emplace(key, value);
    return value;
}
