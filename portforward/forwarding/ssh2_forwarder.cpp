/*
 * Pairs each forwarded connection with an SSH2 channel and a relay socket, and moves bytes between
 * the two. A local client goes from its accept loop, or through the SOCKS negotiation, to
 * OpenForClient, which sends the open; the server's confirmation then starts a thread that runs
 * RunBridge. In the other direction OnChannelOpen matches a server's open to a remote forward, and
 * RemoteConnectThread connects the target, answers the server and then runs the same bridge.
 * RunBridge carries socket data to the channel, while server data arrives through the channel's
 * data sink. Sockets sit in atomic fields, because Close may run on another thread and has to find
 * them to wake whoever is blocked.
 */
#include "portforward/forwarding/ssh2_forwarder.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/big_endian.h"
#include "common/strings.h"
#include "net/link_events.h"
#include "net/relay_socket.h"
#include "net/tcp_connect.h"
#include "portforward/forwarding/socks_server.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/options/ssh_options.h"

namespace {

constexpr uint8_t SSH_MSG_REQUEST_SUCCESS = 81;
constexpr char kRemoteForwardRequest[] = "tcpip-forward";    // RFC 4254 §7.1
constexpr char kDirectChannelType[] = "direct-tcpip";        // RFC 4254 §7.2
constexpr char kForwardedChannelType[] = "forwarded-tcpip";  // RFC 4254 §7.2
constexpr intptr_t kProtocol2 = 2;
// One read of the forwarded socket: a whole data message at the largest packet.
constexpr int32_t kRelayReadBytes = kMaxChannelDataPayload - kChannelDataHeaderBytes;

// An SSH string: a 32-bit length, then the bytes without a terminating zero. "tcpip-forward"
// becomes 00 00 00 0D and 13 characters. The result is false once a put fails, so calls can be
// chained with &&.
bool PutString(IDvPacketBuffer& out, const char* text, size_t n) {
    return out.PutUint32(uint32_t(n)) && out.PutBytes(text, int32_t(n));
}

}  // namespace

// Allocated by StartListener and freed by the accept thread once it runs. The pointers are not
// owned; they stay valid because the destructor waits for the thread and the lists outlive the
// forwarder.
struct IDvSsh2Forwarder::AcceptContext {
    IDvSsh2Forwarder* forwarder;
    IDvForwardListener* listener;
    IDvForwardSpec* spec;
};

// Owned by the thread it is passed to, or by the caller if the thread did not start. The thread
// drops it, and with it its channel reference, before reporting that it has ended.
struct IDvSsh2Forwarder::BridgeContext {
    IDvSsh2Forwarder* forwarder;
    IDvSsh2ChannelRef channel;
    BridgeKind kind;
    std::string host;  // remote forwards: the local target
    int32_t port = 0;
};

// The cast needs channel.session to be set, so whoever installs this sink stores the session
// first.
void Ssh2ChannelToSocket(const uint8_t* bytes, int32_t length, void* context) {
    auto& channel = *static_cast<IDvSsh2Channel*>(context);
    // On the reading thread of the forwarder that owns the channel.
    static_cast<IDvSsh2Connection*>(channel.session)->DeliverToRelaySocket(channel, bytes, length);
}

// Both callers install the data sink only after this returns, so no delivery meets a blocking
// socket. A plain recv could now return with no data yet, which is why RunBridge reads through
// ReceiveWhenReadable.
void AttachRelaySocket(IDvSsh2Channel& channel, ws::SOCKET s) {
    // The reading thread never waits for a local client to take the server's data.
    MakeNonBlocking(s);
    channel.relaySocket.store(s);
}

void CloseChannelOnEof(IDvSsh2Session& session, IDvSsh2Channel& channel) {
    // The target's half is done: the client sees its end of data. Once both halves are done the
    // channel closes; the bridge thread ends with it.
    const ws::SOCKET s = channel.relaySocket.load();
    // Only the sending side is shut down: the client may still have data to upload, and RunBridge
    // keeps reading it.
    if (s != ws::INVALID_SOCKET) ws::shutdown(s, ws::SD_SEND);
    // If the client's end has not been sent yet, the channel stays open here. RunBridge closes it
    // later, without its wait, because it then finds kChannelEofReceived set.
    if (channel.localFlags.load() & kChannelEofSent)
        static_cast<IDvSsh2Connection&>(session).CloseChannel(channel);
}

