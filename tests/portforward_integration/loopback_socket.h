// Loopback sockets on ports the system chooses, for the forwarding tests and benchmark.
#pragma once

#include "platform/net.h"

// A socket bound to a port of 127.0.0.1 the system chose, with that port in *port.
inline ws::SOCKET BindLoopback(int* port) {
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    ws::sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    address.sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
    int length = int(sizeof address);
    ws::bind(s, reinterpret_cast<ws::sockaddr*>(&address), length);
    ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&address), &length);
    *port = ws::ntohs(address.sin_port);
    return s;
}
