#include "ssh/ssh2/ssh2_connection.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/big_endian.h"
#include "net/link_events.h"
#include "net/relay_socket.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/options/ssh_options.h"

namespace {

constexpr char kSessionChannelType[] = "session";
constexpr char kExitStatusRequest[] = "exit-status";
constexpr char kWindowChangeRequest[] = "window-change";
constexpr char kExecRequest[] = "exec";
// Type, recipient, data type code and length before the data of SSH_MSG_CHANNEL_EXTENDED_DATA.
constexpr int32_t kExtendedDataHeaderBytes = 13;
// Type byte, recipient and a type string length: the least a channel request can be.
constexpr int32_t kMinChannelRequestBytes = 10;
// Type, recipient, sender, initial window and maximum packet of an open confirmation.
constexpr int32_t kOpenConfirmationBytes = 17;

// Appends to an outgoing message; false (message unusable) when it cannot grow.
class MessageBuilder {
  public:
    explicit MessageBuilder(uint8_t type) { Put(&type, 1); }
    bool Put(const void* bytes, int32_t n) {
        if (!ok_) return false;
        uint8_t* p = packet_.Extend(n);
        ok_ = p != nullptr;
        if (ok_ && n > 0) std::memcpy(p, bytes, size_t(n));
        return ok_;
    }
    bool PutUint32(uint32_t v) {
        uint8_t bytes[4];
        StoreUint32(bytes, v);
        return Put(bytes, 4);
    }
    bool PutString(const void* bytes, int32_t n) { return PutUint32(uint32_t(n)) && Put(bytes, n); }
    bool Ok() const { return ok_; }
    IDvSshPacket& Packet() { return packet_; }

  private:
    IDvSshPacket packet_;
    bool ok_ = true;
};

}  // namespace

bool IDvSsh2Connection::SendChannelNumberMessage(uint8_t type, uint32_t remoteNumber) {
    MessageBuilder message(type);
    return message.PutUint32(remoteNumber) && SendMessage(message.Packet());
}

IDvSsh2ChannelRef IDvSsh2Connection::OpenSessionChannel() {
    IDvSsh2ChannelRef channel = channels_.Add(kSessionChannelWindow, kSessionChannelMaxPacket);
    if (!channel) return channel;
    // Reset before the open goes out, so that a quick confirmation is not missed.
    ResetEvent(channel->replyEvent);
    channel->replyResult.store(false);
    MessageBuilder open(SSH_MSG_CHANNEL_OPEN);
    const bool sent = open.PutString(kSessionChannelType, int32_t(sizeof kSessionChannelType - 1)) &&
                      open.PutUint32(channel->localNumber) &&
                      open.PutUint32(uint32_t(kSessionChannelWindow)) &&
                      open.PutUint32(uint32_t(kSessionChannelMaxPacket)) && SendMessage(open.Packet());
    if (!sent || !WaitChannelReply(*channel, SSH_MSG_CHANNEL_OPEN_CONFIRMATION, SSH_MSG_CHANNEL_OPEN_FAILURE,
                                   &IDvSsh2Connection::OnOpenReply)) {
        channels_.Remove(channel.get());
        return {};
    }
    return channel;
}

bool IDvSsh2Connection::OnOpenReply(IDvSsh2Channel& channel, const uint8_t* payload, int32_t length) {
    const IDvSsh2ReplyHook hook = channel.replyHook.exchange(nullptr);
    if (payload[0] != SSH_MSG_CHANNEL_OPEN_CONFIRMATION || length < kOpenConfirmationBytes) return false;
    channel.remoteNumber = LoadUint32(payload + 5);
    channel.remoteWindow.store(LoadUint32(payload + 9));
    channel.remoteMaxPacket = LoadUint32(payload + 13);
    channel.peerFlags.fetch_and(uint8_t(~kChannelUnconfirmed));
    if (!hook || hook(*this, channel, payload, length)) return true;
    CloseChannel(channel);
    return false;
}