// IPv4 only, and without the port. On failure the text is left as it was.
bool GetLocalAddressText(ws::SOCKET s, std::string* text) {
    ws::sockaddr_in address{};
    int length = int(sizeof address);
    if (ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&address), &length) != 0) return false;
    char dotted[ws::kIpv4AddressTextBytes];
    ws::RtlIpv4AddressToStringA(&address.sin_addr, dotted);
    *text = dotted;
    return true;
}

IDvSsh2Forwarder::~IDvSsh2Forwarder() {
    // Every socket a thread of the forwarder may wait on is closed, so each of them ends.
    Close(nullptr, -1);
    listeners_.CloseAll();
    // The threads use this object, its listeners and its channels, so no member may be destroyed
    // before the last of them has ended. Unlike the wait in Close, this one is not given a time
    // limit.
    threads_.WaitForAll();
}

bool IDvSsh2Forwarder::Run(ws::SOCKET socket, const uint8_t* methods, IDvSSH_CommonOptions* options,
                           IDvForwardSpecList* local, IDvForwardSpecList* remote) {
    SetForwardLists(local, remote);
    Attach(socket, methods, options);
    options->Notify(LINKEVT_SSH_REQUESTED, kProtocol2);
    bool looped = false;
    if (StartTransport()) {
        options->ForgetCredentials();
        StartListeners();
        // One request at a time, since each waits for its own reply. A refused forward does not
        // stop the ones after it; a lost connection ends the loop.
        for (IDvForwardSpec* spec = remote_ ? remote_->first : nullptr; spec && IsOpen(); spec = spec->next)
            RequestRemoteForward(remote_->GatewayMode(), *spec);
        SetFlags(kSsh2TerminalGranted);
        options->Notify(LINKEVT_SSH_STARTED, kProtocol2);
        looped = true;
        RunLoop();
    }
    // Reached on both paths, so a failed login is cleaned up like a finished session.
    Close(nullptr, -1);
    DetachSocket();
    if (CloseText().length > 0) options->Notify(LINKEVT_TEXT, intptr_t(CloseText().Text()));
    if (!looped) options->Notify(LINKEVT_SSH_DENIED, kProtocol2);
    return looped;
}

// Runs more than once in an ordinary session: at the end of Run and again in the destructor. The
// sockets go first, because that wakes the threads blocked on them; waiting for the accept threads
// before closing their sockets would just use up the time limit.
void IDvSsh2Forwarder::Close(const char* message, int32_t code, uint32_t reason) {
    Channels().ForEach([](IDvSsh2Channel& channel) { CloseSocketField(channel.relaySocket); });
    listeners_.CloseSockets();
    negotiations_.CloseAll();
    listeners_.WaitForThreads(kAcceptThreadWaitMilliseconds);
    IDvSsh2Connection::Close(message, code, reason);
}

bool IDvSsh2Forwarder::ServiceChannels() {
    Channels().Purge();
    return true;
}

// ---- remote forwards

