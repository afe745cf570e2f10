#include "terminal/links/link_delivery_gate.h"

#include "platform/user.h"

namespace {
// Deliveries of this thread inside a gate: a stop called from one of them cannot wait.
thread_local int deliveriesOfThisThread = 0;
}  // namespace

IDvLinkDeliveryGate::IDvLinkDeliveryGate() : idle_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

IDvLinkDeliveryGate::~IDvLinkDeliveryGate() {
    if (idle_) CloseHandle(idle_);
}

bool IDvLinkDeliveryGate::Enter(const std::atomic<int>& stopFlag) {
    std::lock_guard guard(lock_);
    if (stopFlag.load() != 0) return false;
    if (inside_++ == 0) ResetEvent(idle_);
    ++deliveriesOfThisThread;
    return true;
}

void IDvLinkDeliveryGate::Leave() {
    std::lock_guard guard(lock_);
    --deliveriesOfThisThread;
    if (--inside_ == 0) SetEvent(idle_);
}

void IDvLinkDeliveryGate::Stop(std::atomic<int>& stopFlag, int reason) {
    {
        // Under the lock: a delivery either entered before the flag was set, and is waited for,
        // or sees it.
        std::lock_guard guard(lock_);
        stopFlag.store(reason);
        if (reason == 0 || inside_ == 0 || deliveriesOfThisThread > 0 || InSendMessage()) return;
    }
    MsgWaitForMultipleObjects(1, &idle_, FALSE, INFINITE, 0);
}
