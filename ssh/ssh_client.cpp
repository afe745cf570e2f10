/*
 * Takes a connection from a host name to a finished SSH session. Run drives the sequence on its
 * own thread: Connect yields a socket, ExchangeVersions reads the server's line and writes the
 * chosen protocol back into the options, and RunSsh2 or RunSsh1 creates the matching session and
 * hands it that socket. Each session is published through atomic pointers, which the calls from
 * other threads use to reach it. Disconnecting works by setting a flag and then closing whatever
 * exists, while the connect thread publishes first and tests the flag afterwards, so neither side
 * misses the other. Progress, texts and errors go to the owner through Notify.
 */
#include "ssh/ssh_client.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "net/connect_error.h"
#include "net/link_events.h"
#include "net/proxy_settings.h"
#include "platform/user.h"
#include "ssh/ssh2/ssh2_terminal_session.h"

namespace {

// The low byte is the major version and the high byte the minor one, so 0x0002 asks for 2.0, not
// 0.2.
constexpr WORD kWinsockVersion = 0x0002;  // 2.0
// The length of "SSH-2.0". It is compared before a trailing CR is dropped, so the CR counts
// towards it.
constexpr int32_t kMinVersionLineBytes = 7;
constexpr int kMaxVersionDigits = 16;
constexpr int32_t kButtonNo = 7;  // IDNO

// Waits for the thread while messages sent to this thread are handled; true when it ended.
bool WaitHandlingMessages(HANDLE thread, DWORD milliseconds) {
    // A timeout and a failed wait both give false, so false does not prove that the thread is
    // still running.
    return MsgWaitForMultipleObjects(1, &thread, FALSE, milliseconds, 0) == WAIT_OBJECT_0;
}

}  // namespace

const char* ParseVersionNumber(const char* text, const char* end, int64_t* value) {
    const char* p = text;
    int64_t number = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Refuses the 16th digit instead of cutting the number short. Fifteen digits stay below
        // 10^15, so the multiplication below cannot overflow an int64_t.
        if (p - text >= kMaxVersionDigits - 1) return nullptr;
        number = number * 10 + (*p - '0');
        ++p;
    }
    // *value is written only on success; after null the caller's variable still holds what it had
    // before.
    if (p == text) return nullptr;
    *value = number;
    return p;
}

IDvSshClient::IDvSshClient() {
    ws::WSADATA data;
    started_ = ws::WSAStartup(kWinsockVersion, &data) == 0;
}

// The order matters: Stop waits for the connect thread, which uses the sessions, the socket and
// the network record, so these may go only afterwards. Winsock is released last because closing a
// socket still needs it, and only when its startup succeeded.
IDvSshClient::~IDvSshClient() {
    Stop();
    DestroySession();
    CloseSocket();
    FreeNetworkConnection(networkConnection_);
    if (started_) ws::WSACleanup();
}

