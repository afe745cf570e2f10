/*
 * Runs a terminal, with optional X11 and agent forwarding, on one SSH2 connection. Run takes the
 * calling thread through the transport start, the channel requests and the packet loop, and does
 * not return before the session is over. Channels the server opens get an entry in forwarded_,
 * which the reading thread alone uses; their data arrives there through the sink stored on the
 * channel. An X11 channel also has a relay thread that connects the display and carries its output
 * back, and the two threads meet in a shared handoff object. The terminal channel sits behind
 * terminalLock_, so that other threads can send and resize.
 */
#include "ssh/ssh2/ssh2_terminal_session.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <vector>

#include "common/strings.h"
#include "net/link_events.h"
#include "net/relay_socket.h"
#include "net/tcp_connect.h"
#include "ssh/agent/agent_protocol.h"
#include "ssh/crypto/crypto_engine.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/options/ssh_options.h"

namespace {

constexpr char kPtyRequest[] = "pty-req";
constexpr char kShellRequest[] = "shell";
// One read of the display's socket.
constexpr int32_t kX11RelayReadBytes = 4096;

}  // namespace

IDvSsh2TerminalSession::IDvSsh2TerminalSession() {
    InitializeCriticalSection(&terminalLock_);
}

// State of one channel the server opened, owned by forwarded_ under the channel's local number.
// The channel's sink gets a bare pointer to it as context, so the entry must outlast the last call
// of the sink.
struct IDvSsh2TerminalSession::ForwardedChannel {
    IDvSsh2TerminalSession* session;
    IDvSsh2ChannelRef channel;
    std::unique_ptr<IDvX11SetupCheck> x11;      // until the setup has checked out
    std::shared_ptr<IDvX11Handoff> x11Handoff;  // X11 channels only
    IDvAgentRequestReader agent;
    bool agentChannel = false;
};

// What the relay thread owns. It holds its own references to the channel and the handoff, because
// the reading thread may erase the ForwardedChannel while the relay thread still runs.
struct IDvSsh2TerminalSession::X11Start {
    IDvSsh2TerminalSession* session;
    IDvSsh2ChannelRef channel;
    std::shared_ptr<IDvX11Handoff> handoff;
};

IDvSsh2TerminalSession::~IDvSsh2TerminalSession() {
    // A relay thread waiting for its setup wakes on the channel's end, one blocked on its
    // display when the socket is shut down.
    CloseChannels();
    Channels().ForEach([](IDvSsh2Channel& channel) {
        const ws::SOCKET s = channel.relaySocket.load();
        if (s != ws::INVALID_SOCKET) ws::shutdown(s, ws::SD_BOTH);
    });
    // Relay threads use the session until they report their end, so the members they reach must
    // not be torn down before this returns.
    relayThreads_.WaitForAll();
    forwarded_.clear();
    OPENSSL_cleanse(&x11Cookie_, sizeof x11Cookie_);
    // Takes terminalLock_, and so has to come before the lock is deleted.
    SetTerminalChannel({});
    DeleteCriticalSection(&terminalLock_);
}

void IDvSsh2TerminalSession::Notify(int32_t code, intptr_t argument) {
    if (const IDvSSH_CommonOptions* options = Options()) options->Notify(code, argument);
}

// An empty reference clears the terminal; Send and ResizeTerminal then fail instead of reaching a
// finished channel.
void IDvSsh2TerminalSession::SetTerminalChannel(IDvSsh2ChannelRef channel) {
    EnterCriticalSection(&terminalLock_);
    IDvSsh2ChannelRef old = std::move(terminal_);
    terminal_ = std::move(channel);
    LeaveCriticalSection(&terminalLock_);
    // The old channel's use goes here, outside the lock.
}

// The reference is copied under the lock, so the caller's channel stays alive even if another
// thread replaces the terminal a moment later.
IDvSsh2ChannelRef IDvSsh2TerminalSession::TerminalChannel() {
    EnterCriticalSection(&terminalLock_);
    IDvSsh2ChannelRef channel = terminal_;
    LeaveCriticalSection(&terminalLock_);
    return channel;
}

