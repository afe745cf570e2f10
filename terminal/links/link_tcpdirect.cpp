/*
 * Carries bytes between session and socket unchanged: Open starts the receive thread, Run feeds
 * what arrives to sink, and Send writes directly to the socket.
 */
#include "terminal/links/link_tcpdirect.h"

#include "net/link_events.h"
#include "terminal/links/link_options_tcp.h"

IDvLink_TCPDIRECT::~IDvLink_TCPDIRECT() {
    StopThread();
}

bool IDvLink_TCPDIRECT::Open(IDvLinkOptions* options) {
    auto* direct = dynamic_cast<IDvLinkOptions_TCPDIRECT*>(options);
    // Options of another class give a null block; Start still takes ownership of them and returns
    // false.
    return Start(options, direct, direct == nullptr ? 0 : direct->port);
}

int IDvLink_TCPDIRECT::Send(const BYTE* data, int length) {
    if (length < 0 || (length > 0 && data == nullptr)) return -1;
    return SendAll(data, length) ? length : -1;
}

void IDvLink_TCPDIRECT::Run() {
    if (Connect()) {
        Report(LINKEVT_STATE, LINKSTATE_CONNECTED);
        char buffer[kTcpLinkReadSize];
        for (;;) {
            const ws::SOCKET s = Socket();
            if (s == ws::INVALID_SOCKET) break;
            ws::fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            // Without a timeout this blocks until data arrives, the peer closes or Close takes the
            // socket away.
            if (ws::select(0, &readable, nullptr, nullptr, nullptr) <= 0) break;
            const int n = ws::recv(s, buffer, int(sizeof buffer), 0);
            if (n <= 0) break;
            if (sink != nullptr) sink->OnReceive(buffer, n);
        }
    }
    EndSession();
}