bool IDvSshClient::StartThread() {
    // The handle stays stored after the thread has ended, until Stop takes it, so a second start
    // before Stop is refused even when the connection is long over.
    if (connectThread_.load()) return false;
    // Suspended until its handle is stored, so that Stop always finds a thread that runs.
    HANDLE thread = CreateThread(nullptr, 0, ThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (!thread) return false;
    // Stored before the thread is resumed, since Send compares against it to decide whether its
    // caller may wait.
    ownerThread_.store(GetCurrentThreadId());
    connectThread_.store(thread);
    ResumeThread(thread);
    return true;
}

bool IDvSshClient::SendWithoutDelay() {
    // The version line, the key exchange and later keystrokes and window adjustments each go
    // out at once instead of waiting for the acknowledgement of the previous segment, which
    // the server may delay.
    const int on = 1;
    ws::setsockopt(socket_.load(), ws::IPPROTO_TCP, ws::TCP_NODELAY, reinterpret_cast<const char*>(&on),
                   int(sizeof on));
    return true;
}

DWORD IDvSshClient::ThreadProc(LPVOID client) {
    static_cast<IDvSshClient*>(client)->Run();
    return 0;
}

void IDvSshClient::Run() {
    try {
        // Each step runs only when the one before succeeded. The flag is tested on both sides of
        // Connect, because Disconnect may come before any socket exists or just as the connection
        // is made.
        if (options_ && !disconnecting_.load() && Connect() && !disconnecting_.load() && SendWithoutDelay() &&
            ExchangeVersions()) {
            if (options_->protocol == kSshChoseSsh2) RunSsh2();
            if (options_->protocol == kSshChoseSsh1) RunSsh1();
        }
    } catch (const std::exception&) {
        // Allocation failures and the engine's own: the connection ends as below.
    }
    // Reached on every outcome, including a caught exception. CloseSocket does nothing when
    // Disconnect or Stop has already taken the socket.
    CloseSocket();
    FreeNetworkConnection(networkConnection_);
    // The last event of a connection. When Stop is already waiting, Notify holds it back and the
    // owner does not receive it.
    Notify(LINKEVT_STATE, LINKSTATE_CLOSED);
}

void IDvSshClient::RunSsh2() {
    ssh2Session_ = ssh2Factory_ ? ssh2Factory_(*this) : std::make_unique<IDvSsh2TerminalSession>();
    // Decides by the object's real class, not by whether a factory was used: a factory that
    // returns a terminal session also gets the data sink and counts as a terminal for Send and
    // SetWindowSize.
    auto* terminal = dynamic_cast<IDvSsh2TerminalSession*>(ssh2Session_.get());
    terminal_.store(terminal);
    session_.store(ssh2Session_.get());
    // Disconnect sets its flag before it looks for the session: either it saw this one and
    // closed it, or the flag is seen here.
    if (!ssh2Session_ || disconnecting_.load()) return;
    ssh2Session_->SetDataFolder(dataFolder_.Text());
    ssh2Session_->SetKeyFileOptions(options_);
    if (terminal) {
        if (options_->features & kSshFeatureAgent) terminal->EnableAgentForwarding();
        terminal->Run(socket_.load(), options_->ssh2Methods, options_, dataSink_, dataContext_);
        return;
    }
    RunSession(*ssh2Session_);
}

void IDvSshClient::RunSession(IDvSsh2Session& session) {
    session.Attach(socket_.load(), options_->ssh2Methods, options_);
    if (session.StartTransport()) session.RunLoop();
    // Done whether or not the transport started. The client still holds the socket in its own
    // field, and Run closes it after this returns.
    session.DetachSocket();
}

// The shared pointers are cleared before the objects they point to are freed, so a later call such
// as Send or IsOpen finds null and not a dead session.
void IDvSshClient::DestroySession() {
    session_.store(nullptr);
    terminal_.store(nullptr);
    ssh2Session_.reset();
    ssh1_.store(nullptr);
    ssh1Terminal_.store(nullptr);
    ssh1Session_.reset();
}

void IDvSshClient::RunSsh1() {
    // Unlike in RunSsh2, the class is not examined here: ssh1Terminal_ is set only for the session
    // made below, so a session from the factory always runs through RunSsh1Session and takes no
    // input from Send.
    if (ssh1Factory_) {
        ssh1Session_ = ssh1Factory_(*this);
    } else {
        auto terminal = std::make_unique<IDvSsh1TerminalSession>();
        // The address is taken before the move, which leaves the local pointer empty.
        ssh1Terminal_.store(terminal.get());
        ssh1Session_ = std::move(terminal);
    }
    ssh1_.store(ssh1Session_.get());
    if (!ssh1Session_ || disconnecting_.load()) return;
    ssh1Session_->SetDataFolder(dataFolder_.Text());
    if (options_->features & kSshFeatureAgent) ssh1Session_->EnableAgentForwarding();
    if (ssh1Terminal_.load()) {
        ssh1Session_->Run(socket_.load(), options_, dataSink_, dataContext_);
        return;
    }
    RunSsh1Session(*ssh1Session_);
}

void IDvSshClient::RunSsh1Session(IDvSsh1Session& session) {
    session.Run(socket_.load(), options_, nullptr, nullptr);
}

bool IDvSshClient::Connect() {
    if (options_->proxy) {
        bool connected = false;
        // False means only that the proxy is bypassed for this host, and the direct path below is
        // used. A failed proxy connection returns here and never falls back to a direct one.
        if (ConnectThroughProxy(&connected)) {
            Notify(LINKEVT_CONNECT, connected ? LINKCONNECT_CONNECTED : LINKCONNECT_FAILED);
            return connected;
        }
    }
    const char* host = options_->host.Text();
    ws::in_addr address{ws::inet_addr(host)};
    if (address.s_addr == ws::INADDR_NONE) {
        IDvNetworkConnection* network = networkConnection_.load();
        if (network && !IsLocalHost(host)) {
            Notify(LINKEVT_NETWORK_PATH, LINKPATH_CHECKING);
            // The lookup itself needs a network, so the path is brought up first. The result is
            // not tested here: the lookup below decides, and ConnectDirect may try the path again.
            network->Establish(host, kNetworkSchemeSsh);
        }
        Notify(LINKEVT_RESOLVE, LINKRESOLVE_RESOLVING);
        const ws::hostent* entry = ws::gethostbyname(host);
        // Only IPv4 is handled: sockaddr_in takes exactly the four bytes copied below, so an entry
        // of another length counts as not found.
        if (!entry || !entry->h_addr_list || !entry->h_addr_list[0] || entry->h_length != 4) {
            Notify(LINKEVT_RESOLVE, LINKRESOLVE_NOT_FOUND);
            return false;
        }
        std::memcpy(&address.s_addr, entry->h_addr_list[0], 4);
        Notify(LINKEVT_RESOLVE, LINKRESOLVE_FOUND);
    }
    if (address.s_addr == 0) {
        Notify(LINKEVT_RESOLVE, LINKRESOLVE_INVALID);
        return false;
    }
    SetAddress(ws::inet_ntoa(address), -1);
    Notify(LINKEVT_CONNECT, LINKCONNECT_TRYING);
    ws::sockaddr_in target{};
    target.sin_family = ws::AF_INET;
    target.sin_port = ws::htons(ws::u_short(options_->port));
    target.sin_addr = address;
    if (!ConnectDirect(target)) return false;
    // Zero selects blocking mode. ReadVersionLine depends on it, since it takes a recv that
    // returns no byte as the end of the connection.
    ws::u_long blocking = 0;
    ws::ioctlsocket(socket_.load(), ws::FIONBIO, &blocking);
    Notify(LINKEVT_CONNECT, LINKCONNECT_CONNECTED);
    return true;
}

bool IDvSshClient::ConnectThroughProxy(bool* connected) {
    *connected = false;
    try {
        const IDvProxySettings& proxy = *options_->proxy;
        const char* host = options_->host.Text();
        if (proxy.IsBypassed(host)) return false;
        // The name stands in as the address for now, because the host is passed to the proxy as
        // text and not looked up here. If the proxy reports an address, it replaces the name
        // below.
        SetAddress(host, options_->host.length);
        Notify(LINKEVT_CONNECT, LINKCONNECT_TRYING);
        const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
        // True with *connected still false: the proxy path was taken and failed. An exception
        // further down ends the same way.
        if (s == ws::INVALID_SOCKET || !TakeSocket(s)) return true;
        IDvNetworkConnection* network = networkConnection_.load();
        if (network && proxy.host && !IsLocalHost(proxy.host)) {
            Notify(LINKEVT_NETWORK_PATH, LINKPATH_CHECKING);
            // The path is opened to the proxy's host, the machine this socket actually connects
            // to, and not to the SSH host.
            network->Establish(proxy.host, kNetworkSchemeHttp);
        }
        IDvByteString banner;
        proxy.FormatBanner(banner);
        // The argument points into a local string, so the owner must use or copy the text before
        // its callback returns.
        Notify(LINKEVT_TEXT, intptr_t(banner.Text()));
        IDvByteString error;
        IDvByteString address;
        *connected = proxy.Connect(s, host, options_->port, &address, &error);
        if (address.length > 0) SetAddress(address.Text(), address.length);
        if (!*connected && error.length > 0) Notify(LINKEVT_TEXT, intptr_t(error.Text()));
    } catch (const std::exception&) {
    }
    return true;
}

bool IDvSshClient::ConnectDirect(const ws::sockaddr_in& address) {
    const auto* name = reinterpret_cast<const ws::sockaddr*>(&address);
    // The second round happens only when the first connect failed, the network record holds no
    // connection, the host is not local and Establish succeeded. Otherwise the first failure is
    // final.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
        if (s == ws::INVALID_SOCKET) break;
        // TakeSocket closes the first round's socket when it stores the new one. It fails only
        // after Disconnect, so no failure event is sent for an ending the user asked for.
        if (!TakeSocket(s)) return false;
        if (ws::connect(s, name, sizeof address) == 0) return true;
        // The data connection may be down: bring it up once and try again.
        IDvNetworkConnection* network = networkConnection_.load();
        if (attempt > 0 || !network || network->Connection() || IsLocalHost(options_->host.Text())) break;
        Notify(LINKEVT_NETWORK_PATH, LINKPATH_CHECKING);
        if (!network->Establish(options_->host.Text(), kNetworkSchemeSsh)) {
            Notify(LINKEVT_NETWORK_PATH, LINKPATH_NOT_AVAILABLE);
            return false;
        }
    }
    if (const char* reason = ConnectErrorText(ws::WSAGetLastError())) Notify(LINKEVT_TEXT, intptr_t(reason));
    Notify(LINKEVT_CONNECT, LINKCONNECT_FAILED);
    return false;
}

