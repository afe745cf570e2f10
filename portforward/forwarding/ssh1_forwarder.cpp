/*
 * Carries TCP connections through an SSH-1 session in both directions. Run negotiates, requests
 * the remote forwards, starts the shell and the listeners, then stays in the reading loop, where
 * OnChannelMessage handles the server's channel messages. Accept threads turn local clients into
 * channels with OpenPort, and each open channel has a bridge thread that sends what its socket
 * receives; data from the server is written by the reading thread. A local channel gets its bridge
 * when the server confirms it, a remote one before its target is connected. Close closes the
 * sockets to wake these threads, and the destructor waits for them.
 */
#include "portforward/forwarding/ssh1_forwarder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/big_endian.h"
#include "net/link_events.h"
#include "net/relay_socket.h"
#include "net/tcp_connect.h"
#include "portforward/forwarding/socks_server.h"
#include "portforward/forwarding/ssh2_forwarder.h"
#include "ssh/crypto/ssh_reader.h"

namespace {

constexpr uint8_t SSH1_CMSG_PORT_FORWARD_REQUEST = 28;
constexpr intptr_t kProtocol1 = 1;
// One read of a forwarded socket, sent as one SSH_MSG_CHANNEL_DATA.
constexpr int32_t kRelayReadBytes = 16384;

void PutString(IDvPacketBuffer& out, const char* text, size_t n) {
    // A 32-bit length and then the characters, without a terminator.
    out.PutUint32(uint32_t(n));
    out.PutBytes(text, int32_t(n));
}

}  // namespace

// Allocated by StartListeners and freed by the accept thread. The pointers are borrowed, so the
// spec and the listener must last as long as that thread.
struct IDvSsh1Forwarder::AcceptContext {
    IDvSsh1Forwarder* forwarder;
    IDvForwardListener* listener;
    IDvForwardSpec* spec;
};

struct IDvSsh1Forwarder::BridgeContext {
    IDvSsh1Forwarder* forwarder;
    // A counted reference: the channel outlives its removal from the list while the bridge still
    // uses it.
    IDvSsh1ChannelRef channel;
    BridgeKind kind;
    std::string host;  // a remote forward's target, connected by the bridge
    int32_t port;
};

IDvSsh1Forwarder::~IDvSsh1Forwarder() {
    Close(nullptr, -1);
    listeners_.CloseAll();
    // Last, because the threads use this object until they call Ended.
    threads_.WaitForAll();
}

bool IDvSsh1Forwarder::Run(ws::SOCKET socket, IDvSSH::OPT_LINK* options, IDvForwardSpecList* local,
                           IDvForwardSpecList* remote) {
    local_ = local;
    remote_ = remote;
    Attach(socket, options);
    Notify(LINKEVT_SSH_REQUESTED, kProtocol1);
    bool looped = false;
    if (Negotiate()) {
        // SSH-1 takes forwarding requests before the shell is started, not after. A refused one is
        // marked in its spec and the next is still tried.
        for (IDvForwardSpec* spec = remote_ ? remote_->first : nullptr; spec && !IsDead(); spec = spec->next)
            RequestRemoteForward(*spec);
        if (!IsDead() && StartShell()) {
            StartListeners();
            SetFlag(kSsh1ShellGranted);
            Notify(LINKEVT_SSH_STARTED, kProtocol1);
            SetFlag(kSsh1LoopRunning);
            looped = true;
            const uint8_t* payload = nullptr;
            int32_t length = 0;
            while (!IsDead() && ReadPacket(&payload, &length)) HandleMessage(payload, length);
        }
    }
    // Reached on every path, also after a failed negotiation, so the sockets and accept threads
    // are dealt with before the session's socket is detached.
    Close(nullptr, -1);
    DetachSocket();
    if (CloseText().length > 0) NotifyText(LINKEVT_TEXT, CloseText().Text());
    // Denied means that the reading loop was not reached; a session that ended later still returns
    // true.
    if (!looped) Notify(LINKEVT_SSH_DENIED, kProtocol1);
    return looped;
}

void IDvSsh1Forwarder::Close(const char* text, int32_t code) {
    // The sockets go first, since a thread blocked on one could otherwise use up the whole wait
    // below. That wait is for the accept threads and has a limit; the bridges are waited for in
    // the destructor.
    channels_.CloseSockets();
    listeners_.CloseSockets();
    listeners_.WaitForThreads(kAcceptThreadWaitMilliseconds);
    IDvSsh1Session::Close(text, code);
}

// ---- remote forwards

