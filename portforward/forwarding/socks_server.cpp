#include "portforward/forwarding/socks_server.h"

namespace {

bool SendAll(ws::SOCKET s, const uint8_t* bytes, int32_t n) {
    // A blocking send of the platform sends the whole buffer or fails.
    return n == 0 || ws::send(s, reinterpret_cast<const char*>(bytes), n, 0) == n;
}

bool WaitReadable(ws::SOCKET s) {
    ws::fd_set readable;
    ws::FD_ZERO(&readable);
    ws::FD_SET(s, &readable);
    ws::timeval limit{};
    limit.tv_sec = long(kSocksWaitMilliseconds / 1000);
    limit.tv_usec = long(kSocksWaitMilliseconds % 1000) * 1000;
    return ws::select(0, &readable, nullptr, nullptr, &limit) > 0;
}

}  // namespace

bool ReadSocksRequest(ws::SOCKET s, IDvSocksRequestReader& reader) {
    int32_t received = 0;
    for (;;) {
        const IDvSocksRequestReader::Status status = reader.Received(received);
        const auto answer = reader.Answer();
        if (!SendAll(s, answer.data(), int32_t(answer.size()))) return false;
        if (status != IDvSocksRequestReader::Status::NeedMore) return status == IDvSocksRequestReader::Status::Done;
        received = 0;
        // A client may have sent what comes after the answer already: that is parsed first.
        if (!answer.empty()) continue;
        const auto room = reader.FreeSpace();
        if (room.empty() || !WaitReadable(s)) return false;
        const int n = ws::recv(s, reinterpret_cast<char*>(room.data()), int(room.size()), 0);
        if (n <= 0) return false;
        received = n;
    }
}

bool SendSocksReply(ws::SOCKET s, uint8_t version, bool success) {
    uint8_t reply[10];
    const int32_t n = FormatSocksReply(version, success, reply);
    return n == 0 || SendAll(s, reply, n);
}