bool IDvSsh2Connection::OnRequestReply(IDvSsh2Channel& channel, const uint8_t* payload, int32_t length) {
    const IDvSsh2ReplyHook hook = channel.replyHook.exchange(nullptr);
    return payload[0] == SSH_MSG_CHANNEL_SUCCESS && length > 4 &&
           (!hook || hook(*this, channel, payload, length));
}

bool IDvSsh2Connection::WaitChannelReply(IDvSsh2Channel& channel, uint8_t firstType, uint8_t secondType,
                                         ReplyHandler handler) {
    if ((Flags() & kSsh2LoopRunning) || !IsReadingThread()) {
        // One thread reads the connection: the loop's (or, before it starts, the one that
        // attached the socket) hands the reply over through the channel's events, whether the
        // loop is about to start, runs or has ended.
        const HANDLE events[2] = {channel.replyEvent, channel.closedEvent};
        return WaitForMultipleObjects(2, events, FALSE, kChannelReplyWaitMilliseconds) == WAIT_OBJECT_0 &&
               channel.replyResult.load();
    }
    for (;;) {
        const uint8_t* payload = nullptr;
        int32_t length = 0;
        if (!ReadPacket(&payload, &length)) return false;
        if (length > 4 && (payload[0] == firstType || payload[0] == secondType) &&
            LoadUint32(payload + 1) == channel.localNumber)
            return (this->*handler)(channel, payload, length);
        if (length > 0) Dispatch(payload, length);
        // The server may close the channel (or the session) instead of answering.
        if (IsClosed() || channel.IsClosedLocally()) return false;
    }
}

bool IDvSsh2Connection::SendChannelRequest(IDvSsh2Channel& channel, const char* type, int32_t typeLength,
                                           bool wantReply, const uint8_t* data, int32_t dataLength) {
    if (channel.IsClosedLocally() || typeLength < 0 || dataLength < 0) return false;
    MessageBuilder request(SSH_MSG_CHANNEL_REQUEST);
    const uint8_t want = wantReply ? 1 : 0;
    if (!request.PutUint32(channel.remoteNumber) || !request.PutString(type, typeLength) ||
        !request.Put(&want, 1) || !request.Put(data, dataLength))
        return false;
    if (!wantReply) return SendMessage(request.Packet());
    ResetEvent(channel.replyEvent);
    channel.replyResult.store(false);
    return SendMessage(request.Packet()) &&
           WaitChannelReply(channel, SSH_MSG_CHANNEL_SUCCESS, SSH_MSG_CHANNEL_FAILURE,
                            &IDvSsh2Connection::OnRequestReply);
}