bool IDvSsh2Forwarder::RequestRemoteForward(bool gateway, IDvForwardSpec& spec) {
    // The reply is read right here by WaitForMessage. With the packet loop running, two readers
    // would compete for it, so the call is turned down and the forward is left unmarked.
    if (Flags() & kSsh2LoopRunning) return false;
    const char* bind = !spec.bindHost.empty() ? spec.bindHost.c_str() : gateway ? "0.0.0.0" : "127.0.0.1";
    IDvPacketBuffer payload;
    IDvSshPacket packet;
    bool ok = payload.PutByte(SSH_MSG_GLOBAL_REQUEST) &&
              PutString(payload, kRemoteForwardRequest, sizeof kRemoteForwardRequest - 1) &&
              payload.PutByte(1) && PutString(payload, bind, std::strlen(bind)) &&
              payload.PutUint32(uint32_t(spec.port.load()));
    if (ok) {
        // ReserveSsh2Payload takes no length, so both sizes have to be in the packet before it is
        // called.
        packet.size = kPacketHeaderBytes + payload.length;
        packet.payloadLength = payload.length;
        uint8_t* p = packet.ReserveSsh2Payload();
        ok = p != nullptr;
        if (ok) std::memcpy(p, payload.data, size_t(payload.length));
    }
    static constexpr uint8_t kReplies[] = {SSH_MSG_REQUEST_SUCCESS, SSH_MSG_REQUEST_FAILURE};
    const uint8_t* reply = nullptr;
    int32_t length = 0;
    if (ok && SendMessage(packet) && WaitForMessage(kReplies, 2, &reply, &length, false) &&
        reply[0] == SSH_MSG_REQUEST_SUCCESS) {
        // The chosen port must be kept, because OnChannelOpen finds the forward by it. A reply of
        // 81, 00 00 9C 40 stores 40000.
        if (spec.port.load() == 0) {
            // RFC 4254 §7.1: the port the server chose follows the type byte.
            SshReader reader(reply, size_t(length));
            reader.Byte();
            const uint32_t chosen = reader.Uint32();
            if (reader.Ok() && chosen <= uint32_t(kMaxForwardPort)) spec.port.store(int32_t(chosen));
        }
        return true;
    }
    // Also reached when the request could not be built or sent, or the session ended during the
    // wait. The mark keeps OnChannelOpen from matching this forward.
    spec.error.store(kForwardRefusedError);
    return false;
}

void IDvSsh2Forwarder::OnChannelOpen(const uint8_t* payload, int32_t length) {
    SshReader reader(payload, size_t(length));
    reader.Byte();
    const std::span<const uint8_t> type = reader.String();
    const uint32_t sender = reader.Uint32();
    // Other channel types go to the base class with the whole payload, which it parses from the
    // start.
    if (!reader.Ok() || !EqualsIgnoringCase(type, kForwardedChannelType)) {
        IDvSsh2Connection::OnChannelOpen(payload, length);
        return;
    }
    const uint32_t window = reader.Uint32();
    const uint32_t maxPacket = reader.Uint32();
    const std::span<const uint8_t> address = reader.String();
    const uint32_t port = reader.Uint32();
    const std::string connected(reinterpret_cast<const char*>(address.data()), address.size());
    const IDvForwardSpec* found = nullptr;
    for (const IDvForwardSpec* spec = remote_ ? remote_->first : nullptr; spec && !found; spec = spec->next)
        if (spec->error.load() == 0 && uint32_t(spec->port.load()) == port &&
            (spec->bindHost.empty() || spec->bindHost == connected))
            found = spec;
    // Failure is sent here only if no thread took the open over. Once one has started, it gives
    // the answer itself, so the server gets no second one.
    if (!found || !AcceptRemoteChannel(found->targetHost, found->targetPort, sender, window, maxPacket))
        SendOpenFailure(sender, kOpenConnectFailed);
}

// True means that the connect thread is running and will answer the open, not that the target was
// reached. The packet loop therefore never waits for a slow target.
bool IDvSsh2Forwarder::AcceptRemoteChannel(const std::string& host, int32_t port, uint32_t sender,
                                           uint32_t window, uint32_t maxPacket) {
    if (host.empty()) return false;
    IDvSsh2ChannelRef channel = Channels().Add(kForwardChannelWindow, kForwardChannelMaxPacket);
    if (!channel) return false;
    // Half of the window: 65536 of 131072 bytes.
    channel->localWindowRefill.store(kForwardChannelWindow / 2);
    // These fields are set before the thread starts, because it reads remoteNumber for its answer
    // and may confirm the channel at once.
    channel->remoteNumber = sender;
    channel->remoteWindow.store(window);
    channel->remoteMaxPacket = maxPacket;
    channel->eofHook.store(CloseChannelOnEof);
    auto* context = new (std::nothrow) BridgeContext{this, channel, BridgeKind::Remote, {}, port};
    bool started = false;
    try {
        if (context) {
            // Copying the host may throw, so it is done inside the try, where the context already
            // has a pointer that the failure path can delete.
            context->host = host;
            started = StartThread(RemoteConnectThread, context, channel.get());
        }
    } catch (const std::bad_alloc&) {
    }
    if (!started) {
        delete context;
        Channels().Remove(channel.get());
    }
    return started;
}

