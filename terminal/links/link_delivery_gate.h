// Guards a link's deliveries to its sink against the link being stopped on another thread. A
// delivery enters the gate only while the stop flag is 0, and stopping waits for the deliveries
// already inside, so that once Stop has returned nothing more reaches the sink.
//
// Threads: Enter and Leave run on the link's threads (connect, receive, relay); Stop on the UI
// thread, which keeps serving messages sent to its windows while it waits, since a delivery
// inside the gate may be blocked in a message sent to that thread.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/kernel.h"

class IDvLinkDeliveryGate {
  public:
    IDvLinkDeliveryGate();
    IDvLinkDeliveryGate(const IDvLinkDeliveryGate&) = delete;
    IDvLinkDeliveryGate& operator=(const IDvLinkDeliveryGate&) = delete;
    ~IDvLinkDeliveryGate();

    // True when the caller may deliver (the stop flag is 0); it then calls Leave once done.
    bool Enter(const std::atomic<int>& stopFlag);
    void Leave();
    // Stores the reason in the stop flag; with a nonzero reason, waits until no delivery is
    // inside. Called from within a delivery, or from the handler of a message sent by another
    // thread (whose sender may be the delivery it would wait for), it does not wait.
    void Stop(std::atomic<int>& stopFlag, int reason);

  private:
    std::mutex lock_;
    int inside_ = 0;
    HANDLE idle_ = nullptr;  // manual reset: set while no delivery is inside
};