uint32_t IDvSsh2Connection::SendWithinWindow(IDvSsh2Channel& channel, const uint8_t* direct,
                                             uint32_t directLength, SendStop* stop) {
    *stop = SendStop::None;
    const uint32_t maxPacket = channel.remoteMaxPacket;
    const uint32_t maxPiece = std::min(maxPacket, kMaxChannelDataPayload) - kChannelDataHeaderBytes;
    uint32_t sentDirect = 0;
    for (;;) {
        const uint32_t window = channel.remoteWindow.load();
        if (window == 0 || channel.IsClosedLocally() || IsClosed() ||
            (channel.peerFlags.load() & kChannelCloseReceived))
            return sentDirect;
        IDvSshPacket& packet = channel.packet;
        // Queued bytes go first; the writer's own bytes only once the queue is empty.
        EnterCriticalSection(&channel.queueLock);
        const std::span<const uint8_t> queued = channel.sendQueue.Front();
        const bool fromQueue = !queued.empty();
        const uint8_t* source = fromQueue ? queued.data() : direct + sentDirect;
        const uint32_t available = fromQueue ? uint32_t(queued.size()) : directLength - sentDirect;
        const uint32_t piece = std::min({window, available, maxPiece});
        uint8_t* p = nullptr;
        if (piece > 0) {
            packet.size = kPacketHeaderBytes + int32_t(kChannelDataHeaderBytes + piece);
            packet.payloadLength = int32_t(kChannelDataHeaderBytes + piece);
            p = packet.ReserveSsh2Payload();
            if (p) {
                p[0] = SSH_MSG_CHANNEL_DATA;
                StoreUint32(p + 1, channel.remoteNumber);
                StoreUint32(p + 5, piece);
                std::memcpy(p + kChannelDataHeaderBytes, source, piece);
            }
        }
        LeaveCriticalSection(&channel.queueLock);
        if (piece == 0) return sentDirect;
        if (!p || !TryBeginSend(SSH_MSG_CHANNEL_DATA)) {
            *stop = p && !IsClosed() ? SendStop::Exchange : SendStop::Failed;
            return sentDirect;
        }
        if (fromQueue) {
            EnterCriticalSection(&channel.queueLock);
            channel.sendQueue.Consume(piece);
            LeaveCriticalSection(&channel.queueLock);
            // A worker waiting for room in the queue looks again.
            SetEvent(channel.windowEvent);
        } else {
            sentDirect += piece;
        }
        if (!SendPacket(packet, packet.payloadLength)) {
            *stop = SendStop::Failed;
            return sentDirect;
        }
        channel.TakeRemoteWindow(piece);
    }
}

void IDvSsh2Connection::FlushChannel(IDvSsh2Channel& channel) {
    for (;;) {
        // The thread that holds the lock looks at the queue again once it lets go.
        if (!TryEnterCriticalSection(&channel.writeLock)) return;
        SendStop stop = SendStop::None;
        SendWithinWindow(channel, nullptr, 0, &stop);
        LeaveCriticalSection(&channel.writeLock);
        if (stop == SendStop::Failed) return;
        // Held back by a key exchange: its end flushes every channel (OnKeysReady), unless it
        // ended before this thread let go of the lock.
        if (stop == SendStop::Exchange && (Flags() & kSsh2KexRunning)) return;
        if (QueuedForServer(channel) == 0 || channel.remoteWindow.load() == 0 || channel.IsClosedLocally() ||
            IsClosed())
            return;
    }
}

size_t IDvSsh2Connection::QueuedForServer(IDvSsh2Channel& channel) {
    EnterCriticalSection(&channel.queueLock);
    const size_t n = channel.sendQueue.Size();
    LeaveCriticalSection(&channel.queueLock);
    return n;
}

uint32_t IDvSsh2Connection::TakeForServer(IDvSsh2Channel& channel, const uint8_t* bytes, uint32_t length) {
    uint32_t sent = 0;
    if (TryEnterCriticalSection(&channel.writeLock)) {
        SendStop stop = SendStop::None;
        sent = SendWithinWindow(channel, bytes, length, &stop);
        LeaveCriticalSection(&channel.writeLock);
    }
    EnterCriticalSection(&channel.queueLock);
    const uint32_t queued = uint32_t(channel.sendQueue.Append(bytes + sent, length - sent));
    LeaveCriticalSection(&channel.queueLock);
    // Another thread may have held the write lock, or the window may have opened meanwhile.
    if (queued > 0) FlushChannel(channel);
    return sent + queued;
}

int32_t IDvSsh2Connection::QueueChannel(IDvSsh2Channel& channel, const uint8_t* bytes, int32_t length) {
    // A maximum packet that leaves no room for data would never let a byte through.
    if (channel.IsClosedLocally() || IsClosed() || length < 0 ||
        channel.remoteMaxPacket <= kChannelDataHeaderBytes)
        return -1;
    if (length == 0) return 0;
    return int32_t(TakeForServer(channel, bytes, uint32_t(length)));
}