bool IDvSsh1Forwarder::RequestRemoteForward(IDvForwardSpec& spec) {
    if (!spec.targetHost.empty()) {
        IDvPacketBuffer message;
        message.PutByte(SSH1_CMSG_PORT_FORWARD_REQUEST);
        message.PutUint32(uint32_t(spec.port.load()));
        PutString(message, spec.targetHost.c_str(), spec.targetHost.size());
        message.PutUint32(uint32_t(spec.targetPort));
        const uint8_t* reply = nullptr;
        int32_t length = 0;
        // Each request waits for its reply before the next is sent, because the reply does not say
        // which request it answers.
        if (SendPacket(message) && WaitForMessage(SSH1_SMSG_SUCCESS, &reply, &length)) return true;
    }
    // An empty target host also ends here, without a message to the server.
    spec.error.store(kForwardRefusedError);
    return false;
}

void IDvSsh1Forwarder::FindRemoteSpec(const uint8_t* payload, int32_t length) {
    SshReader reader(payload + 1, size_t(length - 1));
    const uint32_t remoteId = reader.Uint32();
    // A host longer than the message is cut to what is there; the port past the end reads 0.
    const uint32_t declared = reader.Uint32();
    const std::span<const uint8_t> host = reader.Bytes(std::min<size_t>(declared, reader.Remaining()));
    const uint32_t port = reader.Remaining() >= 4 ? reader.Uint32() : 0;
    // The server's host and port serve only to look up a configured remote forward, and the first
    // match wins. The connection then uses the spec's own host, so the server cannot name a target
    // that is not in the list.
    const IDvForwardSpec* found = nullptr;
    for (const IDvForwardSpec* spec = remote_ ? remote_->first : nullptr; spec && !found; spec = spec->next)
        if (uint32_t(spec->targetPort) == port && EqualsIgnoringCase(host, spec->targetHost.c_str()))
            found = spec;
    // The failure is sent here when there is no match or no bridge could start. Once a bridge
    // runs, it answers the server itself.
    if (!found || !ConnectRemoteTarget(found->targetHost, found->targetPort, remoteId))
        SendChannelNumber(SSH1_MSG_CHANNEL_OPEN_FAILURE, remoteId);
}

bool IDvSsh1Forwarder::ConnectRemoteTarget(const std::string& host, int32_t port, uint32_t remoteId) {
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    if (s == ws::INVALID_SOCKET) return false;
    // Held by a channel from the start, so that Close wakes a connect that waits.
    IDvSsh1ChannelRef channel = channels_.Add(s);
    if (!channel) {
        // Without a channel the socket is still ours to close. Once Add has succeeded, Remove
        // closes it.
        ws::closesocket(s);
        return false;
    }
    // Stored before the bridge starts, which sends this number in its answer.
    channel->remoteId.store(remoteId);
    // The connect runs on the bridge thread, so a slow target does not hold up the reading loop
    // and with it the other channels.
    if (StartBridge(channel, BridgeKind::Remote, host, port)) return true;
    channels_.Remove(channel.get());
    return false;
}

bool IDvSsh1Forwarder::AnswerRemoteOpen(IDvSsh1Channel& channel, const std::string& host, int32_t port) {
    const ws::SOCKET s = channel.socket.load();
    // The socket is already invalid if Close came before this thread got here.
    const bool connected = s != ws::INVALID_SOCKET && ConnectTcp(s, host.c_str(), port);
    if (connected) {
        // The reading thread writes the server's data into the socket from here on.
        MakeNonBlocking(s);
        // Set before the confirmation is sent: the server may send data as soon as it has it, and
        // OnChannelMessage drops data for a channel that is not open.
        channel.open.store(true);
        IDvPacketBuffer message;
        message.PutByte(SSH1_MSG_CHANNEL_OPEN_CONFIRMATION);
        message.PutUint32(channel.remoteId.load());
        message.PutUint32(channel.localId);
        if (SendPacket(message)) return true;
    } else if (!IsDead()) {
        SendChannelNumber(SSH1_MSG_CHANNEL_OPEN_FAILURE, channel.remoteId.load());
    }
    // Reached when the connect failed or the confirmation could not be sent. The caller's bridge
    // context still holds the channel, so the reference stays valid.
    channels_.Remove(&channel);
    return false;
}

// ---- channel messages

void IDvSsh1Forwarder::SendChannelNumber(uint8_t type, uint32_t number) {
    IDvPacketBuffer message;
    message.PutByte(type);
    message.PutUint32(number);
    SendPacket(message);
}

