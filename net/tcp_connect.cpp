#include "net/tcp_connect.h"

#include <cstring>

bool ConnectTcp(ws::SOCKET s, const char* host, int32_t port) {
    if (!host || port < 0 || port > 65535) return false;
    ws::sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    address.sin_port = ws::htons(ws::u_short(port));
    address.sin_addr.s_addr = ws::inet_addr(host);
    if (address.sin_addr.s_addr == ws::INADDR_NONE) {
        const ws::hostent* entry = ws::gethostbyname(host);
        if (!entry || entry->h_length != 4 || !entry->h_addr_list || !entry->h_addr_list[0]) return false;
        std::memcpy(&address.sin_addr.s_addr, entry->h_addr_list[0], 4);
    }
    return ws::connect(s, reinterpret_cast<const ws::sockaddr*>(&address), int(sizeof address)) == 0;
}