bool IDvSsh2Connection::WriteChannel(IDvSsh2Channel& channel, const uint8_t* bytes, int32_t length) {
    if (IsReadingThread()) return QueueChannel(channel, bytes, length) == length;
    if (channel.IsClosedLocally() || IsClosed() || length < 0 ||
        channel.remoteMaxPacket <= kChannelDataHeaderBytes)
        return false;
    const HANDLE events[2] = {channel.windowEvent, channel.closedEvent};
    uint32_t done = 0;
    for (;;) {
        // Reset before the queue is looked at, so that room made in between is not missed.
        ResetEvent(channel.windowEvent);
        if (done < uint32_t(length)) done += TakeForServer(channel, bytes + done, uint32_t(length) - done);
        // Done once every byte has gone out: what the writer does next (EOF, close) follows it.
        if (done == uint32_t(length) && QueuedForServer(channel) == 0) return true;
        if (channel.IsClosedLocally() || IsClosed() || (channel.peerFlags.load() & kChannelCloseReceived))
            return false;
        WaitForMultipleObjects(2, events, FALSE, kChannelWindowWaitMilliseconds);
        // The window may have opened while another thread held the write lock.
        FlushChannel(channel);
    }
}

bool IDvSsh2Connection::SendWindowChange(IDvSsh2Channel& channel, uint32_t columns, uint32_t rows,
                                         uint32_t widthPixels, uint32_t heightPixels) {
    uint8_t data[16];
    StoreUint32(data, columns);
    StoreUint32(data + 4, rows);
    StoreUint32(data + 8, widthPixels);
    StoreUint32(data + 12, heightPixels);
    return SendChannelRequest(channel, kWindowChangeRequest, int32_t(sizeof kWindowChangeRequest - 1), false,
                              data, int32_t(sizeof data));
}

bool IDvSsh2Connection::SendExec(IDvSsh2Channel& channel, const char* command) {
    const size_t n = command ? std::strlen(command) : 0;
    if (n == 0 || n > size_t(INT32_MAX - 4)) return false;
    IDvPacketBuffer data;
    return data.PutUint32(uint32_t(n)) && data.PutBytes(command, int32_t(n)) &&
           SendChannelRequest(channel, kExecRequest, int32_t(sizeof kExecRequest - 1), true, data.data,
                              data.length);
}

bool IDvSsh2Connection::SendChannelEof(IDvSsh2Channel& channel) {
    if (channel.localFlags.fetch_or(kChannelEofSent) & kChannelEofSent) return true;
    if (IsClosed()) return true;
    return SendChannelNumberMessage(SSH_MSG_CHANNEL_EOF, channel.remoteNumber);
}

bool IDvSsh2Connection::CloseChannel(IDvSsh2Channel& channel) {
    // One test and set: the reading thread and a user may close at the same time.
    if (channel.localFlags.fetch_or(kChannelClosedLocally) & kChannelClosedLocally) return true;
    channel.dataSink.store(nullptr);
    channel.extendedSink.store(nullptr);
    channel.sinkContext.store(nullptr);
    SetEvent(channel.closedEvent);
    if (!channel.IsConfirmed() || IsClosed()) return true;
    return SendChannelNumberMessage(SSH_MSG_CHANNEL_CLOSE, channel.remoteNumber);
}

bool IDvSsh2Connection::SendOpenConfirmation(IDvSsh2Channel& channel) {
    MessageBuilder message(SSH_MSG_CHANNEL_OPEN_CONFIRMATION);
    return message.PutUint32(channel.remoteNumber) && message.PutUint32(channel.localNumber) &&
           message.PutUint32(uint32_t(channel.localWindow)) &&
           message.PutUint32(uint32_t(channel.localMaxPacket)) && SendMessage(message.Packet());
}

bool IDvSsh2Connection::SendOpenFailure(uint32_t remoteNumber, uint32_t reason) {
    // Empty description and language tag.
    MessageBuilder message(SSH_MSG_CHANNEL_OPEN_FAILURE);
    return message.PutUint32(remoteNumber) && message.PutUint32(reason) && message.PutUint32(0) &&
           message.PutUint32(0) && SendMessage(message.Packet());
}