DWORD IDvSsh2Forwarder::RemoteConnectThread(LPVOID argument) {
    std::unique_ptr<BridgeContext> context(static_cast<BridgeContext*>(argument));
    IDvSsh2Forwarder& forwarder = *context->forwarder;
    IDvSsh2Channel& channel = *context->channel;
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    // Stored before the connect, so that closing the forwarder wakes it.
    channel.relaySocket.store(s);
    const bool connected = s != ws::INVALID_SOCKET && !forwarder.IsClosed() &&
                           ConnectTcp(s, context->host.c_str(), context->port);
    if (connected) {
        AttachRelaySocket(channel, s);
        // All of this precedes the confirmation, since the server may send data as soon as it has
        // that. The session is set before the sink, which dereferences it.
        channel.session = &forwarder;
        channel.peerFlags.fetch_and(uint8_t(~kChannelUnconfirmed));
        channel.sinkContext.store(&channel);
        channel.dataSink.store(Ssh2ChannelToSocket);
    }
    if (connected && forwarder.SendOpenConfirmation(channel)) {
        // The connect thread becomes the bridge, so a remote forward needs no second thread.
        forwarder.RunBridge(channel, BridgeKind::Remote);
    } else {
        // Sent only when the connect failed. If the confirmation itself could not be sent, just
        // the channel is dropped.
        if (!connected) forwarder.SendOpenFailure(channel.remoteNumber, kOpenConnectFailed);
        // Removed at once: a target that is down must not make the list grow.
        forwarder.Channels().Remove(&channel);
    }
    // The order matters: after Ended the destructor may stop waiting and free the forwarder, so
    // the channel reference has to be gone by then and nothing may be touched afterwards.
    context.reset();
    forwarder.threads_.Ended();
    return 0;
}

// ---- local and dynamic forwards

void IDvSsh2Forwarder::StartListeners() {
    // The result is not looked at, so one port that cannot be opened does not keep the other
    // forwards from starting.
    for (IDvForwardSpec* spec = local_ ? local_->first : nullptr; spec; spec = spec->next)
        StartListener(*spec, local_->GatewayMode());
}

bool IDvSsh2Forwarder::StartListener(IDvForwardSpec& spec, bool gateway) {
    const ws::SOCKET s = ListenForSpec(spec, gateway);
    if (s == ws::INVALID_SOCKET) return false;
    // The record comes first: a thread that runs is always one Close can find.
    IDvForwardListener* listener = listeners_.Add(s);
    bool ok = listener != nullptr;
    if (ok) {
        auto* context = new (std::nothrow) AcceptContext{this, listener, &spec};
        ok = context && StartThread(AcceptThread, context, nullptr);
        if (!ok) delete context;
    }
    if (!ok) {
        spec.error.store(ws::WSA_NOT_ENOUGH_MEMORY);
        // The socket is closed once, through its owner: the listener record if it was added,
        // otherwise the local handle.
        if (listener)
            CloseSocketField(listener->socket);
        else
            ws::closesocket(s);
    }
    return ok;
}

// A null channel means that the context is an AcceptContext; the cast is valid only then. The
// choice decides whether the thread is recorded in the channel or in the listener.
bool IDvSsh2Forwarder::StartThread(LPTHREAD_START_ROUTINE entry, void* context, IDvSsh2Channel* channel) {
    return threads_.Start(
        entry, context,
        channel ? &channel->relayThread : &static_cast<AcceptContext*>(context)->listener->acceptThread);
}

DWORD IDvSsh2Forwarder::AcceptThread(LPVOID argument) {
    // The pointers are copied out so that the heap block can be freed before the accept loop,
    // which may last as long as the session.
    const AcceptContext context = *static_cast<AcceptContext*>(argument);
    delete static_cast<AcceptContext*>(argument);
    context.forwarder->AcceptLoop(*context.listener, *context.spec);
    context.forwarder->threads_.Ended();
    return 0;
}

void IDvSsh2Forwarder::AcceptLoop(IDvForwardListener& listener, IDvForwardSpec& spec) {
    AcceptWhile(
        listener, [this] { return IsOpen(); },
        [&](ws::SOCKET client, const ws::sockaddr_in& peer) {
            AcceptConnection(listener, spec, client, peer);
        });
}

