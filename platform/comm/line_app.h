// One telephony instance of lineInitializeEx: the modems it was given, its message queue and
// the event that is set while the queue holds messages.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/comm/modem_devices.h"
#include "platform/tapi.h"

namespace platform::comm {

class LineApp {
  public:
    explicit LineApp(std::vector<ModemDevice> devices);
    ~LineApp();
    LineApp(const LineApp&) = delete;
    LineApp& operator=(const LineApp&) = delete;

    HANDLE Event() const { return event_; }
    const std::vector<ModemDevice>& Devices() const { return devices_; }
    void Post(const LINEMESSAGE& message);
    // The oldest message, waiting up to `timeout` ms; false when none came.
    bool Take(LINEMESSAGE* message, DWORD timeout);
    // A new request number for an asynchronous call (always positive).
    LONG NextRequest();

  private:
    const std::vector<ModemDevice> devices_;
    const HANDLE event_;  // manual reset, set while messages_ is not empty
    std::mutex lock_;
    std::deque<LINEMESSAGE> messages_;
    std::atomic<LONG> requests_{0};
};

}  // namespace platform::comm
