// What the SSH2 fuzz targets share: a session that never authenticates, and a connected pair of
// loopback sockets (one listener for the whole run) whose server side feeds the fuzz bytes, either
// raw or as whole messages framed into packets (MessagePeer).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/net.h"
#include "ssh/ssh2/ssh2_session.h"

namespace fuzz_ssh2 {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

class FuzzSession final : public IDvSsh2Session {
  protected:
    bool RunUserAuth() override { return false; }
};

// One loopback listener for the whole run.
inline ws::SOCKET LoopbackListener() {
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
    return listener;
}

inline ws::sockaddr_in LoopbackListenerAddress() {
    ws::sockaddr_in address{};
    int length = sizeof address;
    ws::getsockname(LoopbackListener(), reinterpret_cast<ws::sockaddr*>(&address), &length);
    return address;
}

// A loopback listener (one for the whole run) that takes and drops every connection: the local
// target of the forwarders' remote forwards. Returns its port.
inline int DroppingListenerPort() {
    static const int port = [] {
        LoopbackListener();  // starts the sockets layer
        const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
        ws::sockaddr_in address{};
        address.sin_family = ws::AF_INET;
        address.sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
        ws::bind(s, reinterpret_cast<ws::sockaddr*>(&address), sizeof address);
        ws::listen(s, 16);
        int length = sizeof address;
        ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&address), &length);
        std::thread([s] {
            for (;;) {
                const ws::SOCKET client = ws::accept(s, nullptr, nullptr);
                if (client != ws::INVALID_SOCKET) ws::closesocket(client);
            }
        }).detach();
        return int(ws::ntohs(address.sin_port));
    }();
    return port;
}

struct SocketPair {
    ws::SOCKET client = ws::INVALID_SOCKET;
    ws::SOCKET server = ws::INVALID_SOCKET;
    SocketPair() {
        const ws::sockaddr_in address = LoopbackListenerAddress();
        client = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
        Check(ws::connect(client, reinterpret_cast<const ws::sockaddr*>(&address), sizeof address) == 0);
        server = ws::accept(LoopbackListener(), nullptr, nullptr);
        Check(server != ws::INVALID_SOCKET);
    }
    ~SocketPair() {
        ws::closesocket(client);
        ws::closesocket(server);
    }
};

inline void PutUint32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

inline void PutString(std::vector<uint8_t>& out, const char* text) {
    PutUint32(out, uint32_t(std::strlen(text)));
    out.insert(out.end(), text, text + std::strlen(text));
}

// The server's KEXINIT naming one key exchange and the first methods of the client's tables.
inline std::vector<uint8_t> ServerKexInit(const char* kex) {
    std::vector<uint8_t> payload{SSH_MSG_KEXINIT};
    payload.insert(payload.end(), 16, 0x33);
    PutString(payload, kex);
    PutString(payload, "ssh-rsa,ssh-dss");
    for (const char* list : {"aes128-cbc", "aes128-cbc", "hmac-sha1", "hmac-sha1", "none", "none", "", ""})
        PutString(payload, list);
    payload.push_back(0);
    PutUint32(payload, 0);
    return payload;
}

// Calls take(payload, length, last) for each record of the input: a big-endian 16-bit payload
// length and that many payload bytes; a short last record takes what is left, empty ones are
// skipped.
template <typename Take>
void ForEachRecord(const uint8_t* data, size_t size, Take take) {
    size_t pos = 0;
    while (size - pos >= 2) {
        const size_t declared = size_t(data[pos]) << 8 | data[pos + 1];
        pos += 2;
        const size_t n = declared <= size - pos ? declared : size - pos;
        if (n > 0) take(data + pos, n, pos + n >= size);
        pos += n;
    }
}

// A cleartext packet (block 8, padding 4 to 11) around the payload, appended to out.
inline void AppendPacket(std::vector<uint8_t>& out, const uint8_t* payload, size_t length) {
    size_t padding = 8 - (length + 5) % 8;
    if (padding < 4) padding += 8;
    PutUint32(out, uint32_t(1 + length + padding));
    out.push_back(uint8_t(padding));
    out.insert(out.end(), payload, payload + length);
    out.insert(out.end(), padding, 0);
}

// A server for the layers above the packet layer: its side of a socket pair writes the
// messages from a thread of its own and reads and drops whatever the client sends, so neither
// side blocks on a full socket buffer whatever the sizes. Tear-down closes the client side
// first, which ends both threads.
class MessagePeer {
  public:
    MessagePeer() {
        drain_ = std::thread([s = pair_.server] {
            char buffer[4096];
            while (ws::recv(s, buffer, int(sizeof buffer), 0) > 0) {
            }
        });
    }
    MessagePeer(const MessagePeer&) = delete;
    MessagePeer& operator=(const MessagePeer&) = delete;
    ~MessagePeer() {
        ws::closesocket(pair_.client);
        pair_.client = ws::INVALID_SOCKET;
        if (feed_.joinable()) feed_.join();
        drain_.join();
    }

    ws::SOCKET Client() const { return pair_.client; }

    // The input is a run of records, each a big-endian 16-bit payload length and that many
    // payload bytes (a short last record takes what is left; empty ones are skipped). Each
    // payload goes out in a cleartext packet, then the server's side of the stream ends. Once
    // only. Returns the message types, in order.
    std::vector<uint8_t> SendMessages(const uint8_t* data, size_t size) {
        std::vector<uint8_t> wire;
        std::vector<uint8_t> types;
        ForEachRecord(data, size, [&](const uint8_t* payload, size_t n, bool) {
            AppendPacket(wire, payload, n);
            types.push_back(payload[0]);
        });
        feed_ = std::thread([s = pair_.server, wire = std::move(wire)] {
            // Fails only once the client has gone.
            ws::send(s, reinterpret_cast<const char*>(wire.data()), int(wire.size()), 0);
            ws::shutdown(s, ws::SD_SEND);
        });
        return types;
    }

  private:
    SocketPair pair_;
    std::thread drain_;
    std::thread feed_;
};

}  // namespace fuzz_ssh2