void IDvSsh2Forwarder::AcceptConnection(IDvForwardListener& listener, IDvForwardSpec& spec, ws::SOCKET client,
                                        const ws::sockaddr_in& peer) {
    // A dynamic client has yet to name its target. Its exchange runs in negotiations_, so a client
    // that is slow to speak does not hold up further accepts.
    if (spec.IsDynamic()) {
        // Over the bound of clients still negotiating: closed at once.
        if (!negotiations_.Add(client, peer)) ws::closesocket(client);
        return;
    }
    // Held where Close finds it until a channel holds it.
    listener.pending.store(client);
    // Version 0 stands for no SOCKS exchange, so OpenForClient sends the client no reply.
    OpenForClient(listener.pending, spec.targetHost, spec.targetPort, 0, peer);
}

void IDvSsh2Forwarder::OnSocksRequest(ws::SOCKET client, IDvSocksRequestReader& reader,
                                      const ws::sockaddr_in& peer) {
    // Held where a failure closes it until a channel holds it.
    std::atomic<ws::SOCKET> held = client;
    try {
        if (!IsOpen()) {
            SendSocksReply(client, reader.Version(), false);
            CloseSocketField(held);
            return;
        }
        OpenForClient(held, reader.Host(), reader.Port(), reader.Version(), peer);
    } catch (const std::bad_alloc&) {
        CloseSocketField(held);
    }
}

void IDvSsh2Forwarder::OpenForClient(std::atomic<ws::SOCKET>& held, const std::string& host, int32_t port,
                                     uint8_t version, const ws::sockaddr_in& peer) {
    IDvSsh2ChannelRef channel = Channels().Add(kForwardChannelWindow, kForwardChannelMaxPacket);
    if (!channel) {
        const ws::SOCKET client = held.load();
        if (client != ws::INVALID_SOCKET) SendSocksReply(client, version, false);
        CloseSocketField(held);
        return;
    }
    // From here the channel owns the socket; Close closed it already when it is gone.
    const ws::SOCKET own = held.exchange(ws::INVALID_SOCKET);
    if (own == ws::INVALID_SOCKET) {
        Channels().Remove(channel.get());
        return;
    }
    AttachRelaySocket(*channel, own);
    // The channel is made complete before the open is sent, because the reading thread may handle
    // the server's answer while this thread is still in here.
    channel->session = this;
    channel->localWindowRefill.store(kForwardChannelWindow / 2);
    channel->sinkContext.store(channel.get());
    channel->dataSink.store(Ssh2ChannelToSocket);
    channel->eofHook.store(CloseChannelOnEof);
    // The reply goes before the open: the server's confirmation and first data may follow at
    // once, and the client must read the reply first.
    char originator[ws::kIpv4AddressTextBytes];
    ws::RtlIpv4AddressToStringA(&peer.sin_addr, originator);
    // A SOCKS client is told of success before the server has decided; a later refusal shows only
    // as its connection closing. If the reply cannot be written, the open is not sent at all.
    if ((version != 0 && !SendSocksReply(own, version, true)) ||
        !OpenDirectChannel(*channel, host.c_str(), port, originator, ws::ntohs(peer.sin_port)))
        Channels().Remove(channel.get());
}

bool IDvSsh2Forwarder::OpenDirectChannel(IDvSsh2Channel& channel, const char* host, int32_t port,
                                         const char* originator, int32_t originatorPort) {
    if (channel.IsConfirmed() || !host) return false;
    // Set before the send: the confirmation can arrive on the reading thread before SendMessage
    // returns, and without the hook no bridge would start.
    channel.replyHook.store(StartBridge);
    IDvPacketBuffer payload;
    IDvSshPacket packet;
    bool ok = payload.PutByte(SSH_MSG_CHANNEL_OPEN) &&
              PutString(payload, kDirectChannelType, sizeof kDirectChannelType - 1) &&
              payload.PutUint32(channel.localNumber) && payload.PutUint32(uint32_t(kForwardChannelWindow)) &&
              payload.PutUint32(uint32_t(kForwardChannelMaxPacket)) &&
              PutString(payload, host, std::strlen(host)) && payload.PutUint32(uint32_t(port)) &&
              PutString(payload, originator, std::strlen(originator)) &&
              payload.PutUint32(uint32_t(originatorPort));
    if (!ok) return false;
    packet.size = kPacketHeaderBytes + payload.length;
    packet.payloadLength = payload.length;
    uint8_t* p = packet.ReserveSsh2Payload();
    if (!p) return false;
    std::memcpy(p, payload.data, size_t(payload.length));
    return SendMessage(packet);
}

