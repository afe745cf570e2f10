/*
 * Resolves a host name, connects a socket to it and runs the session on a receive thread of its
 * own. Start takes ownership of the options and launches the thread, which enters the derived
 * class's Run; that calls Connect, loops on the socket and finishes with EndSession. Connect
 * chooses between the proxy and the direct route and reports each step through Report. Close works
 * from the other side: it takes the socket away, so that blocking calls fail and the loop runs
 * out. The options must outlive the thread, because tcpip_ points inside them.
 */
#include "terminal/links/link_tcp.h"

#include <cstring>

#include "net/connect_error.h"
#include "net/link_events.h"
#include "net/proxy_settings.h"
#include "platform/kernel.h"
#include "terminal/links/link_status.h"

IDvLink_TCP::IDvLink_TCP(LinkType kind, unsigned defaultPort) : kind_(kind), defaultPort_(defaultPort) {
    ws::WSADATA data;
    ws::WSAStartup(0x0002, &data);
}

// The thread must have ended before options_ is deleted, since Run and Report read the host and
// address through tcpip_. A derived destructor has already called StopThread; this second call
// finds no socket and an ended thread.
IDvLink_TCP::~IDvLink_TCP() {
    StopThread();
    if (thread_ != nullptr) CloseHandle(thread_);
    FreeNetworkConnection(networkConnection);
    delete options_;
    ws::WSACleanup();
}

void IDvLink_TCP::StopThread() {
    // Never free the link under its thread: after the bounded wait, wait on (still serving sent
    // messages); the thread has nothing left to block on once its socket is closed.
    if (!Stop(kTcpLinkStopWaitMs)) WaitForLinkThread(thread_, INFINITE);
}

bool IDvLink_TCP::Stop(DWORD milliseconds) {
    Close(1);
    return WaitForLinkThread(thread_, milliseconds);
}

// Only signals the end and does not wait; Stop adds the wait. A repeated call finds INVALID_SOCKET
// in socket_ and closes nothing twice.
void IDvLink_TCP::Close(int reason) {
    stopFlag = reason;
    closing_ = true;
    CloseSocket();
    CancelNetworkConnection(networkConnection);
}

void IDvLink_TCP::CloseSocket() {
    ws::SOCKET s = socket_.exchange(ws::INVALID_SOCKET);
    if (s == ws::INVALID_SOCKET) return;
    ws::shutdown(s, ws::SD_BOTH);
    ws::closesocket(s);
}

bool IDvLink_TCP::IsConnected() {
    return Socket() != ws::INVALID_SOCKET && thread_ != nullptr;
}

bool IDvLink_TCP::IsOpen() {
    return Socket() != ws::INVALID_SOCKET;
}

IDvLinkOptions* IDvLink_TCP::GetOptions() {
    return options_;
}

void IDvLink_TCP::GetDescription(IDvWideString* text) {
    if (text == nullptr) return;
    if (tcpip_ == nullptr) {
        text->Assign(nullptr, 0);
        return;
    }
    std::lock_guard guard(addressLock_);
    FormatHostPort(text, tcpip_->hostName.Text(), tcpip_->addressText.Text(), port_, defaultPort_);
}

bool IDvLink_TCP::Start(IDvLinkOptions* options, IDvLinkOptions::OPT_BASE::TCPIP* tcpip, int port) {
    // The options belong to the link from here on whatever the result, so the caller must not
    // delete them after a false return.
    if (started_) {
        delete options;  // a second Open: the link keeps its first options and session
        return false;
    }
    // Set before the checks, so a first Open that fails also uses up the link, and a later one is
    // refused.
    started_ = true;
    options_ = options;
    if (tcpip == nullptr) return false;
    // With only an address given, it becomes the host to connect to, and the address text is
    // emptied until Connect fills it with the address in use.
    if (tcpip->hostName.length == 0) {
        tcpip->hostName.Assign(tcpip->addressText.Text(), tcpip->addressText.length);
        tcpip->addressText.Assign(nullptr, 0);
    }
    if (tcpip->hostName.length == 0) return false;
    tcpip_ = tcpip;
    port_ = unsigned(port);
    // Created suspended so that thread_ holds the handle before Run executes its first statement.
    thread_ = CreateThread(nullptr, 0, ThreadMain, this, CREATE_SUSPENDED, nullptr);
    if (thread_ == nullptr) return false;
    ResumeThread(thread_);
    return true;
}

