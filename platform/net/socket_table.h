// The sockets of the process by number, and the start-up count of the socket layer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/net/socket_entry.h"

namespace platform::net {

class SocketTable {
  public:
    static SocketTable& Instance();

    // Numbers come from a counter that never wraps in practice, so a number is never reused
    // and a stale one is refused.
    uintptr_t Insert(std::shared_ptr<SocketEntry> entry);
    // The entry, held for the length of a call (its descriptor stays open meanwhile), or null.
    std::shared_ptr<SocketEntry> Lookup(uintptr_t number) const;
    // Takes the entry out of the table; new calls no longer find it.
    std::shared_ptr<SocketEntry> Remove(uintptr_t number);

    void Startup();
    // Returns false when the layer was not started. The last cleanup closes every socket.
    bool Cleanup();
    bool IsStarted() const;

  private:
    SocketTable() = default;

    mutable std::mutex lock_;
    std::unordered_map<uintptr_t, std::shared_ptr<SocketEntry>> entries_;
    uintptr_t next_ = 0x1000;
    int startups_ = 0;
};

}  // namespace platform::net
