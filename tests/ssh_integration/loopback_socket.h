// Loopback sockets on ports the system chooses, for the integration tests and benchmarks.
#pragma once

#include <vector>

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

// A loopback listener whose accept queue is full: a further connect to it gets no answer.
class DroppingListener {
  public:
    DroppingListener() {
        // Its own use of the sockets, which outlives the session's.
        ws::WSADATA data;
        ws::WSAStartup(MAKEWORD(2, 0), &data);
        listener_ = BindLoopback(&port_);
        ws::listen(listener_, 0);
        ws::sockaddr_in address{};
        address.sin_family = ws::AF_INET;
        address.sin_port = ws::htons(ws::u_short(port_));
        address.sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
        for (int i = 0; i < 3; ++i) {
            queued_.push_back(ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP));
            ws::u_long nonBlocking = 1;
            ws::ioctlsocket(queued_.back(), ws::FIONBIO, &nonBlocking);
            ws::connect(queued_.back(), reinterpret_cast<const ws::sockaddr*>(&address), int(sizeof address));
        }
    }
    DroppingListener(const DroppingListener&) = delete;
    DroppingListener& operator=(const DroppingListener&) = delete;
    ~DroppingListener() {
        for (const ws::SOCKET s : queued_) ws::closesocket(s);
        ws::closesocket(listener_);
        ws::WSACleanup();
    }
    int Port() const { return port_; }

  private:
    ws::SOCKET listener_;
    int port_ = 0;
    std::vector<ws::SOCKET> queued_;
};
