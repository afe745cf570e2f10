// The connection protocol of RFC 4254 on an SSH2 session: the channel list, opening "session"
// channels, channel requests, flow control through both windows, data, end of file and close,
// and every channel message the server sends.
//
// Threads: the reading thread (the transport start, then the packet loop) handles every
// incoming message. Writers, requesters and closers may be any thread; they hold a use of the
// channel they work on, so a channel the server closes under them is only unlinked: they wake
// on its closed event and fail. Only the reading thread reads packets: a requester on any other
// thread waits for the reply event whatever state the loop is in (not started yet, running,
// ending), and the reading thread hands the reply over as it dispatches it.
//
// Channel data goes through the channel's bounded send queue: no thread waits for the server's
// window except a worker in WriteChannel. The data of a relayed socket that does not take it at
// once waits in the channel's receive queue, drained by the reading thread as the socket takes
// it, and the window is refilled only once that queue is empty.
#pragma once

#include <cstdint>

#include "ssh/ssh2/ssh2_channel.h"
#include "ssh/ssh2/ssh2_channel_list.h"
#include "ssh/ssh2/ssh2_session.h"

// Message numbers of the connection protocol (RFC 4250 §4.1.2) the session header lacks.
constexpr uint8_t SSH_MSG_CHANNEL_OPEN_CONFIRMATION = 91;
constexpr uint8_t SSH_MSG_CHANNEL_WINDOW_ADJUST = 93;
constexpr uint8_t SSH_MSG_CHANNEL_DATA = 94;
constexpr uint8_t SSH_MSG_CHANNEL_EXTENDED_DATA = 95;
constexpr uint8_t SSH_MSG_CHANNEL_EOF = 96;
constexpr uint8_t SSH_MSG_CHANNEL_CLOSE = 97;
constexpr uint8_t SSH_MSG_CHANNEL_SUCCESS = 99;

// SSH_OPEN_CONNECT_FAILED (RFC 4254 §5.1).
constexpr uint32_t kOpenConnectFailed = 2;

// Standard error in SSH_MSG_CHANNEL_EXTENDED_DATA (RFC 4254 §5.2).
constexpr uint32_t SSH_EXTENDED_DATA_STDERR = 1;

// What a "session" channel offers the server.
constexpr int32_t kSessionChannelWindow = 0x20000;
constexpr int32_t kSessionChannelMaxPacket = 0x8000;
// Type byte, recipient channel and data length before the data of SSH_MSG_CHANNEL_DATA.
constexpr uint32_t kChannelDataHeaderBytes = 9;
// The largest data message sent whatever the server offers: RFC 4253 §6.1 obliges every peer
// to take 32768-byte payloads, and the channel's packet buffer stays that small.
constexpr uint32_t kMaxChannelDataPayload = 32768;
// A writer looks at the remote window again this often while it waits for space.
constexpr DWORD kChannelWindowWaitMilliseconds = 3000;
// With the packet loop running, a requester waits this long for the open or request reply.
constexpr DWORD kChannelReplyWaitMilliseconds = 30000;

class IDvSsh2Connection : public IDvSsh2Session {
  public:
    IDvSsh2ChannelList& Channels() { return channels_; }

