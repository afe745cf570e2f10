// What the SSH2 fuzz targets share: a session that never authenticates, and a connected pair of
// loopback sockets (one listener for the whole run) whose server side feeds the fuzz bytes.
#pragma once

#include <cstdlib>

#include "platform/net.h"
#include "ssh/ssh2_session.h"

namespace fuzz_ssh2 {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

class FuzzSession final : public IDvSsh2Session {
  protected:
    bool RunUserAuth() override { return false; }
};

struct SocketPair {
    ws::SOCKET client = ws::INVALID_SOCKET;
    ws::SOCKET server = ws::INVALID_SOCKET;
    SocketPair() {
        static ws::SOCKET listener = [] {
            ws::WSADATA data;
            ws::WSAStartup(0x0002, &data);
            ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
            ws::sockaddr_in address{};
            address.sin_family = ws::AF_INET;
            address.sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
            ws::bind(s, reinterpret_cast<ws::sockaddr*>(&address), sizeof address);
            ws::listen(s, 4);
            return s;
        }();
        ws::sockaddr_in address{};
        int length = sizeof address;
        ws::getsockname(listener, reinterpret_cast<ws::sockaddr*>(&address), &length);
        client = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
        Check(ws::connect(client, reinterpret_cast<ws::sockaddr*>(&address), sizeof address) == 0);
        server = ws::accept(listener, nullptr, nullptr);
        Check(server != ws::INVALID_SOCKET);
    }
    ~SocketPair() {
        ws::closesocket(client);
        ws::closesocket(server);
    }
};

}  // namespace fuzz_ssh2
