#include "portforward/forwarding/socks_server.h"

namespace {

bool SendAll(ws::SOCKET s, const uint8_t* bytes, int32_t n) {
    // A blocking send of the platform sends the whole buffer or fails.
    return n == 0 || ws::send(s, reinterpret_cast<const char*>(bytes), n, 0) == n;
}

bool WaitReadable(ws::SOCKET s, DWORD startTick) {
    // Unsigned differences stay right across the tick count's wrap.
    const DWORD elapsed = GetTickCount() - startTick;
    if (elapsed >= kSocksRequestMilliseconds) return false;
    const DWORD left = kSocksRequestMilliseconds - elapsed;
    ws::fd_set readable;
    ws::FD_ZERO(&readable);
    ws::FD_SET(s, &readable);
    ws::timeval limit{};
    limit.tv_sec = long(left / 1000);
    limit.tv_usec = long(left % 1000) * 1000;
    return ws::select(0, &readable, nullptr, nullptr, &limit) > 0;
}

}  // namespace

bool ReadSocksRequest(ws::SOCKET s, IDvSocksRequestReader& reader, DWORD startTick) {
    int32_t received = 0;
    for (;;) {
        const IDvSocksRequestReader::Status status = reader.Received(received);
        const auto answer = reader.Answer();
        if (!SendAll(s, answer.data(), int32_t(answer.size()))) return false;
        if (status != IDvSocksRequestReader::Status::NeedMore)
            return status == IDvSocksRequestReader::Status::Done;
        received = 0;
        // A client may have sent what comes after the answer already: that is parsed first.
        if (!answer.empty()) continue;
        const auto room = reader.FreeSpace();
        if (room.empty() || !WaitReadable(s, startTick)) return false;
        const int n = ws::recv(s, reinterpret_cast<char*>(room.data()), int(room.size()), 0);
        if (n <= 0) return false;
        received = n;
    }
}

bool IDvSocksNegotiations::Add(ws::SOCKET s) {
    std::lock_guard guard(lock_);
    if (closed_ || sockets_.size() >= size_t(kMaxSocksNegotiations)) return false;
    sockets_.insert(s);
    return true;
}

bool IDvSocksNegotiations::Take(ws::SOCKET s) {
    std::lock_guard guard(lock_);
    return sockets_.erase(s) > 0;
}

void IDvSocksNegotiations::CloseAll() {
    std::lock_guard guard(lock_);
    closed_ = true;
    for (const ws::SOCKET s : sockets_) ws::closesocket(s);
    sockets_.clear();
}

bool SendSocksReply(ws::SOCKET s, uint8_t version, bool success) {
    uint8_t reply[10];
    const int32_t n = FormatSocksReply(version, success, reply);
    return n == 0 || SendAll(s, reply, n);
}