    // A confirmed "session" channel, or null when the open fails or is refused (the channel is
    // then removed).
    IDvSsh2ChannelRef OpenSessionChannel();
    // SSH_MSG_CHANNEL_REQUEST (RFC 4254 §5.4): type, want reply, then data as given. Without
    // want reply the send result; with it, whether the server answered SUCCESS (and the
    // channel's reply hook, when set, agreed). One request with a reply at a time per channel.
    bool SendChannelRequest(IDvSsh2Channel& channel, const char* type, int32_t typeLength, bool wantReply,
                            const uint8_t* data, int32_t dataLength);
    // Sends all the bytes within the server's window and maximum packet. A worker thread waits
    // until they have gone out, in steps of kChannelWindowWaitMilliseconds; on the reading
    // thread nothing waits: the bytes are queued, and the write fails when the queue cannot take
    // them whole.
    // False when the channel or the session closes first or a send fails.
    bool WriteChannel(IDvSsh2Channel& channel, const uint8_t* bytes, int32_t length);
    // Never waits for window: sends what the window allows and queues what fits of the rest.
    // The count taken (a short count when the queue is full), -1 when the channel is closed.
    int32_t QueueChannel(IDvSsh2Channel& channel, const uint8_t* bytes, int32_t length);
    // The server's data for the channel's relay socket: what the socket does not take at once
    // (it is non-blocking, net/relay_socket.h) is kept in the channel's receive queue. On the reading thread.
    void DeliverToRelaySocket(IDvSsh2Channel& channel, const uint8_t* bytes, int32_t length);
    // Bytes queued for the server and not sent yet.
    size_t QueuedForServer(IDvSsh2Channel& channel);
    bool SendWindowChange(IDvSsh2Channel& channel, uint32_t columns, uint32_t rows, uint32_t widthPixels,
                          uint32_t heightPixels);
    // "exec" with want reply; false for an empty command.
    bool SendExec(IDvSsh2Channel& channel, const char* command);
    bool SendChannelEof(IDvSsh2Channel& channel);
    // Closes this side once: sinks dropped, closed event set, SSH_MSG_CHANNEL_CLOSE sent unless
    // the open was never confirmed or the session is closed.
    bool CloseChannel(IDvSsh2Channel& channel);
    // Answers an open the server asked for (the channel's local window and maximum packet are set).
    bool SendOpenConfirmation(IDvSsh2Channel& channel);
    bool SendOpenFailure(uint32_t remoteNumber, uint32_t reason);

  protected:
    using ReplyHandler = bool (IDvSsh2Connection::*)(IDvSsh2Channel& channel, const uint8_t* payload,
                                                     int32_t length);
    // The reply of one of the two types for this channel; see SendChannelRequest.
    bool WaitChannelReply(IDvSsh2Channel& channel, uint8_t firstType, uint8_t secondType,
                          ReplyHandler handler);

    void OnChannelMessage(const uint8_t* payload, int32_t length) override;
    void CloseChannels() override;
    bool ServiceChannels() override;
    void OnKeysReady() override;
    bool WaitForReadable(ws::SOCKET s) override;
    // After the server's CLOSE removed the channel from the list (on the reading thread).
    virtual void OnChannelRemoved(IDvSsh2Channel& /*channel*/) {}

  private:
    bool OnOpenReply(IDvSsh2Channel& channel, const uint8_t* payload, int32_t length);
    bool OnRequestReply(IDvSsh2Channel& channel, const uint8_t* payload, int32_t length);
    void OnChannelRequest(const uint8_t* payload, int32_t length);
    // Refills the local window when it has run low and nothing waits for the relay socket.
    void RefillLocalWindow(IDvSsh2Channel& channel);
    // Sends from the send queue while window, maximum packet and key exchange allow, with the
    // channel's write lock held (direct bytes once the queue is empty); the count of direct
    // bytes sent, and why it stopped short of the window.
    enum class SendStop { None, Exchange, Failed };
    uint32_t SendWithinWindow(IDvSsh2Channel& channel, const uint8_t* direct, uint32_t directLength,
                              SendStop* stop);
    // Sends what the queue holds as far as the window allows, if no other thread is at it.
    void FlushChannel(IDvSsh2Channel& channel);
    // Sends what it can of the bytes (queue empty: straight from them), queues what fits of the
    // rest; the count taken.
    uint32_t TakeForServer(IDvSsh2Channel& channel, const uint8_t* bytes, uint32_t length);
    // Moves the receive queue into the relay socket as far as it takes it, then refills the
    // window when the queue is empty.
    void DrainReceiveQueue(IDvSsh2Channel& channel);
    // The server's EOF and CLOSE, once the relay socket has taken the data before them.
    void OnPeerEof(IDvSsh2Channel& channel);
    void OnPeerClose(IDvSsh2Channel& channel);
    // Takes received data bytes from what the server may send; data past it closes the session
    // with a protocol error (false).
    bool TakeDataAllowance(IDvSsh2Channel& channel, uint32_t bytes);
    // A message of a type and the peer's channel number only (EOF, CLOSE, SUCCESS, FAILURE).
    bool SendChannelNumberMessage(uint8_t type, uint32_t remoteNumber);

    IDvSsh2ChannelList channels_;
    // Some channel's receive queue may hold bytes; on the reading thread.
    bool backlog_ = false;
};
