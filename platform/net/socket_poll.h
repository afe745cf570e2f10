// The waits of the socket layer: poll against a deadline on the platform clock, and the
// readiness test behind select.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct pollfd;

namespace platform::net {

class SocketEntry;

// poll() until a descriptor is ready or the platform clock reaches `deadline` (kNoDeadline:
// no limit). Under the manual clock the host is polled in short slices and the clock re-read,
// so that a test advancing it ends the wait. Returns poll's count, 0 at the deadline, or -1
// with errno set. Interrupted polls are resumed.
int PollUntil(pollfd* descriptors, size_t count, uint64_t deadline);

struct SelectRequest {
    SocketEntry* entry = nullptr;
    bool read = false;
    bool write = false;
    bool except = false;
    bool readReady = false;
    bool writeReady = false;
    bool exceptReady = false;
};

// Waits until at least one requested condition holds or the deadline passes, and marks the
// ready ones. A socket closed meanwhile is ready in every set it was asked for. Returns the
// number of ready marks, 0 at the deadline, -1 with the last error set.
int SelectSockets(std::vector<SelectRequest>& requests, uint64_t deadline);

}  // namespace platform::net