bool IDvSsh1Forwarder::OnChannelMessage(const uint8_t* payload, int32_t length) {
    const uint8_t type = payload[0];
    // This and the two opens below carry the server's channel number, not one of ours, so they are
    // handled before the lookup by local number.
    if (type == SSH1_MSG_PORT_OPEN) {
        FindRemoteSpec(payload, length);
        return true;
    }
    if (type == SSH1_SMSG_X11_OPEN || type == SSH1_SMSG_AGENT_OPEN)
        return IDvSsh1Session::OnChannelMessage(payload, length);
    SshReader reader(payload + 1, size_t(length - 1));
    const uint32_t localId = reader.Uint32();
    const IDvSsh1ChannelRef channel = channels_.Find(localId);
    if (!channel) return true;  // an unknown channel
    switch (type) {
        case SSH1_MSG_CHANNEL_OPEN_CONFIRMATION:
            // The server's number must be in place before the bridge starts, as every packet it
            // sends carries it. The exchange below lets a repeated confirmation start no second
            // bridge.
            channel->remoteId.store(reader.Uint32());
            if (!channel->open.exchange(true) && !StartBridge(channel, BridgeKind::Local, {}, 0)) {
                SendChannelNumber(SSH1_MSG_CHANNEL_CLOSE, channel->remoteId.load());
                channels_.Remove(channel.get());
            }
            break;
        case SSH1_MSG_CHANNEL_OPEN_FAILURE:
            // Closes the local client's socket; no bridge was started for it yet.
            channels_.Remove(channel.get());
            break;
        case SSH1_MSG_CHANNEL_DATA: {
            // A string longer than the message is cut to the message.
            const uint32_t declared = reader.Uint32();
            const std::span<const uint8_t> data =
                reader.Bytes(std::min<size_t>(declared, reader.Remaining()));
            // Nothing is written before the channel is open (a remote target's connect may
            // still run).
            if (channel->open.load()) DeliverToRelay(channel, data);
            break;
        }
        case SSH1_MSG_CHANNEL_CLOSE: {
            // The target's output ended: the client sees its end of data and may still send.
            SendChannelNumber(SSH1_MSG_CHANNEL_CLOSE_CONFIRMATION, channel->remoteId.load());
            channel->closeReceived.store(true);
            // The client gets its end of data after the data before it.
            EndRelayOutput(*channel);
            // The channel goes with whichever comes last, the server's close or its confirmation
            // of ours. If the client ended first, the confirmation finds closeReceived false and
            // keeps the channel, so the server's remaining data still gets through until its close
            // arrives here.
            if (channel->closeConfirmed.load()) channels_.Remove(channel.get());
            break;
        }
        case SSH1_MSG_CHANNEL_CLOSE_CONFIRMATION:
            channel->closeConfirmed.store(true);
            if (channel->closeReceived.load()) channels_.Remove(channel.get());
            break;
        default:
            return false;
    }
    return true;
}

// ---- local and dynamic forwards

bool IDvSsh1Forwarder::OpenPort(ws::SOCKET s, const char* host, int32_t port) {
    // The reading thread never waits for a local client to take the server's data.
    MakeNonBlocking(s);
    IDvSsh1ChannelRef channel = channels_.Add(s);
    if (!channel) {
        ws::closesocket(s);
        return false;
    }
    // No bridge starts here, because the server's channel number is not known until it confirms.
    // What the client sends meanwhile waits in its socket.
    IDvPacketBuffer message;
    message.PutByte(SSH1_MSG_PORT_OPEN);
    message.PutUint32(channel->localId);
    PutString(message, host, std::strlen(host));
    message.PutUint32(uint32_t(port));
    // True means that the request went out, not that the server accepted it.
    if (SendPacket(message)) return true;
    channels_.Remove(channel.get());
    return false;
}

void IDvSsh1Forwarder::StartListeners() {
    for (IDvForwardSpec* spec = local_ ? local_->first : nullptr; spec; spec = spec->next) {
        const ws::SOCKET s = ListenForSpec(*spec, local_->GatewayMode());
        // One port that cannot be listened on does not stop the other forwards.
        if (s == ws::INVALID_SOCKET) continue;
        IDvForwardListener* listener = listeners_.Add(s);
        auto* context = listener ? new (std::nothrow) AcceptContext{this, listener, spec} : nullptr;
        if (context && threads_.Start(AcceptThread, context, &listener->acceptThread)) continue;
        // The thread did not start, so the context is still ours; it is null if the listener or
        // the context itself could not be made.
        delete context;
        spec->error.store(ws::WSA_NOT_ENOUGH_MEMORY);
        if (listener)
            CloseSocketField(listener->socket);
        else
            ws::closesocket(s);
    }
}

