// Retrieval and sending on the queues (message_queue.cpp).
#pragma once

#include <vector>

#include "platform/user/window_system.h"

namespace platform::user {

// The window and range filter of GetMessageW and PeekMessageW, resolved once so that it can be
// tested under WaitLock(). A window filter takes the window and its descendants.
struct MessageFilter {
    static MessageFilter Make(HWND window, UINT min, UINT max);
    bool Matches(const MSG& message) const;
    bool MatchesWindow(HWND window) const;

    UINT min = 0;
    UINT max = 0;
    bool anyWindow = true;
    bool threadOnly = false;  // the filter (HWND)-1: messages posted to the thread only
    std::vector<HWND> windows;
};

// Serves sent messages, then takes (or, without PM_REMOVE, copies) the next message in the
// platform's order. False when nothing matches.
bool FetchMessage(MessageQueue& queue, MSG* out, const MessageFilter& filter, UINT flags);
// Whether the queue holds something of the QS_ kinds in `mask`.
bool QueueHasWork(MessageQueue& queue, DWORD mask);
DWORD QueueStatus(MessageQueue& queue);
// Queues a message for another thread and waits for its answer, serving what is sent to the
// calling thread meanwhile. 0 at once when that thread has ended.
LRESULT SendToQueue(const std::shared_ptr<MessageQueue>& target, std::shared_ptr<SentMessage> message,
                    DWORD milliseconds, bool* timedOut);

}  // namespace platform::user