DWORD IDvLink_TCP::ThreadMain(LPVOID link) {
    static_cast<IDvLink_TCP*>(link)->Run();
    return 0;
}

int IDvLink_TCP::Report(int code, LPARAM detail) {
    // The receive thread is the only writer of the address text, so it reads it unlocked.
    return ReportEvent(kind_, code, detail, tcpip_->hostName.Text(), tcpip_->addressText.Text(), port_);
}

void IDvLink_TCP::SetAddressText(const char* text) {
    std::lock_guard guard(addressLock_);
    tcpip_->addressText.Assign(text, -1);
}

bool IDvLink_TCP::NewSocket() {
    ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    if (s == ws::INVALID_SOCKET) return false;
    // A second attempt needs a fresh socket after a failed connect; the old one is closed here
    // unless Close has taken it already.
    ws::SOCKET old = socket_.exchange(s);
    if (old != ws::INVALID_SOCKET) ws::closesocket(old);
    // Close sets closing_ before it takes the socket: either it has taken this one, or this
    // thread sees closing_ and takes it back.
    if (closing_) {
        CloseSocket();
        return false;
    }
    return true;
}

// The address is already in network byte order; only the port is swapped, so 23 (0x0017) goes out
// as the bytes 00 17. If Close takes the socket just before connect, the call gets INVALID_SOCKET
// and fails.
bool IDvLink_TCP::ConnectTo(ws::u_long address) {
    if (!NewSocket()) return false;
    ws::sockaddr_in to{};
    to.sin_family = ws::AF_INET;
    to.sin_port = ws::htons(ws::u_short(port_));
    to.sin_addr.s_addr = address;
    return ws::connect(Socket(), reinterpret_cast<const ws::sockaddr*>(&to), int(sizeof to)) == 0;
}

// The host name goes to the proxy unresolved. The address text shows that name until the proxy
// connect supplies an address.
bool IDvLink_TCP::ConnectThroughProxy(const IDvProxySettings& proxy) {
    const char* host = tcpip_->hostName.Text();
    SetAddressText(host);
    Report(LINKEVT_CONNECT, LINKCONNECT_TRYING);
    if (!NewSocket()) {
        Report(LINKEVT_CONNECT, LINKCONNECT_FAILED);
        return false;
    }
    IDvNetworkConnection* network = networkConnection.load();
    if (network != nullptr && !IsLocalHost(proxy.host)) {
        Report(LINKEVT_NETWORK_PATH, LINKPATH_CHECKING);
        network->Establish(proxy.host, kNetworkSchemeHttp);
    }
    IDvByteString banner;
    proxy.FormatBanner(banner);
    // The event carries a pointer into a local string, so a receiver must not keep it after this
    // function returns.
    Report(LINKEVT_TEXT, reinterpret_cast<LPARAM>(banner.Text()));
    IDvByteString address;
    IDvByteString error;
    const bool connected = proxy.Connect(Socket(), host, int(port_), &address, &error);
    if (address.length > 0) SetAddressText(address.Text());
    if (connected) {
        Report(LINKEVT_CONNECT, LINKCONNECT_CONNECTED);
        return true;
    }
    if (error.length > 0) Report(LINKEVT_TEXT, reinterpret_cast<LPARAM>(error.Text()));
    Report(LINKEVT_CONNECT, LINKCONNECT_FAILED);
    return false;
}