void IDvSsh2Connection::RefillLocalWindow(IDvSsh2Channel& channel) {
    // While the relay socket has not taken what came, the server waits for this channel.
    if (!channel.receiveQueue.Empty()) return;
    const int32_t refill = channel.localWindowRefill.load(std::memory_order_relaxed);
    const int32_t refillAt = refill > 0 ? refill : 4 * channel.localMaxPacket / 5;
    if (channel.localWindow > refillAt || channel.IsClosedLocally()) return;
    // The local window counts whole messages, the server's only their data. The adjustment
    // tops the server's window up to the window size and no further, and the local window
    // starts again from there: adding what the local window lacked let the server's window
    // outgrow the window size by a message header a packet, without end, and a long stream
    // overran the queue of a relay socket that was reading slowly.
    const uint64_t size = uint64_t(std::max(channel.localWindowSize, 0));
    if (channel.dataAllowance >= size) {  // messages without data: nothing to grant
        channel.localWindow = int32_t(size);
        return;
    }
    const uint32_t add = uint32_t(size - channel.dataAllowance);
    MessageBuilder adjust(SSH_MSG_CHANNEL_WINDOW_ADJUST);
    if (adjust.PutUint32(channel.remoteNumber) && adjust.PutUint32(add) && SendMessage(adjust.Packet())) {
        channel.dataAllowance = size;
        channel.localWindow = int32_t(size);
    }
}

void IDvSsh2Connection::DeliverToRelaySocket(IDvSsh2Channel& channel, const uint8_t* bytes, int32_t length) {
    const ws::SOCKET s = channel.relaySocket.load();
    if (s == ws::INVALID_SOCKET || length <= 0) return;
    int32_t sent = 0;
    if (channel.receiveQueue.Empty()) {
        const int n = ws::send(s, reinterpret_cast<const char*>(bytes), length, 0);
        if (n == ws::SOCKET_ERROR && ws::WSAGetLastError() != ws::WSAEWOULDBLOCK) return;
        sent = n > 0 ? n : 0;
    }
    if (sent == length) return;
    if (channel.receiveQueue.Append(bytes + sent, size_t(length - sent)) < size_t(length - sent)) {
        // More than the window could have let through: the socket side is gone for good.
        channel.receiveQueue.Clear();
        CloseChannel(channel);
        ws::shutdown(s, ws::SD_BOTH);
        return;
    }
    backlog_ = true;
}

void IDvSsh2Connection::OnPeerEof(IDvSsh2Channel& channel) {
    channel.peerFlags.fetch_or(kChannelEofReceived);
    if (const IDvSsh2EofHook hook = channel.eofHook.load()) hook(*this, channel);
}

void IDvSsh2Connection::OnPeerClose(IDvSsh2Channel& channel) {
    channel.peerFlags.fetch_or(kChannelCloseReceived);
    CloseChannel(channel);
    if (Options()) Options()->Notify(LINKEVT_CHANNEL_CLOSED, intptr_t(&channel));
    // Users that still hold the channel keep the record until they let go.
    if (channels_.Remove(&channel)) OnChannelRemoved(channel);
}

void IDvSsh2Connection::DrainReceiveQueue(IDvSsh2Channel& channel) {
    // A socket that is gone drops what is held, and its bridge sees its end.
    if (!SendQueued(channel.relaySocket.load(), channel.receiveQueue)) return;
    const uint8_t deferred = std::exchange(channel.deferredPeerEnd, uint8_t(0));
    if (deferred & kChannelEofReceived) OnPeerEof(channel);
    if (deferred & kChannelCloseReceived) OnPeerClose(channel);
    RefillLocalWindow(channel);
}