bool IDvSshClient::ReadVersionLine(IDvByteString& line) {
    char buffer[kMaxVersionLineBytes];
    int32_t n = 0;
    const ws::SOCKET s = socket_.load();
    while (n < kMaxVersionLineBytes) {
        char c;
        // Reads one byte at a time so that nothing after the LF is consumed; those bytes are the
        // first packets, which the session must find on the socket. Zero (closed) and an error
        // both end the attempt.
        if (ws::recv(s, &c, 1, 0) != 1) return false;
        if (c == '\n') {
            // Also guarantees that n - 1 below is a valid index. A line that passes has at least
            // seven bytes and so went through the "SSH-" test, which lets ExchangeVersions start
            // parsing at offset 4.
            if (n < kMinVersionLineBytes) return false;
            if (buffer[n - 1] == '\r') --n;
            line.Assign(buffer, n);
            return true;
        }
        buffer[n++] = c;
        // No other line may come before the identification line.
        if (n == 4 && std::memcmp(buffer, "SSH-", 4) != 0) return false;
    }
    // The buffer filled up without an LF. The longest line accepted is 255 bytes and its LF.
    return false;
}

bool IDvSshClient::ExchangeVersions() {
    IDvByteString& server = options_->serverVersion;
    server.Assign(nullptr, 0);
    IDvByteString line;
    if (!ReadVersionLine(line)) return false;
    const char* end = line.Text() + line.length;
    // The minor number starts at -1 so that a line ending right after the major number, such as
    // "SSH-2000", is refused below.
    int64_t major = 0, minor = -1;
    const char* p = ParseVersionNumber(line.Text() + 4, end, &major);
    if (!p) return false;
    // p + 1 steps over the one separator byte. For "SSH-1.99-x" the first call stops at the dot
    // with major 1, and this one reads 99 and stops at the dash.
    if (p < end && !ParseVersionNumber(p + 1, end, &minor)) return false;
    server.Assign(line.Text(), line.length);
    if (server.length == 0 || major <= 0 || minor < 0) return false;

    // By convention 1.99 marks a server that speaks both protocols. So 1.5 counts as protocol 1
    // alone, while 1.99 and 2.0 can both be used for protocol 2.
    const bool onlySsh1 = major == 1 && minor < 99;
    // A reference, so the choice replaces the preference in the options, where Run reads it.
    int32_t& protocol = options_->protocol;
    switch (protocol) {
        case kSshPreferSsh2Only:
            protocol = onlySsh1 ? kSshNoSsh2 : kSshChoseSsh2;
            break;
        case kSshPreferSsh2ThenSsh1:
            protocol = onlySsh1 ? kSshChoseSsh1 : kSshChoseSsh2;
            break;
        case kSshPreferSsh1Only:
            // A 1.99 server has major 1 and is accepted here; 2.0 is refused.
            protocol = major > 1 ? kSshNoSsh1 : kSshChoseSsh1;
            break;
        // A value that is not a preference stays as it is: a protocol already chosen is used
        // again, and anything else ends in the mismatch text below.
        default:
            break;
    }
    const ws::SOCKET s = socket_.load();
    if (protocol == kSshChoseSsh2 || protocol == kSshChoseSsh1) {
        const bool ssh2 = protocol == kSshChoseSsh2;
        // Kept without its line end, as the server's line is: the SSH2 exchange hash covers both
        // identification strings without CR and LF. The line end is added only to the copy that is
        // sent.
        options_->clientVersion.Assign(ssh2 ? kSsh2ClientVersion : kSsh1ClientVersion, -1);
        IDvByteString sent;
        sent.Assign(options_->clientVersion.Text(), options_->clientVersion.length);
        sent.Append(ssh2 ? "\r\n" : "\n", ssh2 ? 2 : 1);
        ws::send(s, sent.Text(), sent.length, 0);
        return true;
    }
    const char* name = protocol == kSshNoSsh1 ? "SSH1" : protocol == kSshNoSsh2 ? "SSH2" : "SSH";
    // Large enough for both insertions: the name has at most 4 characters and the server's line at
    // most 255, against 8 + 256 bytes beyond the format itself.
    char text[sizeof kVersionMismatchText + 8 + kMaxVersionLineBytes];
    std::snprintf(text, sizeof text, kVersionMismatchText, name, server.Text());
    Notify(LINKEVT_ERROR_TEXT, intptr_t(text));
    return false;
}

