#include "platform/net/socket_poll.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/net/host_errors.h"
#include "platform/net/socket_entry.h"

namespace platform::net {
namespace {

// How often a wait re-reads the manual clock, which moves without waking the host's poll.
constexpr int kManualClockSliceMs = 5;

}  // namespace

int PollUntil(pollfd* descriptors, size_t count, uint64_t deadline) {
    for (;;) {
        int timeout = -1;
        if (deadline != kNoDeadline) {
            uint64_t now = ClockTickMs();
            uint64_t left = deadline > now ? deadline - now : 0;
            timeout = int(std::min<uint64_t>(left, INT32_MAX));
        }
        bool manual = IsManualClock();
        if (manual && deadline != kNoDeadline && timeout > 0)
            timeout = std::min(timeout, kManualClockSliceMs);
        int ready = ::poll(descriptors, nfds_t(count), timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready != 0 || deadline == kNoDeadline) return ready;
        if (ClockTickMs() >= deadline) return 0;
    }
}

int SelectSockets(std::vector<SelectRequest>& requests, uint64_t deadline) {
    // Two host descriptors per socket: its own and its wake-up descriptor.
    std::vector<pollfd> descriptors(requests.size() * 2);
    // Sockets whose descriptor reported only conditions nobody asked about (a hang-up with only
    // the exception set watched); polling them again would return at once, so from then on only
    // their wake-up descriptor is watched, and the platform's select blocks on them too.
    std::vector<bool> muted(requests.size(), false);
    for (;;) {
        for (size_t i = 0; i < requests.size(); ++i) {
            SelectRequest& request = requests[i];
            short events = 0;
            switch (request.entry->CurrentPhase()) {
                case SocketEntry::Phase::Connecting:
                    events = POLLOUT;
                    break;  // the connect's outcome
                case SocketEntry::Phase::Listening:
                    events = request.read ? POLLIN : 0;
                    break;
                case SocketEntry::Phase::Connected:
                    events = short((request.read ? POLLIN : 0) | (request.write ? POLLOUT : 0) |
                                   (request.except ? POLLPRI : 0));
                    break;
                // Linux reports an unconnected socket as hung up at once; the platform reports
                // nothing for it, so only its wake-up descriptor is watched.
                case SocketEntry::Phase::Idle:
                    events = 0;
                    break;
            }
            if (muted[i]) events = 0;
            descriptors[2 * i] = {events ? request.entry->Descriptor() : -1, events, 0};
            descriptors[2 * i + 1] = {request.entry->WakeDescriptor(), POLLIN, 0};
        }
        int polled = PollUntil(descriptors.data(), descriptors.size(), deadline);
        if (polled < 0) return FailWithErrno();
        int ready = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            SelectRequest& request = requests[i];
            short revents = descriptors[2 * i].revents;
            if (request.entry->IsClosed()) {
                request.readReady = request.read;
                request.writeReady = request.write;
                request.exceptReady = request.except;
            } else if (revents == 0) {
                continue;
            } else if (descriptors[2 * i].events == POLLOUT &&
                       request.entry->CurrentPhase() == SocketEntry::Phase::Connecting) {
                // The platform reports a completed connect as writable and a failed one in the
                // exception set only.
                // The phase has moved on, so the next round watches what the new phase needs.
                bool connected = request.entry->FinishConnect();
                request.writeReady = connected && request.write;
                request.exceptReady = !connected && request.except;
                ready += int(request.writeReady) + int(request.exceptReady);
                continue;
            } else {
                const short ended = POLLHUP | POLLERR;
                request.readReady = request.read && (revents & (POLLIN | ended));
                request.writeReady = request.write && (revents & (POLLOUT | ended));
                request.exceptReady = request.except && (revents & POLLPRI);
            }
            int marks = int(request.readReady) + int(request.writeReady) + int(request.exceptReady);
            if (marks == 0) muted[i] = true;
            ready += marks;
        }
        if (ready > 0 || polled == 0) return ready;
    }
}

}  // namespace platform::net