bool IDvSsh2Connection::WaitForReadable(ws::SOCKET s) {
    while (backlog_) {
        // The session's socket and as many backlogged relay sockets as one set holds; the rest
        // wait for a later round.
        IDvSsh2ChannelRef waiting[ws::FD_SETSIZE - 1];
        ws::fd_set readable, writable;
        ws::FD_ZERO(&readable);
        ws::FD_ZERO(&writable);
        ws::FD_SET(s, &readable);
        uint32_t count = 0;
        channels_.ForEach([&](IDvSsh2Channel& channel) {
            if (count < ws::FD_SETSIZE - 1 && !channel.receiveQueue.Empty()) {
                waiting[count++] = IDvSsh2ChannelRef(&channel);
            }
        });
        if (count == 0) {
            backlog_ = false;
            break;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const ws::SOCKET relay = waiting[i]->relaySocket.load();
            if (relay == ws::INVALID_SOCKET || waiting[i]->IsClosedLocally())
                DrainReceiveQueue(*waiting[i]);  // drops what is held
            else
                ws::FD_SET(relay, &writable);
        }
        if (writable.fd_count == 0) continue;
        if (ws::select(0, &readable, &writable, nullptr, nullptr) == ws::SOCKET_ERROR) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const ws::SOCKET relay = waiting[i]->relaySocket.load();
            if (relay != ws::INVALID_SOCKET && ws::FD_ISSET(relay, &writable)) DrainReceiveQueue(*waiting[i]);
        }
        if (ws::FD_ISSET(s, &readable)) return true;
    }
    return true;
}

bool IDvSsh2Connection::TakeDataAllowance(IDvSsh2Channel& channel, uint32_t bytes) {
    // RFC 4254 §5.2: the server may not send more than the window allows. Data past it would
    // have to be dropped, which loses bytes of the stream without a word; the session ends.
    if (bytes > channel.dataAllowance) {
        Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
        return false;
    }
    channel.dataAllowance -= bytes;
    return true;
}

void IDvSsh2Connection::OnChannelMessage(const uint8_t* payload, int32_t length) {
    SshReader reader(payload, size_t(length));
    const uint8_t type = reader.Byte();
    const uint32_t number = reader.Uint32();
    if (!reader.Ok()) return;
    if (type == SSH_MSG_CHANNEL_REQUEST) {
        OnChannelRequest(payload, length);
        return;
    }
    IDvSsh2ChannelRef found = channels_.Find(number);
    if (!found) return;  // unknown, or already removed
    IDvSsh2Channel& channel = *found;

    if (type == SSH_MSG_CHANNEL_OPEN_CONFIRMATION || type == SSH_MSG_CHANNEL_OPEN_FAILURE) {
        // A second answer to an open is a protocol error of the server's: the channel goes.
        if (channel.IsConfirmed()) {
            CloseChannel(channel);
            return;
        }
        channel.replyResult.store(OnOpenReply(channel, payload, length));
        SetEvent(channel.replyEvent);
        SetEvent(channel.windowEvent);
        return;
    }
    // Nothing else belongs to a channel the server has not confirmed: its number on the server's
    // side is not known yet.
    if (!channel.IsConfirmed()) return;

    switch (type) {
        case SSH_MSG_CHANNEL_WINDOW_ADJUST: {
            const uint32_t bytes = reader.Uint32();
            if (!reader.Ok()) return;
            channel.AddRemoteWindow(bytes);
            SetEvent(channel.windowEvent);
            FlushChannel(channel);
            return;
        }
        case SSH_MSG_CHANNEL_DATA: {
            const uint32_t declared = reader.Uint32();
            const uint32_t present = uint32_t(reader.Remaining());
            const uint32_t n = std::min(declared, present);
            if (!TakeDataAllowance(channel, n)) return;
            // The whole message is counted, headers included, so the window the server sees is
            // never smaller than this one.
            channel.localWindow -= length;
            // The context is read before the sink: CloseChannel clears them in the other order,
            // so a sink seen here still comes with its own context.
            void* context = channel.sinkContext.load();
            if (const IDvSsh2DataSink sink = channel.dataSink.load())
                sink(payload + kChannelDataHeaderBytes, int32_t(n), context);
            RefillLocalWindow(channel);
            return;
        }
        case SSH_MSG_CHANNEL_EXTENDED_DATA: {
            const uint32_t code = reader.Uint32();
            const uint32_t declared = reader.Uint32();
            const uint32_t present = uint32_t(reader.Remaining());
            const int32_t n = int32_t(std::min(declared, present));
            if (!TakeDataAllowance(channel, uint32_t(n))) return;
            const uint8_t* data = payload + kExtendedDataHeaderBytes;
            channel.localWindow -= length;
            void* context = channel.sinkContext.load();
            if (const IDvSsh2ExtendedDataSink extended = channel.extendedSink.load()) {
                extended(data, n, code, context);
            } else if (code == SSH_EXTENDED_DATA_STDERR) {
                if (const IDvSsh2DataSink sink = channel.dataSink.load()) sink(data, n, context);
            }
            RefillLocalWindow(channel);
            return;
        }
        case SSH_MSG_CHANNEL_EOF:
            // The relay socket gets its end of data only after the data before it.
            if (channel.receiveQueue.Empty())
                OnPeerEof(channel);
            else
                channel.deferredPeerEnd |= kChannelEofReceived;
            return;
        case SSH_MSG_CHANNEL_CLOSE:
            // No more of our data for the server; its data still goes to the relay socket first.
            channel.peerFlags.fetch_or(kChannelCloseReceived);
            if (channel.receiveQueue.Empty())
                OnPeerClose(channel);
            else
                channel.deferredPeerEnd |= kChannelCloseReceived;
            return;
        case SSH_MSG_CHANNEL_SUCCESS:
        case SSH_MSG_CHANNEL_FAILURE:
            channel.replyResult.store(OnRequestReply(channel, payload, length));
            SetEvent(channel.replyEvent);
            return;
        default:
            return;
    }
}

