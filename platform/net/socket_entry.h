// One socket of the layer over a non-blocking host descriptor. Blocking calls are poll loops
// over the descriptor and a wake-up descriptor that Close() signals, so closing the socket from
// another thread ends them at once; the descriptor itself is closed by the destructor, when the
// last call holding the entry has left. Every operation returns -1 with the thread's last
// error set to a socket error number (platform/net/wsa_errors.h) on failure.
//
// This header names no host socket type, so that the files behind platform/net.h can use it.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

namespace platform::net {

// An IPv4 address and port, both in network order.
struct Ipv4Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

// A point on the platform clock (platform/clock.h), or none.
constexpr uint64_t kNoDeadline = std::numeric_limits<uint64_t>::max();

enum class SocketOption {
    ReuseAddress,
    KeepAlive,
    NoDelay,
    ReceiveBuffer,
    SendBuffer,
    ReceiveTimeout,     // milliseconds, 0 for none
    SendTimeout,        // milliseconds, 0 for none
    Error,              // read only; reading clears it
    Type,               // read only
    AcceptConnections,  // read only
};

class SocketEntry {
  public:
    // A new IPv4 TCP socket, or null with the last error set.
    static std::shared_ptr<SocketEntry> CreateStream();
    ~SocketEntry();
    SocketEntry(const SocketEntry&) = delete;
    SocketEntry& operator=(const SocketEntry&) = delete;

    // Marks the socket closed and wakes every call blocked on it. Idempotent.
    void Close();
    bool IsClosed() const { return closed_.load(); }

    int Connect(const Ipv4Endpoint& peer);
    int Bind(const Ipv4Endpoint& local);
    int Listen(int backlog);
    // The accepted socket, or null.
    std::shared_ptr<SocketEntry> Accept(Ipv4Endpoint* peer);
    int Send(const void* data, int length, bool urgent);
    int Receive(void* buffer, int length, bool urgent, bool peek);
    int Shutdown(bool receive, bool send);

    int SetNonBlocking(bool nonBlocking);
    int ReadableBytes(uint32_t* count);
    // Whether an urgent byte is waiting to be read out of band.
    int UrgentDataPending(bool* pending);

    int SetOption(SocketOption option, int value);
    int GetOption(SocketOption option, int* value);
    int SetLinger(bool on, int seconds);
    int GetLinger(bool* on, int* seconds);

    int LocalEndpoint(Ipv4Endpoint* local);
    int PeerEndpoint(Ipv4Endpoint* peer);

    // ---- for the select loop (platform/net/socket_poll.h)
    int Descriptor() const { return descriptor_; }
    int WakeDescriptor() const { return wakeDescriptor_; }
    enum class Phase { Idle, Connecting, Connected, Listening };
    Phase CurrentPhase() const;
    // With a connect in progress and the descriptor reporting an outcome: records it and
    // returns true when the socket is now connected, false when the connect failed (the error
    // is kept for SO_ERROR).
    bool FinishConnect();

  private:
    SocketEntry(int descriptor, int wakeDescriptor, Phase phase);
    enum class WaitResult { Ready, Closed, TimedOut, Failed };
    WaitResult WaitFor(short events, uint64_t deadline);
    uint64_t DeadlineAfter(const std::atomic<uint32_t>& timeoutMs) const;
    int ConnectInProgress();
    // With a non-blocking connect under way, takes its outcome if there is one; true when the
    // socket is now connected.
    bool PollConnect();

    const int descriptor_;
    const int wakeDescriptor_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> nonBlocking_{false};
    std::atomic<uint32_t> receiveTimeoutMs_{0};
    std::atomic<uint32_t> sendTimeoutMs_{0};

    mutable std::mutex stateLock_;  // guards the fields below
    Phase phase_;
    bool bound_ = false;
    bool sendShut_ = false;
    bool receiveShut_ = false;
    bool reuseAddress_ = false;
    int pendingError_ = 0;
    int immediateConnectError_ = 0;  // a non-blocking connect's failure known at once, not yet reported
    int receiveBufferSet_ = 0;       // the value last set, which getsockopt returns as the platform does
    int sendBufferSet_ = 0;

    std::mutex sendLock_;  // one send at a time, so that blocks from two threads never interleave
};

}  // namespace platform::net