void IDvSshClient::Disconnect(int /*unused*/) {
    // The first call lets a running session close itself and leaves the socket to it. A repeated
    // call, or one made before a session exists, goes straight to closing the socket and
    // cancelling the network request. The flag is never cleared.
    if (!disconnecting_.exchange(true)) {
        if (IDvSsh1Session* ssh1 = ssh1_.load()) {
            ssh1->Close(nullptr, LINKEVT_TEXT);
            return;
        }
        if (IDvSsh2Session* session = session_.load()) {
            // LINKEVT_TEXT with no message reports nothing.
            session->Close(nullptr, LINKEVT_TEXT);
            return;
        }
    }
    CloseSocket();
    CancelNetworkConnection(networkConnection_);
}

void IDvSshClient::Stop() {
    // Also while the connect thread has no socket or no attached session yet: the flag stops
    // it before it makes one, where a test of the socket would let it connect unhindered.
    IDvSsh2Session* session = session_.load();
    IDvSsh1Session* ssh1 = ssh1_.load();
    // A session that has already ended needs no Disconnect. If the user disconnected earlier and
    // the session is still not closed, this is the repeated call, which closes the socket at once.
    if (ssh1 ? !ssh1->IsDead() : !session || !session->IsClosed()) Disconnect(0);
    HANDLE thread = connectThread_.exchange(nullptr);
    if (!thread) return;
    // From here on Notify answers for the owner, so the connect thread cannot be held up by a
    // question while this thread waits for it.
    stopping_.store(true);
    // The first wait gives the session time to close by itself. Only then is the socket closed
    // under it, which wakes a blocked call, and the same time is allowed again.
    if (!WaitHandlingMessages(thread, kStopWaitMilliseconds)) {
        CloseSocket();
        CancelNetworkConnection(networkConnection_);
        // The thread may sit in a name lookup that nothing interrupts: it is waited for to its
        // end, since it still uses the sessions and the options.
        if (!WaitHandlingMessages(thread, kStopWaitMilliseconds)) WaitHandlingMessages(thread, INFINITE);
    }
    CloseHandle(thread);
    stopping_.store(false);
}