void IDvSsh2TerminalSession::OnChannelRemoved(IDvSsh2Channel& channel) {
    EnterCriticalSection(&terminalLock_);
    IDvSsh2ChannelRef forgotten;
    // Moved into a local declared outside the if, so that the reference is given up at the end of
    // the function, after the lock has been left.
    if (terminal_.get() == &channel) forgotten = std::move(terminal_);
    LeaveCriticalSection(&terminalLock_);
    // Erasing a number that has no entry, such as the terminal's own, does nothing.
    forwarded_.erase(channel.localNumber);
}

void IDvSsh2TerminalSession::OnChannelOpen(const uint8_t* payload, int32_t length) {
    SshReader reader(payload, size_t(length));
    reader.Byte();
    const std::span<const uint8_t> type = reader.String();
    const uint32_t sender = reader.Uint32();
    const uint32_t window = reader.Uint32();
    const uint32_t maxPacket = reader.Uint32();
    if (reader.Ok() && EqualsIgnoringCase(type, kX11ChannelType)) {
        OpenX11Channel(sender, window, maxPacket);
        return;
    }
    if (reader.Ok() && EqualsIgnoringCase(type, kAgentChannelType)) {
        OpenAgentChannel(sender, window, maxPacket);
        return;
    }
    // Other channel types and payloads that could not be read go on to the base class with the
    // whole payload, which is parsed again from its start.
    IDvSsh2Connection::OnChannelOpen(payload, length);
}

// The server's EOF ends a forwarded channel in both directions. The shutdown also wakes a relay
// thread blocked on the display. The cast holds because this hook is stored only on channels that
// this class opens.
void IDvSsh2TerminalSession::OnForwardedChannelEof(IDvSsh2Session& base, IDvSsh2Channel& channel) {
    auto& session = static_cast<IDvSsh2TerminalSession&>(base);
    if (!session.IsClosed() && !channel.IsClosedLocally()) session.CloseChannel(channel);
    const ws::SOCKET s = channel.relaySocket.load();
    if (s != ws::INVALID_SOCKET) ws::shutdown(s, ws::SD_BOTH);
}

// Where a failure happens decides how it is undone. Before the confirmation is out, the channel is
// removed and the server gets an open failure; after it, the server counts the channel as open, so
// it has to be closed instead. The window and maxPacket arguments limit what may be sent to the
// server, while the constants passed to Add are for the other direction.
void IDvSsh2TerminalSession::OpenX11Channel(uint32_t sender, uint32_t window, uint32_t maxPacket) {
    // forwarded_ also holds agent channels. Only X11 entries have a handoff, so with two X11
    // channels and one agent channel this counts 2.
    const size_t open = size_t(std::count_if(forwarded_.begin(), forwarded_.end(), [](const auto& entry) {
        return entry.second->x11Handoff != nullptr;
    }));
    // An X11 open that was not asked for never reaches a display.
    if (!x11Granted_ || open >= kMaxX11Channels) {
        SendOpenFailure(sender, kOpenConnectFailed);
        return;
    }
    IDvSsh2ChannelRef channel = Channels().Add(kX11ChannelWindow, kX11ChannelMaxPacket);
    if (!channel) {
        SendOpenFailure(sender, kOpenConnectFailed);
        return;
    }
    channel->remoteNumber = sender;
    channel->remoteWindow.store(window);
    channel->remoteMaxPacket = maxPacket;
    channel->eofHook.store(OnForwardedChannelEof);
    bool confirmed = false;
    try {
        auto forwarded = std::make_unique<ForwardedChannel>();
        forwarded->session = this;
        forwarded->channel = channel;
        forwarded->x11 = std::make_unique<IDvX11SetupCheck>(x11Cookie_.bytes);
        forwarded->x11Handoff = std::make_shared<IDvX11Handoff>();
        auto start = std::make_unique<X11Start>(X11Start{this, channel, forwarded->x11Handoff});
        // A handoff that is not ready takes the same way out as a failed allocation, with nothing
        // confirmed yet.
        if (!start->handoff->Ready()) throw std::bad_alloc();
        // The pointer stays good after the move into forwarded_ below: the map takes over the same
        // object.
        channel->sinkContext.store(forwarded.get());
        channel->dataSink.store(OnX11ChannelData);
        forwarded_[channel->localNumber] = std::move(forwarded);
        // Confirmed at once: the server sends the client's setup only after the confirmation,
        // and the display is connected only once that setup has checked out.
        channel->peerFlags.fetch_and(uint8_t(~kChannelUnconfirmed));
        confirmed = SendOpenConfirmation(*channel);
        if (confirmed && relayThreads_.Start(X11RelayThread, start.get(), &channel->relayThread)) {
            // The thread owns the start block from here and may have freed it already; release
            // only forgets the pointer and does not touch what it points to.
            start.release();
            return;
        }
    } catch (const std::bad_alloc&) {
    }
    if (confirmed) {
        CloseChannel(*channel);
        forwarded_.erase(channel->localNumber);
        return;
    }
    channel->localFlags.fetch_or(kChannelClosedLocally);
    // The sink is taken off first, since the entry erased next is its context.
    channel->dataSink.store(nullptr);
    forwarded_.erase(channel->localNumber);
    Channels().Remove(channel.get());
    SendOpenFailure(sender, kOpenConnectFailed);
}

