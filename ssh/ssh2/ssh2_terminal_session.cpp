#include "ssh/ssh2/ssh2_terminal_session.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "common/strings.h"
#include "net/link_events.h"
#include "ssh/crypto/crypto_engine.h"
#include "ssh/options/ssh_options.h"

namespace {

constexpr char kPtyRequest[] = "pty-req";
constexpr char kShellRequest[] = "shell";

// A decimal number at p (a leading "-" counts as 0), held at the largest display number; *end
// is the first byte after it.
int32_t ParseDisplayNumber(const char* p, const char** end) {
    const bool negative = *p == '-';
    if (negative) ++p;
    int32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), kMaxX11DisplayNumber);
    *end = p;
    return negative ? 0 : value;
}

}  // namespace

int32_t ParseX11Display(IDvByteString* host, int32_t* screen, const char* text) {
    const char* colon = std::strchr(text, ':');
    const size_t hostLength = colon ? size_t(colon - text) : std::strlen(text);
    int32_t display = 0;
    int32_t screenNumber = 0;
    if (colon) {
        const char* end = nullptr;
        display = ParseDisplayNumber(colon + 1, &end);
        if (*end == '.') screenNumber = ParseDisplayNumber(end + 1, &end);
    }
    if (host) {
        if (hostLength == 0)
            host->Assign("localhost", -1);
        else
            host->Assign(text, int32_t(hostLength));
    }
    if (screen) *screen = screenNumber;
    return kX11BasePort + display;
}

IDvSsh2TerminalSession::IDvSsh2TerminalSession() {
    InitializeCriticalSection(&terminalLock_);
}

IDvSsh2TerminalSession::~IDvSsh2TerminalSession() {
    SetTerminalChannel({});
    DeleteCriticalSection(&terminalLock_);
}

void IDvSsh2TerminalSession::Notify(int32_t code, intptr_t argument) {
    if (const IDvSSH_CommonOptions* options = Options()) options->Notify(code, argument);
}

void IDvSsh2TerminalSession::SetTerminalChannel(IDvSsh2ChannelRef channel) {
    EnterCriticalSection(&terminalLock_);
    IDvSsh2ChannelRef old = std::move(terminal_);
    terminal_ = std::move(channel);
    LeaveCriticalSection(&terminalLock_);
    // The old channel's use goes here, outside the lock.
}

IDvSsh2ChannelRef IDvSsh2TerminalSession::TerminalChannel() {
    EnterCriticalSection(&terminalLock_);
    IDvSsh2ChannelRef channel = terminal_;
    LeaveCriticalSection(&terminalLock_);
    return channel;
}

void IDvSsh2TerminalSession::OnChannelRemoved(IDvSsh2Channel& channel) {
    EnterCriticalSection(&terminalLock_);
    IDvSsh2ChannelRef forgotten;
    if (terminal_.get() == &channel) forgotten = std::move(terminal_);
    LeaveCriticalSection(&terminalLock_);
}