void IDvSshClient::FormatSessionInfo(IDvByteString& out) const {
    out.Assign(nullptr, 0);
    bool x11 = false, agent = false;
    if (IDvSsh1Session* ssh1 = ssh1_.load()) {
        ssh1->FormatSessionInfo(out);
        x11 = ssh1->X11Granted();
        agent = ssh1->AgentForwarding();
    } else if (IDvSsh2Session* session = session_.load()) {
        session->FormatSessionInfo(out);
        if (IDvSsh2TerminalSession* terminal = terminal_.load()) {
            x11 = terminal->X11Granted();
            agent = terminal->AgentForwarding();
        }
    }
    // The forwardings the session runs, after a blank line.
    if (x11 || agent) out.Append("\n", 1);
    if (x11) {
        constexpr char kX11Line[] = "\n[*] X11 forwarding enabled.";
        out.Append(kX11Line, int32_t(sizeof kX11Line - 1));
    }
    if (agent) {
        constexpr char kAgentLine[] = "\n[*] Auth. agent forwarding enabled.";
        out.Append(kAgentLine, int32_t(sizeof kAgentLine - 1));
    }
}

int32_t IDvSshClient::Notify(int32_t code, intptr_t argument) {
    // Tested before options_ is used, so during Stop no event of any kind reaches the owner, not
    // just the questions.
    if (stopping_.load()) {
        AnswerAsCancelled(code, argument);
        return 0;
    }
    return options_ ? options_->Notify(code, argument) : 0;
}