// Waits until the reading thread has accepted the client's X11 setup, connects the display, and
// then carries the display's output to the server until one side ends. The other direction stays
// with the reading thread, which writes to the display itself once Connect has succeeded.
DWORD IDvSsh2TerminalSession::X11RelayThread(LPVOID argument) {
    std::unique_ptr<X11Start> start(static_cast<X11Start*>(argument));
    IDvSsh2TerminalSession& session = *start->session;
    IDvSsh2Channel& channel = *start->channel;
    IDvX11Handoff& handoff = *start->handoff;
    bool relayed = false;
    // The closed event ends the wait when no setup ever comes. The second test catches a channel
    // that was closed while the setup was being accepted.
    if (handoff.WaitForSetup(channel.closedEvent) && !channel.IsClosedLocally()) {
        const char* display =
            session.Options() ? session.Options()->GetString(kSshKeyX11Display, nullptr) : nullptr;
        IDvByteString host;
        const int32_t port = ParseX11Display(&host, nullptr, display ? display : "");
        // The steps below depend on their order. The closed flag is asked for after the socket is
        // stored, so a session that closed just before the store is noticed here, and one that
        // ends later finds the socket to shut down.
        const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
        // Stored before the connect, so that the session's end wakes it.
        channel.relaySocket.store(s);
        // What the reading thread held back goes first; from then on it never waits for the
        // display to take the server's data.
        relayed = s != ws::INVALID_SOCKET && !session.IsClosed() && ConnectTcp(s, host.Text(), port) &&
                  handoff.Connect(s);
        if (relayed) session.RelaySocketToChannel(channel);
    }
    // Refused, late, or no display: the channel ends here.
    if (!relayed && !channel.IsClosedLocally() && session.IsOpen()) session.CloseChannel(channel);
    // The channel and handoff references end here, while the session is sure to exist. Once Ended
    // has run, the destructor's wait may return, so nothing after it may touch the session.
    start.reset();
    session.relayThreads_.Ended();
    return 0;
}

void IDvSsh2TerminalSession::RelaySocketToChannel(IDvSsh2Channel& channel) {
    uint8_t buffer[kX11RelayReadBytes];
    while (IsOpen() && !channel.IsClosedLocally()) {
        const ws::SOCKET s = channel.relaySocket.load();
        if (s == ws::INVALID_SOCKET) break;
        const int n = ReceiveWhenReadable(s, buffer, int32_t(sizeof buffer));
        // Zero means the display closed its end, a negative value that reading failed. After our
        // own EOF no more data may go out on the channel (RFC 4254 §5.3).
        if (n <= 0 || (channel.localFlags.load() & kChannelEofSent)) break;
        if (!WriteChannel(channel, buffer, n)) break;
    }
    // Whoever closed the channel has dealt with its end already; a second close must not follow.
    if (channel.IsClosedLocally()) return;
    // Nothing can be sent any more, so the channel is only marked closed, which lets
    // ServiceChannels drop its entry.
    if (!IsOpen()) {
        channel.localFlags.fetch_or(kChannelClosedLocally);
        return;
    }
    // When the display quits first, the server gets EOF and then the close; if the server's own
    // EOF has come in already, the close alone is enough.
    if (!(channel.peerFlags.load() & kChannelEofReceived)) SendChannelEof(channel);
    CloseChannel(channel);
}

