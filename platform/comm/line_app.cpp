/*
 * Queues telephony messages for an application and numbers its requests; Post and Take change
 * queue and event together under one lock.
 */
#include "platform/comm/line_app.h"

#include "platform/kernel.h"

namespace platform::comm {

LineApp::LineApp(std::vector<ModemDevice> devices)
    : devices_(std::move(devices)), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

LineApp::~LineApp() {
    CloseHandle(event_);
}

void LineApp::Post(const LINEMESSAGE& message) {
    std::lock_guard guard(lock_);
    messages_.push_back(message);
    SetEvent(event_);
}

bool LineApp::Take(LINEMESSAGE* message, DWORD timeout) {
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (!messages_.empty()) {
                *message = messages_.front();
                messages_.pop_front();
                if (messages_.empty()) ResetEvent(event_);
                return true;
            }
        }
        // Waits without the lock so Post can get in; another taker may win, hence the loop.
        if (WaitForSingleObject(event_, timeout) != WAIT_OBJECT_0) return false;
    }
}

LONG LineApp::NextRequest() {
    LONG request = ++requests_;
    // After the largest LONG the counter turns negative, so numbering restarts at 1.
    if (request <= 0) {
        requests_ = 1;
        request = 1;
    }
    return request;
}

}  // namespace platform::comm