void IDvSshClient::AnswerAsCancelled(int32_t code, intptr_t argument) {
    // The argument is a pointer to a prompt only for these two codes. For others it may be a plain
    // number or a text, so the code must be tested before the cast.
    if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = kButtonNo;
    if (code == LINKEVT_PROMPT) reinterpret_cast<IDvSshTextPrompt*>(argument)->cancelled = 1;
}

void IDvSshClient::SetAddress(const char* text, int32_t length) {
    // CopyAddress may run on another thread while the text is replaced. Code that reads
    // options_->address directly does not have this protection.
    std::lock_guard guard(addressLock_);
    options_->address.Assign(text, length);
}

void IDvSshClient::CopyAddress(IDvByteString& out) const {
    std::lock_guard guard(addressLock_);
    if (options_)
        out.Assign(options_->address.Text(), options_->address.length);
    else
        out.Assign(nullptr, 0);
}

uint16_t IDvSshClient::SessionFlags() const {
    // Protocol 1 is asked first here and in the other queries. A connection runs only one
    // protocol, so at most one of the two pointers is set for it.
    if (IDvSsh1Session* ssh1 = ssh1_.load()) return ssh1->Flags();
    IDvSsh2Session* session = session_.load();
    return session ? session->Flags() : 0;
}

bool IDvSshClient::IsOpen() const {
    if (IDvSsh1Session* ssh1 = ssh1_.load()) return ssh1->Socket() != ws::INVALID_SOCKET && !ssh1->IsDead();
    if (IDvSsh2Session* session = session_.load())
        return session->Socket() != ws::INVALID_SOCKET && !session->IsClosed();
    return socket_.load() != ws::INVALID_SOCKET;
}

bool IDvSshClient::TakeSocket(ws::SOCKET s) {
    CloseSocket();
    socket_.store(s);
    // Disconnect sets its flag before it takes the socket: either it has taken this one, or
    // the flag is seen here and the socket is taken back.
    if (!disconnecting_.load()) return true;
    CloseSocket();
    return false;
}

void IDvSshClient::CloseSocket() {
    const ws::SOCKET s = socket_.exchange(ws::INVALID_SOCKET);
    if (s == ws::INVALID_SOCKET) return;
    ws::shutdown(s, ws::SD_BOTH);
    ws::closesocket(s);
}

int32_t IDvSshClient::Send(const BYTE* data, int32_t length) {
    try {
        // Protocol 1 reports all or nothing, the full length or -1, whereas protocol 2 may return
        // a smaller count, and the caller must then offer the rest again.
        if (IDvSsh1TerminalSession* ssh1 = ssh1Terminal_.load())
            return ssh1->Send(data, length) ? length : -1;
        IDvSsh2TerminalSession* terminal = terminal_.load();
        if (!terminal) return -1;
        // The thread that started the client serves the user's messages and never waits; a
        // transfer's worker waits for the server's window.
        return terminal->Send(data, length, GetCurrentThreadId() != ownerThread_.load());
    } catch (const std::exception&) {
        return -1;
    }
}

bool IDvSshClient::SetWindowSize(int32_t columns, int32_t rows, int32_t pixelWidth, int32_t pixelHeight) {
    if (IDvSsh1Session* ssh1 = ssh1_.load()) {
        // Protocol 1 is tested for a running packet loop, not for a granted terminal, and true
        // means only that the request was handed over.
        if ((ssh1->Flags() & kSsh1LoopRunning) == 0) return false;
        ssh1->SendWindowSize(columns, rows, pixelWidth, pixelHeight);
        return true;
    }
    IDvSsh2TerminalSession* terminal = terminal_.load();
    // Before the terminal is granted the size goes with the pseudo-terminal request instead.
    if (!terminal || (terminal->Flags() & kSsh2TerminalGranted) == 0) return false;
    return terminal->ResizeTerminal(uint32_t(columns), uint32_t(rows), uint32_t(pixelWidth),
                                    uint32_t(pixelHeight));
}
