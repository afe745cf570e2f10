/*
 * Runs a Telnet session over the base class's socket. Received bytes go from Run into protocol_,
 * which strips the commands and hands the plain data back through DeliverData. Outgoing data
 * passes through protocol_ first and returns through SendToHost to the socket.
 */
#include "terminal/links/link_telnet.h"

#include "net/link_events.h"
#include "terminal/links/link_options_tcp.h"

IDvLink_TELNET::~IDvLink_TELNET() {
    StopThread();
}

bool IDvLink_TELNET::Open(IDvLinkOptions* options) {
    auto* telnet = dynamic_cast<IDvLinkOptions_TELNET*>(options);
    // Reset must precede Start, because the receive thread may use the protocol as soon as it
    // runs.
    if (telnet != nullptr) protocol_.Reset(telnet->terminalType.Text(), telnet->terminalType.length);
    return Start(options, telnet, telnet == nullptr ? 0 : telnet->port);
}

int IDvLink_TELNET::Send(const BYTE* data, int length) {
    if (length < 0 || (length > 0 && data == nullptr)) return -1;
    return protocol_.SendData(data, length);
}

void IDvLink_TELNET::SetWindowSize(int columns, int rows, int, int) {
    protocol_.SetWindowSize(columns, rows);
}

bool IDvLink_TELNET::IsConnected() {
    // The socket exists while connect is still in progress, so the running flag is what marks an
    // established session.
    return IDvLink_TCP::IsConnected() && protocol_.IsRunning();
}

bool IDvLink_TELNET::SendToHost(const BYTE* data, int length) {
    return SendAll(data, length);
}

void IDvLink_TELNET::DeliverData(const char* data, int length) {
    if (sink != nullptr) sink->OnReceive(data, length);
}

void IDvLink_TELNET::SetLocalEcho(bool on) {
    if (sink != nullptr) sink->SetModeBits(kTelnetLocalEchoMode, on);
}

void IDvLink_TELNET::Run() {
    if (Connect()) {
        // Set before the event, so that a handler asking IsConnected already gets true.
        protocol_.SetRunning(true);
        Report(LINKEVT_STATE, LINKSTATE_CONNECTED);
        char buffer[kTcpLinkReadSize];
        for (;;) {
            const ws::SOCKET s = Socket();
            if (s == ws::INVALID_SOCKET) break;
            ws::fd_set readable;
            ws::fd_set urgent;
            FD_ZERO(&readable);
            FD_ZERO(&urgent);
            FD_SET(s, &readable);
            FD_SET(s, &urgent);
            if (ws::select(0, &readable, nullptr, &urgent, nullptr) <= 0) break;
            if (FD_ISSET(s, &urgent)) {
                // The platform's SIOCATMARK answers FALSE while an urgent byte waits (RFC 854
                // "Synch": IAC DM sent as urgent data).
                ws::u_long noUrgentData = 1;
                if (ws::ioctlsocket(s, ws::SIOCATMARK, &noUrgentData) == 0 && noUrgentData == 0) {
                    // MSG_OOB takes the urgent byte out of the normal stream, so the protocol must
                    // be told what was read to know where discarding ends.
                    const int n = ws::recv(s, buffer, int(sizeof buffer), ws::MSG_OOB);
                    if (n <= 0) break;
                    protocol_.UrgentDataRead(reinterpret_cast<const BYTE*>(buffer), n);
                }
            }
            // select may have returned for urgent data alone; a plain recv would then block.
            if (!FD_ISSET(s, &readable)) continue;
            const int n = ws::recv(s, buffer, int(sizeof buffer), 0);
            if (n <= 0) break;
            protocol_.Receive(reinterpret_cast<const BYTE*>(buffer), n);
        }
        protocol_.SetRunning(false);
    }
    EndSession();
}
