// One SSH2 channel (RFC 4254 §5): both sides' numbers, windows and packet sizes, the sinks that
// take the server's data, the events that tell writers and requesters what happened, and a use
// count.
//
// Ownership: the channel list holds one use; every thread or call that works with a channel
// outside the list lock holds another (IDvSsh2ChannelRef). Removing a channel from the list
// unlinks it, marks it closed and sets its closed event, so that blocked users wake and fail;
// the record itself is freed when the last use is let go.
//
// Threads: the reading thread changes the peer flags, the local window and the remote window
// (upwards); writers change the remote window (downwards) and the local flags. Sinks and hooks
// are called on the reading thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/byte_queue.h"
#include "platform/kernel.h"
#include "platform/net.h"
#include "ssh/crypto/ssh_limits.h"
#include "ssh/crypto/ssh_packet.h"

class IDvSsh2Session;
class IDvSsh2Channel;

// Local flags.
constexpr uint8_t kChannelEofSent = 0x02;
constexpr uint8_t kChannelClosedLocally = 0x04;
constexpr uint8_t kChannelMarkedForRemoval = 0x80;
// Peer flags.
constexpr uint8_t kChannelEofReceived = 0x02;
constexpr uint8_t kChannelCloseReceived = 0x04;
constexpr uint8_t kChannelUnconfirmed = 0x80;

// Receives SSH_MSG_CHANNEL_DATA (and standard-error data when there is no extended sink).
using IDvSsh2DataSink = void (*)(const uint8_t* bytes, int32_t length, void* context);
// Receives SSH_MSG_CHANNEL_EXTENDED_DATA with its data type code (RFC 4254 §5.2).
using IDvSsh2ExtendedDataSink = void (*)(const uint8_t* bytes, int32_t length, uint32_t typeCode,
                                         void* context);
// Runs when a positive open or request reply arrives; false refuses it.
using IDvSsh2ReplyHook = bool (*)(IDvSsh2Session& session, IDvSsh2Channel& channel, const uint8_t* payload,
                                  int32_t length);
// Runs when SSH_MSG_CHANNEL_EOF arrives.
using IDvSsh2EofHook = void (*)(IDvSsh2Session& session, IDvSsh2Channel& channel);

class IDvSsh2Channel {
  public:
    IDvSsh2Channel(const IDvSsh2Channel&) = delete;
    IDvSsh2Channel& operator=(const IDvSsh2Channel&) = delete;

    // A channel with its events, one use held (the list's), or null when an event cannot be had.
    static IDvSsh2Channel* Create(uint32_t localNumber);

    void AddUse() { uses_.fetch_add(1, std::memory_order_relaxed); }
    // Frees the record when this was the last use.
    void ReleaseUse();

    bool IsClosedLocally() const { return (localFlags.load() & kChannelClosedLocally) != 0; }
    bool IsConfirmed() const { return (peerFlags.load() & kChannelUnconfirmed) == 0; }

    // Raises the remote window by an adjustment from the server. The sum is taken in 64 bits
    // and held at 2^32 - 1, the most RFC 4254 §5.2 allows.
    void AddRemoteWindow(uint32_t bytes);
    // Lowers it by what a writer has just sent (never more than it saw).
    void TakeRemoteWindow(uint32_t bytes) { remoteWindow.fetch_sub(bytes); }

    // Unlinked from the list: closed for every user, blocked waits woken, the relay socket shut
    // down so that its thread ends.
    void MarkRemoved();

    const uint32_t localNumber = 0;
    std::atomic<uint8_t> localFlags = 0;
    std::atomic<uint32_t> remoteWindow = 0;
    uint32_t remoteMaxPacket = 0;
    // A forwarded connection and the thread that pumps it; closed when the record is freed.
    std::atomic<ws::SOCKET> relaySocket = ws::INVALID_SOCKET;
    HANDLE relayThread = nullptr;
    uint32_t remoteNumber = 0;
    std::atomic<uint8_t> peerFlags = kChannelUnconfirmed;
    // Signed: the header bytes of each data message are counted too, so it may drop below 0
    // before the adjustment.
    int32_t localWindow = 0;
    int32_t localMaxPacket = 0;
    int32_t localWindowSize = 0;
    // The data bytes the server may still send: the window offered and every adjustment sent,
    // less the data received (RFC 4254 §5.2 counts data only). On the reading thread.
    uint64_t dataAllowance = 0;
    // The window is refilled once it drops to this level; 0: to 4/5 of the maximum packet. A
    // bulk stream keeps flowing while the adjustment travels when it is refilled earlier.
    std::atomic<int32_t> localWindowRefill = 0;  // set by the thread that opens the channel