// Has two stages. While x11 is set, bytes go to the setup check and none reach the display. Once
// it is reset, they go through the handoff, which holds them until the relay thread has connected
// and from then on lets this thread deliver them directly.
void IDvSsh2TerminalSession::OnX11ChannelData(const uint8_t* bytes, int32_t length, void* context) {
    auto& forwarded = *static_cast<ForwardedChannel*>(context);
    IDvSsh2Channel& channel = *forwarded.channel;
    IDvX11Handoff& handoff = *forwarded.x11Handoff;
    if (forwarded.x11) {
        std::vector<uint8_t> checked;
        switch (forwarded.x11->Take(bytes, length, checked)) {
            case IDvX11SetupCheck::Result::NeedMore:
                return;
            case IDvX11SetupCheck::Result::Refused:
                // Another cookie: the display never sees this connection's bytes.
                forwarded.x11.reset();
                forwarded.session->CloseChannel(channel);
                return;
            case IDvX11SetupCheck::Result::Accepted:
                forwarded.x11.reset();
                // The function returns without looking at bytes again, so whatever should reach
                // the display from this call, data behind the setup included, has to be in
                // checked.
                handoff.SetupChecked(std::move(checked));
                return;
        }
    }
    switch (handoff.Keep(bytes, length)) {
        case IDvX11Handoff::Kept::Held:
            return;
        // The display is too slow to connect for the amount the server sends. The channel is given
        // up, as waiting here would stop the reading of every other channel.
        case IDvX11Handoff::Kept::Full:
            forwarded.session->CloseChannel(channel);
            return;
        case IDvX11Handoff::Kept::Connected:
            forwarded.session->DeliverToRelaySocket(channel, bytes, length);
            return;
    }
}