void IDvSsh2Connection::OnChannelRequest(const uint8_t* payload, int32_t length) {
    if (length < kMinChannelRequestBytes) return;
    SshReader reader(payload, size_t(length));
    reader.Byte();
    const uint32_t number = reader.Uint32();
    const std::span<const uint8_t> type = reader.String();
    if (!reader.Ok()) return;
    const bool wantReply = reader.Bool();
    IDvSsh2ChannelRef channel = channels_.Find(number);
    if (!channel || !channel->IsConfirmed()) return;
    if (EqualsIgnoringCase(type, kExitStatusRequest)) {
        // RFC 4254 §6.10; a message too short for the status reads it as 0.
        channel->exitStatus.store(int32_t(reader.Uint32()));
        if (wantReply) SendChannelNumberMessage(SSH_MSG_CHANNEL_SUCCESS, channel->remoteNumber);
        return;
    }
    if (wantReply) SendChannelNumberMessage(SSH_MSG_CHANNEL_FAILURE, channel->remoteNumber);
}

void IDvSsh2Connection::CloseChannels() {
    // The session is closed already: nothing is sent, but every waiting user wakes.
    channels_.ForEach([](IDvSsh2Channel& channel) {
        if (channel.peerFlags.load() & kChannelCloseReceived) return;
        channel.localFlags.fetch_or(kChannelClosedLocally);
        channel.dataSink.store(nullptr);
        channel.extendedSink.store(nullptr);
        SetEvent(channel.closedEvent);
    });
}

bool IDvSsh2Connection::ServiceChannels() {
    return channels_.Purge();
}

void IDvSsh2Connection::OnKeysReady() {
    // Taken under the list lock, flushed outside it.
    std::vector<IDvSsh2ChannelRef> held;
    channels_.ForEach([&](IDvSsh2Channel& channel) {
        if (!channel.IsClosedLocally() && channel.remoteWindow.load() > 0) held.emplace_back(&channel);
    });
    for (const IDvSsh2ChannelRef& channel : held) FlushChannel(*channel);
}