    std::atomic<IDvSsh2DataSink> dataSink = nullptr;
    std::atomic<IDvSsh2ExtendedDataSink> extendedSink = nullptr;
    std::atomic<void*> sinkContext = nullptr;

    // Data for the server that its window has not let through yet (guarded by queueLock). It is
    // sent by whichever thread next finds window: the writer itself, or the reading thread when
    // an adjustment arrives or a key exchange ends.
    CRITICAL_SECTION queueLock;
    IDvByteQueue sendQueue{kChannelSendQueueBytes};
    // Held by the one thread that sends data messages for the channel (taken with a try, never
    // waited for); the packet is its buffer.
    IDvSshPacket packet;
    CRITICAL_SECTION writeLock;
    // The server's data that the relay socket did not take at once, on the reading thread only.
    // The window is not refilled while it holds bytes, so the server slows this channel alone.
    IDvByteQueue receiveQueue{kChannelReceiveQueueBytes};
    // The server's EOF or CLOSE (peer flag bits) that arrived while receiveQueue held bytes,
    // handled once it is empty; on the reading thread.
    uint8_t deferredPeerEnd = 0;

    HANDLE windowEvent = nullptr;  // manual reset: the remote window grew or the open was answered
    HANDLE closedEvent = nullptr;  // manual reset: the channel is closed
    HANDLE replyEvent = nullptr;   // manual reset: the reply to the pending open or request is in
    std::atomic<bool> replyResult = false;
    std::atomic<IDvSsh2ReplyHook> replyHook = nullptr;
    std::atomic<int32_t> exitStatus = 0;
    std::atomic<IDvSsh2EofHook> eofHook = nullptr;
    // The owner, for sinks that relay to a socket (set before the sink).
    IDvSsh2Session* session = nullptr;

  private:
    friend class IDvSsh2ChannelList;
    explicit IDvSsh2Channel(uint32_t number) : localNumber(number) {}
    ~IDvSsh2Channel();

    IDvSsh2Channel* next_ = nullptr;  // guarded by the list's lock
    std::atomic<int32_t> uses_ = 1;
};

// One use of a channel, let go when the holder ends.
class IDvSsh2ChannelRef {
  public:
    IDvSsh2ChannelRef() = default;
    // Takes over a use the caller already holds.
    static IDvSsh2ChannelRef Adopt(IDvSsh2Channel* channel) {
        IDvSsh2ChannelRef ref;
        ref.channel_ = channel;
        return ref;
    }
    // Adds a use of its own.
    explicit IDvSsh2ChannelRef(IDvSsh2Channel* channel) : channel_(channel) {
        if (channel_) channel_->AddUse();
    }
    IDvSsh2ChannelRef(const IDvSsh2ChannelRef& other) : IDvSsh2ChannelRef(other.channel_) {}
    IDvSsh2ChannelRef(IDvSsh2ChannelRef&& other) noexcept : channel_(other.channel_) {
        other.channel_ = nullptr;
    }
    IDvSsh2ChannelRef& operator=(IDvSsh2ChannelRef other) noexcept {
        IDvSsh2Channel* old = channel_;
        channel_ = other.channel_;
        other.channel_ = old;
        return *this;
    }
    ~IDvSsh2ChannelRef() {
        if (channel_) channel_->ReleaseUse();
    }

    IDvSsh2Channel* get() const { return channel_; }
    IDvSsh2Channel* operator->() const { return channel_; }
    IDvSsh2Channel& operator*() const { return *channel_; }
    explicit operator bool() const { return channel_ != nullptr; }

  private:
    IDvSsh2Channel* channel_ = nullptr;
};