// Agent channels need no thread and no socket: the reading thread answers the requests itself in
// OnAgentChannelData. agentForwarding_ is true here only if the server granted the request made in
// OpenTerminal.
void IDvSsh2TerminalSession::OpenAgentChannel(uint32_t sender, uint32_t window, uint32_t maxPacket) {
    const size_t open = size_t(std::count_if(forwarded_.begin(), forwarded_.end(),
                                             [](const auto& entry) { return entry.second->agentChannel; }));
    if (!agentForwarding_ || open >= kMaxAgentChannels) {
        SendOpenFailure(sender, kOpenConnectFailed);
        return;
    }
    IDvSsh2ChannelRef channel = Channels().Add(kAgentChannelWindow, kAgentChannelMaxPacket);
    bool added = false;
    if (channel) {
        try {
            auto forwarded = std::make_unique<ForwardedChannel>();
            forwarded->session = this;
            forwarded->channel = channel;
            forwarded->agentChannel = true;
            channel->remoteNumber = sender;
            channel->peerFlags.fetch_and(uint8_t(~kChannelUnconfirmed));
            channel->remoteWindow.store(window);
            channel->remoteMaxPacket = maxPacket;
            channel->eofHook.store(OnForwardedChannelEof);
            channel->sinkContext.store(forwarded.get());
            channel->dataSink.store(OnAgentChannelData);
            forwarded_[channel->localNumber] = std::move(forwarded);
            // Set last, so an allocation that fails anywhere above leaves it false.
            added = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (added && SendOpenConfirmation(*channel)) return;
    // Reached when the channel could not be set up or its confirmation did not go out. Erasing is
    // harmless if the entry was never made; the open failure below is sent only in the first case.
    if (channel) {
        forwarded_.erase(channel->localNumber);
        Channels().Remove(channel.get());
    }
    if (!added) SendOpenFailure(sender, kOpenConnectFailed);
}

void IDvSsh2TerminalSession::OnAgentChannelData(const uint8_t* bytes, int32_t length, void* context) {
    auto& forwarded = *static_cast<ForwardedChannel*>(context);
    IDvSsh2TerminalSession& session = *forwarded.session;
    // Stays empty if these bytes bring no answer, and then nothing is written. The request reader
    // lives in the ForwardedChannel, so what it keeps between calls belongs to this channel alone.
    IDvPacketBuffer answers;
    if (!forwarded.agent.Take(bytes, length, answers, session.Options())) {
        // Out of memory: the channel's requests are lost, so the channel goes too.
        session.CloseChannel(*forwarded.channel);
        return;
    }
    // Queued whole or not at all: half an answer would put the client out of step.
    if (answers.length > 0 && !session.WriteChannel(*forwarded.channel, answers.data, answers.length))
        session.CloseChannel(*forwarded.channel);
    // Signatures are not secret, but the answers buffer is freed without a trace all the same.
    if (answers.data) OPENSSL_cleanse(answers.data, size_t(answers.capacity));
}

bool IDvSsh2TerminalSession::ServiceChannels() {
    // Channels that are done keep no state behind; the reading thread is the only user of it.
    std::erase_if(forwarded_, [](const auto& entry) {
        // Either flag is enough. Entries go here, between packets, when no sink is running that
        // still uses one as its context.
        const uint8_t flags = entry.second->channel->localFlags.load();
        return (flags & (kChannelClosedLocally | kChannelMarkedForRemoval)) != 0;
    });
    return IDvSsh2Connection::ServiceChannels();
}

// Returns true once the packet loop was entered, however the session ended after that, and false
// with LINKEVT_SSH_DENIED if it never got so far. The socket is given back open: it is detached,
// and closing it is left to its owner.
bool IDvSsh2TerminalSession::Run(ws::SOCKET socket, const uint8_t* methods, IDvSSH_CommonOptions* options,
                                 IDvSsh2DataSink sink, void* context) {
    Attach(socket, methods, options);
    Notify(LINKEVT_SSH_REQUESTED, kSshEventProtocol2);
    bool looped = false;
    try {
        if (StartTransport()) {
            // StartTransport includes user authentication, so the credentials have done their work
            // by now.
            if (options) options->ForgetCredentials();
            if (OpenTerminal(sink, context)) {
                // Set before the loop, so that an exception thrown inside it still counts as a
                // session that ran.
                looped = true;
                RunLoop();
            }
            SetTerminalChannel({});
        }
        // Does nothing if the session has closed already, and the code of -1 keeps it from
        // reporting an error. The socket is detached only afterwards, so that the disconnect
        // message can still go out.
        Close(nullptr, -1);
    } catch (const std::exception&) {
        // Allocation failures and the engine's own: the session ends here, its channels with it.
        DetachSocket();
        Close(nullptr, -1);
        Channels().Clear();
        SetTerminalChannel({});
    }
    DetachSocket();
    if (CloseText().length > 0) Notify(LINKEVT_TEXT, intptr_t(CloseText().Text()));
    if (looped) return true;
    Notify(LINKEVT_SSH_DENIED, kSshEventProtocol2);
    return false;
}

// X11 and agent forwarding are optional: a refusal is reported and the terminal goes on. Without a
// pseudo-terminal or a shell there is nothing to run, so those failures close the session.
bool IDvSsh2TerminalSession::OpenTerminal(IDvSsh2DataSink sink, void* context) {
    IDvSsh2ChannelRef channel = OpenSessionChannel();
    if (!channel) {
        Close(kOpenChannelFailedText, LINKEVT_ERROR_TEXT);
        return false;
    }
    // Has to come before the X11 request, which fetches its channel through TerminalChannel.
    SetTerminalChannel(channel);

    int32_t displayLength = 0;
    if (Options() && Options()->GetString(kSshKeyX11Display, &displayLength) && displayLength > 0)
        Notify(LINKEVT_X11_FORWARDING, RequestX11Forwarding() ? 1 : 0);

    if (agentForwarding_) {
        // Changes the flag's meaning from wanted to granted; OpenAgentChannel relies on the
        // second.
        agentForwarding_ = SendChannelRequest(*channel, kAgentForwardingRequest,
                                              int32_t(sizeof kAgentForwardingRequest - 1), true, nullptr, 0);
        Notify(LINKEVT_AGENT_FORWARDING, agentForwarding_ ? 1 : 0);
    }

    int32_t typeLength = 0;
    const char* type = Options() ? Options()->GetString(kSshKeyTerminalType, &typeLength) : "";
    IDvSshTerminalSize size;
    // The owner writes into a local, so it has to fill it in before the callback returns. Without
    // options nobody is asked and the size keeps its initial values.
    Notify(LINKEVT_GET_TERMINAL_SIZE, intptr_t(&size));
    // RFC 4254 §6.2: TERM, size in characters and pixels, and the encoded modes (none).
    IDvPacketBuffer pty;
    // For the type "xterm" this makes 4 + 5 bytes of string, 16 of sizes and 4 for the empty
    // modes: 29 in all.
    const bool built = pty.PutUint32(uint32_t(typeLength)) && pty.PutBytes(type, typeLength) &&
                       pty.PutUint32(uint32_t(size.columns)) && pty.PutUint32(uint32_t(size.rows)) &&
                       pty.PutUint32(uint32_t(size.width)) && pty.PutUint32(uint32_t(size.height)) &&
                       pty.PutUint32(0);
    if (!built || !SendChannelRequest(*channel, kPtyRequest, int32_t(sizeof kPtyRequest - 1), true, pty.data,
                                      pty.length)) {
        Close(kPtyDeniedText, LINKEVT_ERROR_TEXT);
        return false;
    }

    // Stored before the shell request, because OnShellGranted reads both when the reply arrives.
    // The hook is set only now, after the pty-req reply, so that it answers to the shell request
    // and not to an earlier one.
    sink_ = sink;
    sinkContext_ = context;
    channel->replyHook.store(OnShellGranted);
    if (!SendChannelRequest(*channel, kShellRequest, int32_t(sizeof kShellRequest - 1), true, nullptr, 0)) {
        Close(kShellFailedText, LINKEVT_ERROR_TEXT);
        return false;
    }
    return true;
}

bool IDvSsh2TerminalSession::RequestX11Forwarding() {
    // Cleared first, so each early return below leaves X11 channels refused.
    x11Granted_ = false;
    IDvSsh2ChannelRef channel = TerminalChannel();
    const char* display = Options() ? Options()->GetString(kSshKeyX11Display, nullptr) : nullptr;
    if (!channel || !display) return false;
    int32_t screen = 0;
    // Only the screen number goes to the server; host and port are parsed again by the relay
    // thread when it connects.
    ParseX11Display(nullptr, &screen, display);
    if (!x11Cookie_.Make()) return false;
    // RFC 4254 §6.3.1: single connection, protocol, cookie, screen.
    IDvPacketBuffer data;
    // The text form has two characters for each cookie byte. The binary form stays here for
    // OpenX11Channel, whose setup check compares what the client presents with it.
    const int32_t cookieLength = 2 * kX11CookieBytes;
    // The leading 0 turns single connection off, so the server may open several channels, up to
    // kMaxX11Channels at a time.
    const bool built = data.PutByte(0) && data.PutUint32(uint32_t(sizeof kX11AuthProtocol - 1)) &&
                       data.PutBytes(kX11AuthProtocol, int32_t(sizeof kX11AuthProtocol - 1)) &&
                       data.PutUint32(uint32_t(cookieLength)) &&
                       data.PutBytes(x11Cookie_.text, cookieLength) && data.PutUint32(uint32_t(screen));
    x11Granted_ =
        built && SendChannelRequest(*channel, kX11ForwardingRequest,
                                    int32_t(sizeof kX11ForwardingRequest - 1), true, data.data, data.length);
    return x11Granted_;
}

bool IDvSsh2TerminalSession::OnShellGranted(IDvSsh2Session& base, IDvSsh2Channel& channel,
                                            const uint8_t* /*payload*/, int32_t /*length*/) {
    auto& session = static_cast<IDvSsh2TerminalSession&>(base);
    session.SetFlags(kSsh2TerminalGranted);
    // Both events go out before the sink is stored, so the owner hears of the start before the
    // first output reaches it.
    session.Notify(LINKEVT_SSH_READY, kSshEventProtocol2);
    session.Notify(LINKEVT_SSH_STARTED, kSshEventProtocol2);
    // The context goes first: the reading thread takes the context before the sink.
    channel.sinkContext.store(session.sinkContext_);
    channel.dataSink.store(session.sink_);
    return true;
}

// With wait, the result is the full length or -1. Without it, the result is whatever QueueChannel
// returns. It is also -1 while there is no terminal channel, before OpenTerminal has set one and
// after Run has cleared it.
int32_t IDvSsh2TerminalSession::Send(const uint8_t* bytes, int32_t length, bool wait) {
    IDvSsh2ChannelRef channel = TerminalChannel();
    if (!channel) return -1;
    if (!wait) return QueueChannel(*channel, bytes, length);
    return WriteChannel(*channel, bytes, length) ? length : -1;
}

// False while there is no terminal channel; a size set before that reaches the server through the
// pty-req instead.
bool IDvSsh2TerminalSession::ResizeTerminal(uint32_t columns, uint32_t rows, uint32_t widthPixels,
                                            uint32_t heightPixels) {
    IDvSsh2ChannelRef channel = TerminalChannel();
    return channel && SendWindowChange(*channel, columns, rows, widthPixels, heightPixels);
}
