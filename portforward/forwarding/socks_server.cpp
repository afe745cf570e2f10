/*
 * Runs the SOCKS request parser over a blocking socket. ReadSocksRequest waits, receives into the
 * reader's own buffer and passes the count to AdvanceSocksRequest, which parses and sends the
 * answers due. The caller then sends the final reply with SendSocksReply, using the reader's
 * version.
 */
#include "portforward/forwarding/socks_server.h"

namespace {

bool SendAll(ws::SOCKET s, const uint8_t* bytes, int32_t n) {
    // A blocking send of the platform sends the whole buffer or fails.
    return n == 0 || ws::send(s, reinterpret_cast<const char*>(bytes), n, 0) == n;
}

bool WaitReadable(ws::SOCKET s, DWORD startTick) {
    // Unsigned differences stay right across the tick count's wrap.
    const DWORD elapsed = GetTickCount() - startTick;
    // Returning at the limit also keeps the subtraction below from wrapping.
    if (elapsed >= kSocksRequestMilliseconds) return false;
    const DWORD left = kSocksRequestMilliseconds - elapsed;
    ws::fd_set readable;
    ws::FD_ZERO(&readable);
    ws::FD_SET(s, &readable);
    ws::timeval limit{};
    // The remainder goes into microseconds: 1500 ms left is 1 s and 500000 us.
    limit.tv_sec = long(left / 1000);
    limit.tv_usec = long(left % 1000) * 1000;
    return ws::select(0, &readable, nullptr, nullptr, &limit) > 0;
}

}  // namespace

IDvSocksRequestReader::Status AdvanceSocksRequest(ws::SOCKET s, IDvSocksRequestReader& reader,
                                                  int32_t received) {
    for (;;) {
        const IDvSocksRequestReader::Status status = reader.Received(received);
        const auto answer = reader.Answer();
        // The answer is sent on failure too, since a refused method or password is reported this
        // way.
        if (!SendAll(s, answer.data(), int32_t(answer.size()))) return IDvSocksRequestReader::Status::Failed;
        // A client may have sent what comes after the answer already: that is parsed first.
        if (status != IDvSocksRequestReader::Status::NeedMore || answer.empty()) return status;
        // No new bytes: the next round parses what is left in the buffer.
        received = 0;
    }
}

bool ReadSocksRequest(ws::SOCKET s, IDvSocksRequestReader& reader, DWORD startTick) {
    // A fresh reader has nothing to parse and gives NeedMore, which starts the loop.
    IDvSocksRequestReader::Status status = AdvanceSocksRequest(s, reader, 0);
    while (status == IDvSocksRequestReader::Status::NeedMore) {
        const auto room = reader.FreeSpace();
        if (room.empty() || !WaitReadable(s, startTick)) return false;
        const int n = ws::recv(s, reinterpret_cast<char*>(room.data()), int(room.size()), 0);
        // 0 is the client's end of data, a negative value an error.
        if (n <= 0) return false;
        status = AdvanceSocksRequest(s, reader, n);
    }
    return status == IDvSocksRequestReader::Status::Done;
}

bool SendSocksReply(ws::SOCKET s, uint8_t version, bool success) {
    uint8_t reply[10];
    const int32_t n = FormatSocksReply(version, success, reply);
    return n == 0 || SendAll(s, reply, n);
}
