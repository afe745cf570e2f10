#include "ssh/ssh_client.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/user.h"
#include "terminal/link_events.h"
#include "terminal/proxy_settings.h"

namespace {

constexpr WORD kWinsockVersion = 0x0002;  // 2.0
constexpr int32_t kMinVersionLineBytes = 7;
constexpr int kMaxVersionDigits = 16;
constexpr int32_t kButtonNo = 7;  // IDNO

// Waits for the thread while messages sent to this thread are handled; true when it ended.
bool WaitHandlingMessages(HANDLE thread, DWORD milliseconds) {
    return MsgWaitForMultipleObjects(1, &thread, FALSE, milliseconds, 0) == WAIT_OBJECT_0;
}

}  // namespace

const char* ParseVersionNumber(const char* text, const char* end, int64_t* value) {
    const char* p = text;
    int64_t number = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        if (p - text >= kMaxVersionDigits - 1) return nullptr;
        number = number * 10 + (*p - '0');
        ++p;
    }
    if (p == text) return nullptr;
    *value = number;
    return p;
}

IDvSshClient::IDvSshClient() {
    ws::WSADATA data;
    started_ = ws::WSAStartup(kWinsockVersion, &data) == 0;
}

IDvSshClient::~IDvSshClient() {
    Stop();
    session_.store(nullptr);
    ssh2Session_.reset();
    CloseSocket();
    FreeNetworkConnection(networkConnection_);
    if (started_) ws::WSACleanup();
}

bool IDvSshClient::StartThread() {
    if (connectThread_.load()) return false;
    HANDLE thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    connectThread_.store(thread);
    return thread != nullptr;
}

DWORD IDvSshClient::ThreadProc(LPVOID client) {
    static_cast<IDvSshClient*>(client)->Run();
    return 0;
}

void IDvSshClient::Run() {
    try {
        if (options_ && !disconnecting_.load() && Connect() && !disconnecting_.load() && ExchangeVersions() &&
            options_->protocol == kSshChoseSsh2 && ssh2Factory_) {
            ssh2Session_ = ssh2Factory_(*this);
            session_.store(ssh2Session_.get());
            if (ssh2Session_ && !disconnecting_.load()) {
                ssh2Session_->Attach(socket_.load(), options_->ssh2Methods, options_);
                ssh2Session_->SetDataFolder(dataFolder_.Text());
                if (ssh2Session_->StartTransport()) ssh2Session_->RunLoop();
                ssh2Session_->DetachSocket();
            }
        }
    } catch (const std::exception&) {
        // Allocation failures and the engine's own: the connection ends as below.
    }
    CloseSocket();
    FreeNetworkConnection(networkConnection_);
    Notify(LINKEVT_STATE, LINKSTATE_CLOSED);
}

bool IDvSshClient::Connect() {
    if (options_->proxy) {
        bool connected = false;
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
            network->Establish(host, kNetworkSchemeSsh);
        }
        Notify(LINKEVT_RESOLVE, LINKRESOLVE_RESOLVING);
        const ws::hostent* entry = ws::gethostbyname(host);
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
    options_->address.Assign(ws::inet_ntoa(address), -1);
    Notify(LINKEVT_CONNECT, LINKCONNECT_TRYING);
    ws::sockaddr_in target{};
    target.sin_family = ws::AF_INET;
    target.sin_port = ws::htons(ws::u_short(options_->port));
    target.sin_addr = address;
    if (!ConnectDirect(target)) return false;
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
        options_->address.Assign(host, options_->host.length);
        Notify(LINKEVT_CONNECT, LINKCONNECT_TRYING);
        const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
        if (s == ws::INVALID_SOCKET) return true;
        CloseSocket();
        socket_.store(s);
        IDvNetworkConnection* network = networkConnection_.load();
        if (network && proxy.host && !IsLocalHost(proxy.host)) {
            Notify(LINKEVT_NETWORK_PATH, LINKPATH_CHECKING);
            network->Establish(proxy.host, kNetworkSchemeHttp);
        }
        IDvByteString banner;
        proxy.FormatBanner(banner);
        Notify(LINKEVT_TEXT, intptr_t(banner.Text()));
        IDvByteString error;
        if (proxy.Connect(s, host, options_->port, &options_->address, &error))
            *connected = true;
        else if (error.length > 0)
            Notify(LINKEVT_TEXT, intptr_t(error.Text()));
    } catch (const std::exception&) {
    }
    return true;
}