bool IDvLink_TCP::Connect() {
    const char* host = tcpip_->hostName.Text();
    const IDvProxySettings* proxy = tcpip_->proxySettings;
    if (proxy != nullptr && !proxy->IsBypassed(host)) return ConnectThroughProxy(*proxy);

    // A numeric host skips the resolver. INADDR_NONE is the error value but also the all-ones
    // address, so that one goes through the name lookup too.
    ws::u_long address = ws::inet_addr(host);
    if (address == ws::INADDR_NONE) {
        IDvNetworkConnection* network = networkConnection.load();
        if (network != nullptr && !IsLocalHost(host)) {
            Report(LINKEVT_NETWORK_PATH, LINKPATH_CHECKING);
            network->Establish(host, kNetworkSchemeTelnet);
        }
        Report(LINKEVT_RESOLVE, LINKRESOLVE_RESOLVING);
        const ws::hostent* found = ws::gethostbyname(host);
        // The copy below writes exactly the four bytes of an IPv4 address, so any other length or
        // an empty list counts as not found. Only the first address is tried.
        if (found == nullptr || found->h_length != int(sizeof address) || found->h_addr_list == nullptr ||
            found->h_addr_list[0] == nullptr) {
            Report(LINKEVT_RESOLVE, LINKRESOLVE_NOT_FOUND);
            return false;
        }
        std::memcpy(&address, found->h_addr_list[0], sizeof address);
        Report(LINKEVT_RESOLVE, LINKRESOLVE_FOUND);
    }
    // Zero is the wildcard address and names no host.
    if (address == 0) {
        Report(LINKEVT_RESOLVE, LINKRESOLVE_INVALID);
        return false;
    }
    SetAddressText(ws::inet_ntoa(ws::in_addr{address}));
    Report(LINKEVT_CONNECT, LINKCONNECT_TRYING);
    if (ConnectTo(address)) {
        Report(LINKEVT_CONNECT, LINKCONNECT_CONNECTED);
        return true;
    }
    // The data connection is brought up only once a direct attempt has failed.
    IDvNetworkConnection* network = networkConnection.load();
    // A numeric host arrives here without Establish having been called. closing_ is tested first
    // so that a link being closed does not start a new connection.
    if (!closing_ && network != nullptr && network->Connection() == nullptr && !IsLocalHost(host)) {
        Report(LINKEVT_NETWORK_PATH, LINKPATH_CHECKING);
        if (!network->Establish(host, kNetworkSchemeTelnet)) {
            Report(LINKEVT_NETWORK_PATH, LINKPATH_NOT_AVAILABLE);
            return false;
        }
        if (ConnectTo(address)) {
            Report(LINKEVT_CONNECT, LINKCONNECT_CONNECTED);
            return true;
        }
    }
    if (const char* reason = ConnectErrorText(ws::WSAGetLastError()))
        Report(LINKEVT_TEXT, reinterpret_cast<LPARAM>(reason));
    Report(LINKEVT_CONNECT, LINKCONNECT_FAILED);
    return false;
}

void IDvLink_TCP::EndSession() {
    // The closed event goes last because its receiver may delete the link; by then the socket and
    // the data connection have been given up.
    CloseSocket();
    FreeNetworkConnection(networkConnection);
    Report(LINKEVT_STATE, LINKSTATE_CLOSED);
}

bool IDvLink_TCP::SendAll(const BYTE* data, int length) {
    const char* p = reinterpret_cast<const char*>(data);
    while (length > 0) {
        // Read again on each round, so a Close between two partial sends ends the loop. If send
        // takes 2048 of 3000 bytes, p moves on by 2048 and 952 remain. A length of 0 returns true
        // without looking at the socket.
        const ws::SOCKET s = Socket();
        if (s == ws::INVALID_SOCKET) return false;
        const int sent = ws::send(s, p, length, 0);
        if (sent <= 0) return false;
        p += sent;
        length -= sent;
    }
    return true;
}