bool IDvSsh2TerminalSession::Run(ws::SOCKET socket, const uint8_t* methods, IDvSSH_CommonOptions* options,
                                 IDvSsh2DataSink sink, void* context) {
    Attach(socket, methods, options);
    Notify(LINKEVT_SSH_REQUESTED, kSshEventProtocol2);
    bool looped = false;
    try {
        if (StartTransport()) {
            if (options) options->ForgetCredentials();
            if (OpenTerminal(sink, context)) {
                looped = true;
                RunLoop();
            }
            SetTerminalChannel({});
        }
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

bool IDvSsh2TerminalSession::OpenTerminal(IDvSsh2DataSink sink, void* context) {
    IDvSsh2ChannelRef channel = OpenSessionChannel();
    if (!channel) {
        Close(kOpenChannelFailedText, LINKEVT_ERROR_TEXT);
        return false;
    }
    SetTerminalChannel(channel);

    int32_t displayLength = 0;
    if (Options() && Options()->GetString(kSshKeyX11Display, &displayLength) && displayLength > 0)
        Notify(LINKEVT_X11_FORWARDING, RequestX11Forwarding() ? 1 : 0);

    if (agentForwarding_) {
        agentForwarding_ = SendChannelRequest(*channel, kAgentForwardingRequest,
                                              int32_t(sizeof kAgentForwardingRequest - 1), true, nullptr, 0);
        Notify(LINKEVT_AGENT_FORWARDING, agentForwarding_ ? 1 : 0);
    }

    int32_t typeLength = 0;
    const char* type = Options() ? Options()->GetString(kSshKeyTerminalType, &typeLength) : "";
    IDvSshTerminalSize size;
    Notify(LINKEVT_GET_TERMINAL_SIZE, intptr_t(&size));
    // RFC 4254 §6.2: TERM, size in characters and pixels, and the encoded modes (none).
    IDvPacketBuffer pty;
    const bool built = pty.PutUint32(uint32_t(typeLength)) && pty.PutBytes(type, typeLength) &&
                       pty.PutUint32(uint32_t(size.columns)) && pty.PutUint32(uint32_t(size.rows)) &&
                       pty.PutUint32(uint32_t(size.width)) && pty.PutUint32(uint32_t(size.height)) &&
                       pty.PutUint32(0);
    if (!built || !SendChannelRequest(*channel, kPtyRequest, int32_t(sizeof kPtyRequest - 1), true, pty.data,
                                      pty.length)) {
        Close(kPtyDeniedText, LINKEVT_ERROR_TEXT);
        return false;
    }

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
    x11Granted_ = false;
    IDvSsh2ChannelRef channel = TerminalChannel();
    const char* display = Options() ? Options()->GetString(kSshKeyX11Display, nullptr) : nullptr;
    if (!channel || !display) return false;
    int32_t screen = 0;
    ParseX11Display(nullptr, &screen, display);
    uint8_t cookie[kX11CookieBytes];
    if (!GetRandomBytes(cookie, kX11CookieBytes)) return false;
    for (int32_t i = 0; i < kX11CookieBytes; ++i) std::snprintf(x11Cookie_ + 2 * i, 3, "%02x", cookie[i]);
    OPENSSL_cleanse(cookie, sizeof cookie);
    // RFC 4254 §6.3.1: single connection, protocol, cookie, screen.
    IDvPacketBuffer data;
    const int32_t cookieLength = 2 * kX11CookieBytes;
    const bool built = data.PutByte(0) && data.PutUint32(uint32_t(sizeof kX11AuthProtocol - 1)) &&
                       data.PutBytes(kX11AuthProtocol, int32_t(sizeof kX11AuthProtocol - 1)) &&
                       data.PutUint32(uint32_t(cookieLength)) && data.PutBytes(x11Cookie_, cookieLength) &&
                       data.PutUint32(uint32_t(screen));
    x11Granted_ =
        built && SendChannelRequest(*channel, kX11ForwardingRequest,
                                    int32_t(sizeof kX11ForwardingRequest - 1), true, data.data, data.length);
    return x11Granted_;
}

bool IDvSsh2TerminalSession::OnShellGranted(IDvSsh2Session& base, IDvSsh2Channel& channel,
                                            const uint8_t* /*payload*/, int32_t /*length*/) {
    auto& session = static_cast<IDvSsh2TerminalSession&>(base);
    session.SetFlags(kSsh2TerminalGranted);
    session.Notify(LINKEVT_SSH_READY, kSshEventProtocol2);
    session.Notify(LINKEVT_SSH_STARTED, kSshEventProtocol2);
    // The context goes first: the reading thread takes the context before the sink.
    channel.sinkContext.store(session.sinkContext_);
    channel.dataSink.store(session.sink_);
    return true;
}

bool IDvSsh2TerminalSession::Send(const uint8_t* bytes, int32_t length) {
    IDvSsh2ChannelRef channel = TerminalChannel();
    return channel && WriteChannel(*channel, bytes, length);
}

bool IDvSsh2TerminalSession::ResizeTerminal(uint32_t columns, uint32_t rows, uint32_t widthPixels,
                                            uint32_t heightPixels) {
    IDvSsh2ChannelRef channel = TerminalChannel();
    return channel && SendWindowChange(*channel, columns, rows, widthPixels, heightPixels);
}
