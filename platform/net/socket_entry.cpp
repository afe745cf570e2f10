/*
 * Gives one TCP socket the platform's behaviour on top of a Linux descriptor that is always
 * non-blocking. Blocking is imitated: a call tries the host first and, if that can't finish, waits
 * in WaitFor on the socket and on an eventfd that Close signals. A phase guarded by stateLock_
 * decides which calls are allowed; a connect left under way is settled by later calls through
 * PollConnect and FinishConnect. Failures set the last error and return -1 or null. Both
 * descriptors are closed by the destructor, once the last shared owner lets go.
 */
#include "platform/net/socket_entry.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/clock.h"
#include "platform/net/host_errors.h"
#include "platform/net/socket_poll.h"
#include "platform/net/wsa_errors.h"

namespace platform::net {
namespace {

// Address and port are in network order on both sides, so they are copied without swapping.
sockaddr_in ToHost(const Ipv4Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = endpoint.port;
    address.sin_addr.s_addr = endpoint.address;
    return address;
}

Ipv4Endpoint FromHost(const sockaddr_in& address) {
    return {address.sin_addr.s_addr, address.sin_port};
}

// The eventfd starts at zero, meaning not readable, until Close writes to it.
int MakeWakeDescriptor() {
    return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

int SetHostInt(int descriptor, int level, int name, int value) {
    if (setsockopt(descriptor, level, name, &value, sizeof value) != 0) return FailWithErrno();
    return 0;
}

int GetHostInt(int descriptor, int level, int name, int* value) {
    socklen_t length = sizeof *value;
    if (getsockopt(descriptor, level, name, value, &length) != 0) return FailWithErrno();
    return 0;
}

}  // namespace

std::shared_ptr<SocketEntry> SocketEntry::CreateStream() {
    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (descriptor < 0) {
        // The error is recorded before any clean-up, because a later close may change errno.
        FailWithErrno();
        return nullptr;
    }
    int wake = MakeWakeDescriptor();
    if (wake < 0) {
        FailWithErrno();
        ::close(descriptor);
        return nullptr;
    }
    return std::shared_ptr<SocketEntry>(new SocketEntry(descriptor, wake, Phase::Idle));
}

// Takes ownership of both descriptors.
SocketEntry::SocketEntry(int descriptor, int wakeDescriptor, Phase phase)
    : descriptor_(descriptor), wakeDescriptor_(wakeDescriptor), phase_(phase) {}

// Runs when no call holds the entry any more, so a descriptor number can't be closed and reused
// while a thread is still polling it.
SocketEntry::~SocketEntry() {
    ::close(descriptor_);
    ::close(wakeDescriptor_);
}

// Marks the entry closed and wakes all waiters, but leaves the descriptors open for the calls
// still using them. The flag is set before the write, so a woken thread is sure to see it; a
// second call does nothing.
void SocketEntry::Close() {
    if (closed_.exchange(true)) return;
    // The counter stays non-zero, so the wake descriptor reads as ready for every later poll.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeDescriptor_, &one, sizeof one);
}

// A snapshot: the phase may change as soon as the lock is released.
SocketEntry::Phase SocketEntry::CurrentPhase() const {
    std::lock_guard guard(stateLock_);
    return phase_;
}

// A timeout of 0 means no limit. With 500 ms at tick 10000 the deadline is 10500; callers compute
// it once, so retries within a call don't extend it.
uint64_t SocketEntry::DeadlineAfter(const std::atomic<uint32_t>& timeoutMs) const {
    uint32_t timeout = timeoutMs.load();
    return timeout == 0 ? kNoDeadline : ClockTickMs() + timeout;
}

// Waits until the socket shows one of the events, the entry is closed or the deadline passes.
// Ready is a hint, not a promise: callers retry the host call, which also brings out an error that
// ended the wait.
SocketEntry::WaitResult SocketEntry::WaitFor(short events, uint64_t deadline) {
    pollfd descriptors[2] = {{descriptor_, events, 0}, {wakeDescriptor_, POLLIN, 0}};
    int ready = PollUntil(descriptors, 2, deadline);
    // Tested first because the wake descriptor also counts as ready; without this a close would
    // look like socket activity. A close wins even when data arrived at the same time.
    if (closed_.load()) return WaitResult::Closed;
    if (ready < 0) {
        FailWithErrno();
        return WaitResult::Failed;
    }
    return ready == 0 ? WaitResult::TimedOut : WaitResult::Ready;
}

int SocketEntry::Connect(const Ipv4Endpoint& peer) {
    {
        std::lock_guard guard(stateLock_);
        if (phase_ == Phase::Listening) return FailWith(ws::WSAEINVAL);
        if (phase_ == Phase::Connected) return FailWith(ws::WSAEISCONN);
    }
    // Done outside the block above, because ConnectInProgress takes stateLock_ itself.
    if (CurrentPhase() == Phase::Connecting) return ConnectInProgress();
    sockaddr_in address = ToHost(peer);
    if (::connect(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        std::lock_guard guard(stateLock_);
        phase_ = Phase::Connected;
        // The host has picked a local address, so a later Bind must fail and LocalEndpoint may
        // answer.
        bound_ = true;
        return 0;
    }
    // Saved because the calls below may overwrite errno.
    const int connectError = errno;
    // These outcomes concern the peer or the route. In non-blocking mode they are kept for later;
    // in blocking mode, and for other errors, the call fails right away.
    const bool refusedAtOnce = connectError == ECONNREFUSED || connectError == ETIMEDOUT ||
                               connectError == ENETUNREACH || connectError == EHOSTUNREACH;
    if (connectError != EINPROGRESS && !(refusedAtOnce && nonBlocking_.load())) return FailWithErrno();
    {
        std::lock_guard guard(stateLock_);
        phase_ = Phase::Connecting;
        bound_ = true;
        // The platform reports every outcome of a non-blocking connect later, through select
        // and SO_ERROR, even when the host knew it at once (a refusal on the loopback).
        if (connectError != EINPROGRESS) immediateConnectError_ = SocketErrorFromErrno(connectError);
    }
    // The platform reports a non-blocking connect under way as WSAEWOULDBLOCK.
    if (nonBlocking_.load()) return FailWith(ws::WSAEWOULDBLOCK);
    // Waits without a deadline: the send and receive timeouts don't apply to connecting. Since no
    // deadline is given, the default case stands for Ready.
    switch (WaitFor(POLLOUT, kNoDeadline)) {
        case WaitResult::Closed:
            return FailWith(ws::WSAEINTR);
        case WaitResult::Failed:
            return -1;
        default:
            break;
    }
    // Being writable says just that the attempt has ended; FinishConnect finds out how.
    if (FinishConnect()) return 0;
    std::lock_guard guard(stateLock_);
    // Taken and cleared, so that the error returned here isn't reported again by SO_ERROR.
    int error = pendingError_;
    pendingError_ = 0;
    return FailWith(error);
}

// Settles a pending connect without waiting, and is true just when it is now connected. False
// covers three cases: no connect pending, still under way, or failed. Callers therefore look at
// the phase afterwards.
bool SocketEntry::PollConnect() {
    if (CurrentPhase() != Phase::Connecting) return false;
    pollfd descriptor = {descriptor_, POLLOUT, 0};
    return ::poll(&descriptor, 1, 0) > 0 && FinishConnect();
}

// A connect call while an earlier non-blocking one is under way.
int SocketEntry::ConnectInProgress() {
    // Three outcomes: the earlier connect has succeeded (WSAEISCONN), is still running
    // (WSAEALREADY), or has failed, in which case its stored error is handed out once and the
    // phase is Idle again.
    if (PollConnect()) return FailWith(ws::WSAEISCONN);
    std::lock_guard guard(stateLock_);
    if (phase_ == Phase::Connecting) return FailWith(ws::WSAEALREADY);
    int error = pendingError_;
    pendingError_ = 0;
    return FailWith(error);
}

// Reads the result of an attempt that poll has reported as ended. Calling it earlier would be
// wrong, since SO_ERROR is 0 while a connect is still under way and would pass for success.
bool SocketEntry::FinishConnect() {
    std::lock_guard guard(stateLock_);
    // Another thread may have settled the connect between the poll and this lock.
    if (phase_ == Phase::Connected) return true;
    if (phase_ != Phase::Connecting) return false;
    // The host already gave this error as the result of connect, so it comes from the field and
    // not from SO_ERROR.
    if (immediateConnectError_ != 0) {
        phase_ = Phase::Idle;
        pendingError_ = immediateConnectError_;
        immediateConnectError_ = 0;
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR clears it in the host, which is why the error is kept in pendingError_
    // below.
    if (getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) {
        phase_ = Phase::Connected;
        return true;
    }
    // Linux lets a socket whose connect failed connect again, as the platform does.
    phase_ = Phase::Idle;
    pendingError_ = SocketErrorFromErrno(error);
    return false;
}

int SocketEntry::Bind(const Ipv4Endpoint& local) {
    std::lock_guard guard(stateLock_);
    // Also true after a connect, which binds the socket implicitly.
    if (bound_) return FailWith(ws::WSAEINVAL);
    // The platform lets a listener take a port that connections in TIME_WAIT still hold;
    // Linux does so only with SO_REUSEADDR, which still refuses a port another socket listens on.
    if (SetHostInt(descriptor_, SOL_SOCKET, SO_REUSEADDR, 1) != 0) return -1;
    sockaddr_in address = ToHost(local);
    if (::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return FailWithErrno();
    bound_ = true;
    return 0;
}

int SocketEntry::Listen(int backlog) {
    std::lock_guard guard(stateLock_);
    // A socket that is already listening passes, so listen can be repeated with another backlog.
    if (phase_ == Phase::Connected || phase_ == Phase::Connecting) return FailWith(ws::WSAEISCONN);
    // The platform refuses to listen on an unbound socket; Linux would pick a port.
    if (!bound_) return FailWith(ws::WSAEINVAL);
    // A backlog of 0 or less becomes 1, and one above the host's limit is cut to SOMAXCONN.
    if (::listen(descriptor_, std::clamp(backlog, 1, SOMAXCONN)) != 0) return FailWithErrno();
    phase_ = Phase::Listening;
    return 0;
}

// Takes one connection from the queue, or null with the last error set. `peer` is written only on
// success.
std::shared_ptr<SocketEntry> SocketEntry::Accept(Ipv4Endpoint* peer) {
    if (CurrentPhase() != Phase::Listening) {
        FailWith(ws::WSAEINVAL);
        return nullptr;
    }
    for (;;) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // The flags are given again because Linux doesn't pass the listener's non-blocking state
        // on to accepted sockets.
        int accepted = accept4(descriptor_, reinterpret_cast<sockaddr*>(&address), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0) {
            int wake = MakeWakeDescriptor();
            // Without a wake descriptor a close couldn't interrupt waits on the new socket, so the
            // connection is given up.
            if (wake < 0) {
                FailWithErrno();
                ::close(accepted);
                return nullptr;
            }
            std::shared_ptr<SocketEntry> entry(new SocketEntry(accepted, wake, Phase::Connected));
            // An accepted socket has a local address from the start; without this LocalEndpoint
            // would refuse it.
            entry->bound_ = true;
            if (peer) *peer = FromHost(address);
            return entry;
        }
        // A connection reset before it was taken is skipped, as the platform never reports it.
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
        if (errno != EAGAIN) {
            FailWithErrno();
            return nullptr;
        }
        if (nonBlocking_.load()) {
            FailWith(ws::WSAEWOULDBLOCK);
            return nullptr;
        }
        // After waking, the loop tries again, since another thread may have taken the connection
        // first; then it waits once more.
        switch (WaitFor(POLLIN, kNoDeadline)) {
            case WaitResult::Closed:
                FailWith(ws::WSAEINTR);
                return nullptr;
            case WaitResult::Failed:
                return nullptr;
            default:
                break;
        }
    }
}

int SocketEntry::Send(const void* data, int length, bool urgent) {
    if (length < 0) return FailWith(ws::WSAEINVAL);
    // Held for the whole call, waits included, so the bytes of two blocking sends on different
    // threads don't mix.
    std::lock_guard sending(sendLock_);
    // A send that waited for the lock behind one that a close ended must not start.
    if (closed_.load()) return FailWith(ws::WSAEINTR);
    // Picks up a non-blocking connect that has completed meanwhile. The result is ignored because
    // the phase check below decides.
    PollConnect();
    {
        // Released before sending, so that a waiting send doesn't hold up calls that need the
        // state.
        std::lock_guard guard(stateLock_);
        if (sendShut_) return FailWith(ws::WSAESHUTDOWN);
        if (phase_ != Phase::Connected) return FailWith(ws::WSAENOTCONN);
    }
    const char* bytes = static_cast<const char*>(data);
    const size_t total = size_t(length);
    size_t sent = 0;
    // One deadline covers the whole buffer, not each piece.
    const uint64_t deadline = DeadlineAfter(sendTimeoutMs_);
    // Without MSG_NOSIGNAL, sending on a broken connection would raise SIGPIPE, whose default
    // action ends the process.
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (urgent ? MSG_OOB : 0);
    while (sent < total) {
        ssize_t n = ::send(descriptor_, bytes + sent, total - sent, flags);
        if (n > 0) {
            sent += size_t(n);
            // If the host takes 4000 of 10000 bytes, a non-blocking send returns 4000, while a
            // blocking one goes on with the remaining 6000.
            if (nonBlocking_.load()) break;  // a non-blocking send takes what fits
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return FailWithErrno();
        if (nonBlocking_.load()) {
            // Some bytes can have been sent here only if the socket was switched to non-blocking
            // during this call; they are reported as a partial send.
            if (sent > 0) break;
            return FailWith(ws::WSAEWOULDBLOCK);
        }
        switch (WaitFor(POLLOUT, deadline)) {
            case WaitResult::Closed:
                return FailWith(ws::WSAEINTR);
            case WaitResult::TimedOut:
                return FailWith(ws::WSAETIMEDOUT);
            case WaitResult::Failed:
                return -1;
            case WaitResult::Ready:
                break;
        }
    }
    return int(sent);
}

// Returns as soon as the host has something, which may be less than `length`. No lock is held
// while waiting, so a receive and a send can run side by side.
int SocketEntry::Receive(void* buffer, int length, bool urgent, bool peek) {
    if (length < 0) return FailWith(ws::WSAEINVAL);
    PollConnect();
    {
        std::lock_guard guard(stateLock_);
        if (receiveShut_) return FailWith(ws::WSAESHUTDOWN);
        if (phase_ != Phase::Connected) return FailWith(ws::WSAENOTCONN);
    }
    const uint64_t deadline = DeadlineAfter(receiveTimeoutMs_);
    const int flags = MSG_DONTWAIT | (urgent ? MSG_OOB : 0) | (peek ? MSG_PEEK : 0);
    for (;;) {
        ssize_t n = ::recv(descriptor_, buffer, size_t(length), flags);
        // A 0 for a nonzero length means that the peer has ended its sending side.
        if (n >= 0) return int(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return FailWithErrno();
        if (nonBlocking_.load()) return FailWith(ws::WSAEWOULDBLOCK);
        // Linux announces urgent data through POLLPRI, not POLLIN.
        switch (WaitFor(urgent ? POLLPRI : POLLIN, deadline)) {
            case WaitResult::Closed:
                return FailWith(ws::WSAEINTR);
            case WaitResult::TimedOut:
                return FailWith(ws::WSAETIMEDOUT);
            case WaitResult::Failed:
                return -1;
            case WaitResult::Ready:
                break;
        }
    }
}

int SocketEntry::Shutdown(bool receive, bool send) {
    std::lock_guard guard(stateLock_);
    if (phase_ != Phase::Connected) return FailWith(ws::WSAENOTCONN);
    int how = receive && send ? SHUT_RDWR : receive ? SHUT_RD : SHUT_WR;
    if (::shutdown(descriptor_, how) != 0) return FailWithErrno();
    // The flags add up over calls and are set after the host agreed. From then on Send or Receive
    // fails with WSAESHUTDOWN before reaching the host.
    receiveShut_ = receiveShut_ || receive;
    sendShut_ = sendShut_ || send;
    return 0;
}

int SocketEntry::SetNonBlocking(bool nonBlocking) {
    // The descriptor itself doesn't change. The flag decides whether a call that can't finish
    // returns WSAEWOULDBLOCK or waits; a thread already waiting isn't woken by it.
    nonBlocking_.store(nonBlocking);
    return 0;
}

int SocketEntry::ReadableBytes(uint32_t* count) {
    int pending = 0;
    // Linux refuses FIONREAD on a listening TCP socket, so 0 is answered here.
    if (CurrentPhase() == Phase::Listening) {
        *count = 0;
        return 0;
    }
    if (ioctl(descriptor_, FIONREAD, &pending) != 0) return FailWithErrno();
    *count = uint32_t(std::max(pending, 0));
    return 0;
}

int SocketEntry::UrgentDataPending(bool* pending) {
    // Linux's SIOCATMARK only says whether the next ordinary byte is the mark; what the
    // platform asks is whether an urgent byte is waiting, which a peeking out-of-band read tells
    // (EINVAL: none, or already read; EAGAIN: announced, not yet arrived).
    char byte;
    *pending = ::recv(descriptor_, &byte, 1, MSG_OOB | MSG_PEEK | MSG_DONTWAIT) == 1;
    return 0;
}

int SocketEntry::SetOption(SocketOption option, int value) {
    switch (option) {
        case SocketOption::ReuseAddress: {
            // Bind always asks the host for address reuse (see Bind); the flag is only reported.
            std::lock_guard guard(stateLock_);
            reuseAddress_ = value != 0;
            return 0;
        }
        case SocketOption::KeepAlive:
            // Reduced to 0 or 1, as any nonzero value means on.
            return SetHostInt(descriptor_, SOL_SOCKET, SO_KEEPALIVE, value != 0);
        case SocketOption::NoDelay:
            return SetHostInt(descriptor_, IPPROTO_TCP, TCP_NODELAY, value != 0);
        case SocketOption::ReceiveBuffer:
        case SocketOption::SendBuffer: {
            if (value < 0) return FailWith(ws::WSAEINVAL);
            bool receive = option == SocketOption::ReceiveBuffer;
            if (SetHostInt(descriptor_, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF, value) != 0) return -1;
            // The requested size is remembered because the host may adjust it; GetOption then
            // returns what the caller set.
            std::lock_guard guard(stateLock_);
            (receive ? receiveBufferSet_ : sendBufferSet_) = value;
            return 0;
        }
        case SocketOption::ReceiveTimeout:
            // Read at the start of each Receive, so a call already waiting keeps its old deadline.
            receiveTimeoutMs_.store(uint32_t(value));
            return 0;
        case SocketOption::SendTimeout:
            sendTimeoutMs_.store(uint32_t(value));
            return 0;
        // These three can be read through GetOption but not set.
        case SocketOption::Error:
        case SocketOption::Type:
        case SocketOption::AcceptConnections:
            return FailWith(ws::WSAENOPROTOOPT);
    }
    return FailWith(ws::WSAENOPROTOOPT);
}

int SocketEntry::GetOption(SocketOption option, int* value) {
    switch (option) {
        case SocketOption::ReuseAddress: {
            std::lock_guard guard(stateLock_);
            *value = reuseAddress_;
            return 0;
        }
        case SocketOption::KeepAlive:
            return GetHostInt(descriptor_, SOL_SOCKET, SO_KEEPALIVE, value);
        case SocketOption::NoDelay:
            return GetHostInt(descriptor_, IPPROTO_TCP, TCP_NODELAY, value);
        case SocketOption::ReceiveBuffer:
        case SocketOption::SendBuffer: {
            bool receive = option == SocketOption::ReceiveBuffer;
            {
                std::lock_guard guard(stateLock_);
                int set = receive ? receiveBufferSet_ : sendBufferSet_;
                // 0 stands for no size set, and the host is asked: a reported 131072 comes back as
                // 65536.
                if (set > 0) {
                    *value = set;
                    return 0;
                }
            }
            // Linux reports twice the usable size it reserves; the platform reports the size.
            if (GetHostInt(descriptor_, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF, value) != 0) return -1;
            *value /= 2;
            return 0;
        }
        case SocketOption::ReceiveTimeout:
            *value = int(receiveTimeoutMs_.load());
            return 0;
        case SocketOption::SendTimeout:
            *value = int(sendTimeoutMs_.load());
            return 0;
        case SocketOption::Error: {
            // Settles a pending connect first, so that its failure shows up here without another
            // call. Reading clears the error, so a second read gives 0.
            PollConnect();
            std::lock_guard guard(stateLock_);
            *value = pendingError_;
            pendingError_ = 0;
            return 0;
        }
        case SocketOption::Type:
            *value = 1;
            return 0;  // a stream socket
        case SocketOption::AcceptConnections:
            *value = CurrentPhase() == Phase::Listening;
            return 0;
    }
    return FailWith(ws::WSAENOPROTOOPT);
}

int SocketEntry::SetLinger(bool on, int seconds) {
    ::linger value{on ? 1 : 0, seconds};
    // Linux applies the linger time when the descriptor is closed, which here happens in the
    // destructor and not in Close.
    if (setsockopt(descriptor_, SOL_SOCKET, SO_LINGER, &value, sizeof value) != 0) return FailWithErrno();
    return 0;
}

int SocketEntry::GetLinger(bool* on, int* seconds) {
    ::linger value{};
    socklen_t length = sizeof value;
    if (getsockopt(descriptor_, SOL_SOCKET, SO_LINGER, &value, &length) != 0) return FailWithErrno();
    *on = value.l_onoff != 0;
    *seconds = value.l_linger;
    return 0;
}

int SocketEntry::LocalEndpoint(Ipv4Endpoint* local) {
    {
        std::lock_guard guard(stateLock_);
        // The host would answer with an all-zero address for an unbound socket; the platform
        // reports an error instead.
        if (!bound_) return FailWith(ws::WSAEINVAL);
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return FailWithErrno();
    *local = FromHost(address);
    return 0;
}

int SocketEntry::PeerEndpoint(Ipv4Endpoint* peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // No phase check is needed: the host itself fails for a socket without a peer, and that error
    // is passed on.
    if (getpeername(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return FailWithErrno();
    *peer = FromHost(address);
    return 0;
}

}  // namespace platform::net
