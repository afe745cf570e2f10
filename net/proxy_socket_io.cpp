#include "net/proxy_socket_io.h"

#include "net/proxy_messages.h"

bool ProxySend(ws::SOCKET s, const void* data, int32_t n) {
    // A blocking send of the layer sends everything or fails.
    return ws::send(s, static_cast<const char*>(data), n, 0) == n;
}

bool ProxyWaitForAnswer(ws::SOCKET s) {
    ws::fd_set readable;
    ws::FD_ZERO(&readable);
    ws::FD_SET(s, &readable);
    const ws::timeval limit{kProxyAnswerWaitSeconds, 0};
    return ws::select(0, &readable, nullptr, nullptr, &limit) > 0 && ws::FD_ISSET(s, &readable);
}

int32_t ProxyReceiveExactly(ws::SOCKET s, BYTE* buffer, int32_t n) {
    int32_t received = 0;
    while (received < n) {
        if (!ProxyWaitForAnswer(s)) break;
        const int got = ws::recv(s, reinterpret_cast<char*>(buffer) + received, n - received, 0);
        if (got <= 0) break;
        received += got;
    }
    return received;
}

bool ProxyReceiveByte(ws::SOCKET s, char* c) {
    return ProxyWaitForAnswer(s) && ws::recv(s, c, 1, 0) == 1;
}