void IDvSsh2Forwarder::OnChannelMessage(const uint8_t* payload, int32_t length) {
    SshReader reader(payload, size_t(length));
    const uint8_t type = reader.Byte();
    const uint32_t number = reader.Uint32();
    // The base class goes first, because the check below looks at the confirmed and closed states
    // that its handling leaves behind.
    IDvSsh2Connection::OnChannelMessage(payload, length);
    if (!reader.Ok() || (type != SSH_MSG_CHANNEL_OPEN_FAILURE && type != SSH_MSG_CHANNEL_OPEN_CONFIRMATION))
        return;
    // A refused open, or one whose bridge could not start, leaves nothing behind: the channel
    // goes and the client's connection with it.
    IDvSsh2ChannelRef channel = Channels().Find(number);
    if (channel && (!channel->IsConfirmed() || channel->IsClosedLocally())) Channels().Remove(channel.get());
}

// Installed as the reply hook by OpenDirectChannel, whose session is a forwarder, so the cast
// holds. The socket is connected already, so host and port stay empty. On false the context is
// freed here, as no thread took it.
bool IDvSsh2Forwarder::StartBridge(IDvSsh2Session& session, IDvSsh2Channel& channel, const uint8_t*,
                                   int32_t) {
    auto& forwarder = static_cast<IDvSsh2Forwarder&>(session);
    auto* context =
        new (std::nothrow) BridgeContext{&forwarder, IDvSsh2ChannelRef(&channel), BridgeKind::Local, {}, 0};
    if (context && forwarder.StartThread(BridgeThread, context, &channel)) return true;
    delete context;
    return false;
}

DWORD IDvSsh2Forwarder::BridgeThread(LPVOID argument) {
    std::unique_ptr<BridgeContext> context(static_cast<BridgeContext*>(argument));
    IDvSsh2Forwarder& forwarder = *context->forwarder;
    forwarder.RunBridge(*context->channel, context->kind);
    // Released before Ended for the same reason as in RemoteConnectThread.
    context.reset();
    forwarder.threads_.Ended();
    return 0;
}

// Carries one direction only, socket to channel, for both kinds of forward; the kind just selects
// the events reported.
void IDvSsh2Forwarder::RunBridge(IDvSsh2Channel& channel, BridgeKind kind) {
    const bool local = kind == BridgeKind::Local;
    Options()->Notify(LINKEVT_BRIDGE, local ? BRIDGE_LOCAL_OPENED : BRIDGE_REMOTE_OPENED);
    // One buffer per bridge, none per read.
    auto buffer = std::make_unique<uint8_t[]>(size_t(kRelayReadBytes));
    bool ended = false;  // the client's orderly end of data, not an error
    while (IsOpen() && !channel.IsClosedLocally()) {
        // Loaded anew on each pass, since Close may have taken the socket away in the meantime.
        const ws::SOCKET s = channel.relaySocket.load();
        if (s == ws::INVALID_SOCKET) break;
        // Zero is the client's orderly end and a negative result an error or a closed socket. Only
        // the first is worth waiting for an answer after.
        const int n = ReceiveWhenReadable(s, buffer.get(), kRelayReadBytes);
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        if (!WriteChannel(channel, buffer.get(), n)) break;
    }
    // With the channel or the session already closed there is nobody to tell, and only the closing
    // event remains.
    if (!channel.IsClosedLocally() && IsOpen()) {
        // A client that sends its request and then shuts down its side gives n = 0: the end of
        // data goes out, and the answer can still arrive for up to 60 seconds. After a read error
        // the channel is closed straight away.
        SendChannelEof(channel);
        // After the client's end of data the target may still answer: the channel stays until
        // the server ends its half too (CloseChannelOnEof) or closes it, for a bounded time.
        if (ended && !(channel.peerFlags.load() & kChannelEofReceived))
            WaitForSingleObject(channel.closedEvent, kBridgeHalfClosedMilliseconds);
        CloseChannel(channel);
    }
    Options()->Notify(LINKEVT_BRIDGE, local ? BRIDGE_LOCAL_CLOSED : BRIDGE_REMOTE_CLOSED);
}
