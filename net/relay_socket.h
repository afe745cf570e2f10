// A relayed local socket that the session's reading thread writes without waiting: it is
// non-blocking, and the thread that reads it waits for data itself.
#pragma once

#include <cstdint>

#include "common/byte_queue.h"
#include "platform/net.h"

inline void MakeNonBlocking(ws::SOCKET s) {
    ws::u_long nonBlocking = 1;
    ws::ioctlsocket(s, ws::FIONBIO, &nonBlocking);
}

// A receive on a non-blocking socket that waits until it is readable: as recv (bytes, 0 at
// the end of data, SOCKET_ERROR).
inline int ReceiveWhenReadable(ws::SOCKET s, uint8_t* buffer, int32_t size) {
    for (;;) {
        ws::fd_set readable;
        ws::FD_ZERO(&readable);
        ws::FD_SET(s, &readable);
        if (ws::select(0, &readable, nullptr, nullptr, nullptr) == ws::SOCKET_ERROR) return ws::SOCKET_ERROR;
        const int n = ws::recv(s, reinterpret_cast<char*>(buffer), size, 0);
        if (n != ws::SOCKET_ERROR || ws::WSAGetLastError() != ws::WSAEWOULDBLOCK) return n;
    }
}

// Moves what the queue holds into the socket as far as it takes it at once. False when it
// would take no more for now (the rest stays queued); true once the queue is empty, which it
// is also made when the socket is gone (what it did not take is dropped).
inline bool SendQueued(ws::SOCKET s, IDvByteQueue& queue) {
    while (!queue.Empty()) {
        const std::span<const uint8_t> held = queue.Front();
        const int n = s == ws::INVALID_SOCKET
                          ? ws::SOCKET_ERROR
                          : ws::send(s, reinterpret_cast<const char*>(held.data()), int(held.size()), 0);
        if (n == ws::SOCKET_ERROR && s != ws::INVALID_SOCKET && ws::WSAGetLastError() == ws::WSAEWOULDBLOCK)
            return false;
        if (n <= 0) {
            queue.Clear();
            break;
        }
        queue.Consume(size_t(n));
    }
    return true;
}