bool IDvSsh1Forwarder::StartBridge(const IDvSsh1ChannelRef& channel, BridgeKind kind, const std::string& host,
                                   int32_t port) {
    BridgeContext* context = nullptr;
    try {
        // The allocation and the copy of the host name can both throw, hence the try block.
        context = new BridgeContext{this, channel, kind, host, port};
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A started thread owns the context. Its handle goes into the channel, whose destructor closes
    // it.
    if (threads_.Start(BridgeThread, context, &channel->relayThread)) return true;
    delete context;
    return false;
}

DWORD IDvSsh1Forwarder::AcceptThread(LPVOID argument) {
    const AcceptContext context = *static_cast<AcceptContext*>(argument);
    // Freed at once, as the loop below works on the copy and may run as long as the session.
    delete static_cast<AcceptContext*>(argument);
    context.forwarder->AcceptLoop(*context.listener, *context.spec);
    // Nothing of the forwarder may be touched after this, since its destructor may be waiting for
    // this very count.
    context.forwarder->threads_.Ended();
    return 0;
}

void IDvSsh1Forwarder::AcceptLoop(IDvForwardListener& listener, IDvForwardSpec& spec) {
    AcceptWhile(
        listener, [this] { return !IsDead(); },
        [&](ws::SOCKET client, const ws::sockaddr_in&) { AcceptConnection(listener, spec, client); });
}

void IDvSsh1Forwarder::AcceptConnection(IDvForwardListener& listener, const IDvForwardSpec& spec,
                                        ws::SOCKET client) {
    // Held where Close finds it until a channel holds it.
    listener.pending.store(client);
    std::string host = spec.targetHost;
    int32_t port = spec.targetPort;
    if (spec.IsDynamic()) {
        IDvSocksRequestReader reader(socksCredentials_);
        // The time limit for the whole SOCKS request counts from here.
        const bool read = ReadSocksRequest(client, reader, GetTickCount());
        // The success reply goes before the port open: the server may confirm and send data
        // at once, and the client must read the reply first.
        if (!SendSocksReply(client, reader.Version(), read) || !read) {
            // The request failed, with its refusal already sent where one is due, or the reply
            // could not be sent.
            CloseSocketField(listener.pending);
            return;
        }
        host = reader.Host();
        port = reader.Port();
    }
    // The exchange settles who owns the socket: if Close took it from pending first, this gives
    // INVALID_SOCKET and no channel is made; otherwise OpenPort takes it over.
    const ws::SOCKET own = listener.pending.exchange(ws::INVALID_SOCKET);
    if (own != ws::INVALID_SOCKET) OpenPort(own, host.c_str(), port);
}

DWORD IDvSsh1Forwarder::BridgeThread(LPVOID argument) {
    std::unique_ptr<BridgeContext> context(static_cast<BridgeContext*>(argument));
    IDvSsh1Forwarder& forwarder = *context->forwarder;
    // A local channel was confirmed by the server before this thread started. A remote one must
    // connect to its target and send the confirmation first.
    if (context->kind == BridgeKind::Local ||
        forwarder.AnswerRemoteOpen(*context->channel, context->host, context->port))
        forwarder.RunBridge(*context->channel, context->kind);
    // Lets go of the channel before the thread is reported as ended, so that it is not released
    // after the forwarder may be gone.
    context.reset();
    forwarder.threads_.Ended();
    return 0;
}

void IDvSsh1Forwarder::RunBridge(IDvSsh1Channel& channel, BridgeKind kind) {
    const bool local = kind == BridgeKind::Local;
    Notify(LINKEVT_BRIDGE, local ? BRIDGE_LOCAL_OPENED : BRIDGE_REMOTE_OPENED);
    // Nine bytes of room for the message header: one for the type, four for the channel and four
    // for the length.
    auto buffer = std::make_unique<uint8_t[]>(size_t(kRelayReadBytes) + 9);
    uint8_t* data = buffer.get() + 9;
    for (;;) {
        // Loaded anew each round, because Remove or CloseSockets may close the socket from another
        // thread.
        const ws::SOCKET s = channel.socket.load();
        if (s == ws::INVALID_SOCKET || IsDead()) break;
        const int n = ReceiveWhenReadable(s, data, kRelayReadBytes);
        if (n <= 0) break;
        // type, channel, string length, then the bytes read in place.
        buffer[0] = SSH1_MSG_CHANNEL_DATA;
        StoreUint32(buffer.get() + 1, channel.remoteId.load());
        // Five bytes read give a length field of 5 and a packet of 14 bytes.
        StoreUint32(buffer.get() + 5, uint32_t(n));
        if (!SendPacket(buffer.get(), n + 9)) break;
    }
    // The client's end: the server hears of it unless the channel is already gone.
    if (channel.socket.load() != ws::INVALID_SOCKET && !IsDead() && !channel.closeSent.exchange(true))
        SendChannelNumber(SSH1_MSG_CHANNEL_CLOSE, channel.remoteId.load());
    Notify(LINKEVT_BRIDGE, local ? BRIDGE_LOCAL_CLOSED : BRIDGE_REMOTE_CLOSED);
}
