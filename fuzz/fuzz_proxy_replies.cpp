// Answers the proxy client's requests with hostile replies over a loopback connection.
//
// Input: one byte choosing the protocol (HTTP CONNECT, SOCKS 4, SOCKS 4a, SOCKS 5 without and
// with a user name), then the proxy's whole answer, which is queued on the proxy's side before
// the client starts and followed by the end of the stream. The outcome must be the one the
// protocol's rules give for those bytes, and a connected channel must hand the destination
// every byte after the proxy's answer: the client may not read past it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/proxy_protocols.h"
#include "platform/net.h"

namespace {

// Far below the loopback socket buffer, so the whole answer is queued without a reader.
constexpr size_t kMaxReplyBytes = 4096;
constexpr char kDestinationName[] = "host.example";
constexpr char kDestinationAddress[] = "10.1.2.3";
constexpr int kDestinationPort = 22;

enum class Protocol { Http, Socks4, Socks4a, Socks5, Socks5User, Count };

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Expected {
    ProxyOutcome outcome;
    size_t consumed;  // the length of the proxy's answer, when connected
};

// RFC 9110 §9.3.6: the status line must be "HTTP/<version> <status>"; a 2xx status connects,
// after a head that ends at a line with no printable byte.
Expected ExpectHttp(std::string_view reply) {
    const size_t lineEnd = reply.find('\n');
    if (lineEnd == std::string_view::npos) return {ProxyOutcome::Unrecognizable, 0};
    std::string line;
    for (char c : reply.substr(0, lineEnd))
        if (static_cast<unsigned char>(c) >= 32) line += c;
    char statusClass = 0;
    if (line.starts_with("HTTP/")) {
        const size_t blank = line.find(' ', 5);
        const size_t status = blank == std::string::npos ? blank : line.find_first_not_of(' ', blank);
        if (status != std::string::npos) statusClass = line[status];
    }
    if (!statusClass) return {ProxyOutcome::Unrecognizable, 0};
    for (size_t pos = lineEnd + 1;;) {
        const size_t end = reply.find('\n', pos);
        if (end == std::string_view::npos) return {ProxyOutcome::Unrecognizable, 0};
        bool printable = false;
        for (char c : reply.substr(pos, end - pos)) printable |= static_cast<unsigned char>(c) >= 32;
        if (!printable)
            return {statusClass == '2' ? ProxyOutcome::Connected : ProxyOutcome::Rejected, end + 1};
        pos = end + 1;
    }
}

// SOCKS 4: an 8-byte reply of version 0, granted with code 0x5A.
Expected ExpectSocks4(std::string_view reply) {
    if (reply.size() < 8 || reply[0] != 0) return {ProxyOutcome::Unrecognizable, 0};
    return {reply[1] == 0x5A ? ProxyOutcome::Connected : ProxyOutcome::Rejected, 8};
}

// RFC 1928 §3 and §6, RFC 1929 §2.
Expected ExpectSocks5(std::string_view reply, bool haveUser) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(reply[i]); };
    if (reply.size() < 2 || byte(0) != 5) return {ProxyOutcome::Unrecognizable, 0};
    size_t at = 2;
    if (byte(1) == 2) {
        if (!haveUser) return {ProxyOutcome::Unrecognizable, 0};
        if (reply.size() < 4 || byte(2) != 1) return {ProxyOutcome::Rejected, 0};
        if (byte(3) != 0) return {ProxyOutcome::AuthenticationFailed, 0};
        at = 4;
    } else if (byte(1) != 0) {
        return {ProxyOutcome::Rejected, 0};
    }
    if (reply.size() - at < 5) return {ProxyOutcome::Unrecognizable, 0};
    size_t address = 0;  // the bound address's bytes after the head's fifth byte
    switch (byte(at + 3)) {
        case 1:
            address = 3;
            break;
        case 3:
            if (byte(at + 4) == 0) return {ProxyOutcome::Unrecognizable, 0};
            address = byte(at + 4);
            break;
        case 4:
            address = 15;
            break;
        default:
            return {ProxyOutcome::Unrecognizable, 0};
    }
    const size_t whole = at + 5 + address + 2;
    if (reply.size() < whole) return {ProxyOutcome::Unrecognizable, 0};
    const bool granted = byte(at) == 5 && byte(at + 1) == 0;
    return {granted ? ProxyOutcome::Connected : ProxyOutcome::Rejected, whole};
}

// One listening socket for every input; each input gets a fresh connection from it.
ws::SOCKET Listener(ws::sockaddr_in* address) {
    ws::WSADATA wsa;
    Check(ws::WSAStartup(0x0202, &wsa) == 0);
    ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    *address = {};
    address->sin_family = ws::AF_INET;
    address->sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
    int length = sizeof *address;
    auto* name = reinterpret_cast<ws::sockaddr*>(address);
    Check(s != ws::INVALID_SOCKET && ws::bind(s, name, length) == 0 && ws::listen(s, 4) == 0 &&
          ws::getsockname(s, name, &length) == 0);
    return s;
}

std::string ReadToEnd(ws::SOCKET s) {
    std::string all;
    char buffer[512];
    int n;
    while ((n = ws::recv(s, buffer, sizeof buffer, 0)) > 0) all.append(buffer, size_t(n));
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size - 1 > kMaxReplyBytes) return 0;
    static ws::sockaddr_in address;
    static const ws::SOCKET listener = Listener(&address);
    const auto protocol = Protocol(data[0] % int(Protocol::Count));
    const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);

    ws::SOCKET client = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    Check(client != ws::INVALID_SOCKET &&
          ws::connect(client, reinterpret_cast<const ws::sockaddr*>(&address), sizeof address) == 0);
    ws::SOCKET proxy = ws::accept(listener, nullptr, nullptr);
    Check(proxy != ws::INVALID_SOCKET);
    Check(reply.empty() || ws::send(proxy, reply.data(), int(reply.size()), 0) == int(reply.size()));
    Check(ws::shutdown(proxy, ws::SD_SEND) == 0);

    IDvByteString addressText;
    ProxyOutcome outcome = ProxyOutcome::CannotConnect;
    Expected expected{};
    switch (protocol) {
        case Protocol::Http:
            outcome = ConnectThroughHttp(client, kDestinationName, kDestinationPort);
            expected = ExpectHttp(reply);
            break;
        case Protocol::Socks4:
            outcome =
                ConnectThroughSocks4(client, kDestinationAddress, kDestinationPort, false, &addressText);
            Check(std::string_view(addressText.Text()) == kDestinationAddress);
            expected = ExpectSocks4(reply);
            break;
        case Protocol::Socks4a:
            outcome = ConnectThroughSocks4(client, kDestinationName, kDestinationPort, true, &addressText);
            expected = ExpectSocks4(reply);
            break;
        case Protocol::Socks5:
            outcome = ConnectThroughSocks5(client, kDestinationName, kDestinationPort, nullptr, nullptr);
            expected = ExpectSocks5(reply, false);
            break;
        case Protocol::Socks5User:
            outcome = ConnectThroughSocks5(client, kDestinationName, kDestinationPort, "ann", "secret");
            expected = ExpectSocks5(reply, true);
            break;
        case Protocol::Count:
            break;
    }
    Check(outcome == expected.outcome);
    if (outcome == ProxyOutcome::Connected) Check(ReadToEnd(client) == reply.substr(expected.consumed));
    ws::closesocket(client);
    ws::closesocket(proxy);
    return 0;
}
