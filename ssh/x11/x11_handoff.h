// What passes from the session's reading thread to the relay thread of one forwarded X11
// connection: the connection setup once it has checked out, and the server's bytes after it
// until the relay thread has connected the display. From then on the reading thread writes to
// the display's socket itself, which no longer blocks.
//
// Threads: SetupChecked and Keep on the reading thread; WaitForSetup and Connect on the relay
// thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/net.h"

class IDvX11Handoff {
  public:
    enum class Kept { Held, Full, Connected };

    IDvX11Handoff();
    IDvX11Handoff(const IDvX11Handoff&) = delete;
    IDvX11Handoff& operator=(const IDvX11Handoff&) = delete;
    ~IDvX11Handoff();

    // False when the event could not be made; nothing else may be used then.
    bool Ready() const { return setupChecked_ != nullptr; }

    // The setup as the display gets it (the first bytes it sees); wakes the relay thread.
    void SetupChecked(std::vector<uint8_t> setup);
    // The server's bytes after the setup. Held until the display is connected; Full when that
    // would pass kMaxX11PendingBytes (the channel must go, nothing was kept); Connected when the
    // caller must send them to the display itself.
    Kept Keep(const uint8_t* bytes, int32_t length);

    // True once the setup checked out within kX11SetupMilliseconds of the open; false when it
    // came late, or `end` was set first.
    bool WaitForSetup(HANDLE end) const;
    // s is connected to the display: sends it what was held, then makes it non-blocking and
    // leaves the server's bytes to the reading thread. The sends here wait for the display,
    // on this thread only. False when the display did not take them.
    bool Connect(ws::SOCKET s);

  private:
    HANDLE setupChecked_;
    std::mutex lock_;
    std::vector<uint8_t> pending_;  // guarded by lock_
    size_t held_ = 0;               // guarded by lock_: pending_ and what Connect is sending
    bool connected_ = false;        // guarded by lock_
};