bool IDvSshClient::ConnectDirect(const ws::sockaddr_in& address) {
    const auto* name = reinterpret_cast<const ws::sockaddr*>(&address);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
        if (s == ws::INVALID_SOCKET) break;
        CloseSocket();
        socket_.store(s);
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
    Notify(LINKEVT_CONNECT, LINKCONNECT_FAILED);
    return false;
}

bool IDvSshClient::ReadVersionLine(IDvByteString& line) {
    char buffer[kMaxVersionLineBytes];
    int32_t n = 0;
    const ws::SOCKET s = socket_.load();
    while (n < kMaxVersionLineBytes) {
        char c;
        if (ws::recv(s, &c, 1, 0) != 1) return false;
        if (c == '\n') {
            if (n < kMinVersionLineBytes) return false;
            if (buffer[n - 1] == '\r') --n;
            line.Assign(buffer, n);
            return true;
        }
        buffer[n++] = c;
        // No other line may come before the identification line.
        if (n == 4 && std::memcmp(buffer, "SSH-", 4) != 0) return false;
    }
    return false;
}

bool IDvSshClient::ExchangeVersions() {
    IDvByteString& server = options_->serverVersion;
    server.Assign(nullptr, 0);
    IDvByteString line;
    if (!ReadVersionLine(line)) return false;
    const char* end = line.Text() + line.length;
    int64_t major = 0, minor = -1;
    const char* p = ParseVersionNumber(line.Text() + 4, end, &major);
    if (!p) return false;
    if (p < end && !ParseVersionNumber(p + 1, end, &minor)) return false;
    server.Assign(line.Text(), line.length);
    if (server.length == 0 || major <= 0 || minor < 0) return false;

    const bool onlySsh1 = major == 1 && minor < 99;
    int32_t& protocol = options_->protocol;
    switch (protocol) {
        case kSshPreferSsh2Only:
            protocol = onlySsh1 ? kSshNoSsh2 : kSshChoseSsh2;
            break;
        case kSshPreferSsh2ThenSsh1:
            protocol = onlySsh1 ? kSshChoseSsh1 : kSshChoseSsh2;
            break;
        case kSshPreferSsh1Only:
            protocol = major > 1 ? kSshNoSsh1 : kSshChoseSsh1;
            break;
        default:
            break;
    }
    const ws::SOCKET s = socket_.load();
    if (protocol == kSshChoseSsh2 || protocol == kSshChoseSsh1) {
        const bool ssh2 = protocol == kSshChoseSsh2;
        options_->clientVersion.Assign(ssh2 ? kSsh2ClientVersion : kSsh1ClientVersion, -1);
        IDvByteString sent;
        sent.Assign(options_->clientVersion.Text(), options_->clientVersion.length);
        sent.Append(ssh2 ? "\r\n" : "\n", ssh2 ? 2 : 1);
        ws::send(s, sent.Text(), sent.length, 0);
        return true;
    }
    const char* name = protocol == kSshNoSsh1 ? "SSH1" : protocol == kSshNoSsh2 ? "SSH2" : "SSH";
    char text[sizeof kVersionMismatchText + 8 + kMaxVersionLineBytes];
    std::snprintf(text, sizeof text, kVersionMismatchText, name, server.Text());
    Notify(LINKEVT_ERROR_TEXT, intptr_t(text));
    return false;
}

void IDvSshClient::Disconnect(int /*unused*/) {
    if (!disconnecting_.exchange(true)) {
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
    IDvSsh2Session* session = session_.load();
    if ((session && session->Socket() != ws::INVALID_SOCKET && !session->IsClosed()) ||
        (!session && socket_.load() != ws::INVALID_SOCKET))
        Disconnect(0);
    HANDLE thread = connectThread_.exchange(nullptr);
    if (!thread) return;
    stopping_.store(true);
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
    if (IDvSsh2Session* session = session_.load()) session->FormatSessionInfo(out);
}

int32_t IDvSshClient::Notify(int32_t code, intptr_t argument) {
    if (stopping_.load()) {
        if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = kButtonNo;
        if (code == LINKEVT_PROMPT) reinterpret_cast<IDvSshTextPrompt*>(argument)->cancelled = 1;
        return 0;
    }
    return options_ ? options_->Notify(code, argument) : 0;
}

void IDvSshClient::CloseSocket() {
    const ws::SOCKET s = socket_.exchange(ws::INVALID_SOCKET);
    if (s == ws::INVALID_SOCKET) return;
    ws::shutdown(s, ws::SD_BOTH);
    ws::closesocket(s);
}
