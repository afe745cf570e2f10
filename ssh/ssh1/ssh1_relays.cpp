// The SSH-1 session's relayed sockets: the server's data goes into them from the reading
// thread, which never waits for one of them to take it.
#include <algorithm>
#include <utility>

#include "net/relay_socket.h"
#include "ssh/ssh1/ssh1_session.h"

// Sends directly only while nothing is queued; otherwise new bytes would overtake those already
// held for the socket. What is not taken goes to the queue, and the relay to backlog_, which
// WaitForReadable drains.
void IDvSsh1Session::DeliverToRelay(const IDvSsh1RelayedSocketRef& relay, std::span<const uint8_t> data) {
    const ws::SOCKET s = relay->socket.load();
    if (s == ws::INVALID_SOCKET || data.empty() || relay->cutOff) return;
    size_t sent = 0;
    if (relay->receiveQueue.Empty()) {
        const int n = ws::send(s, reinterpret_cast<const char*>(data.data()), int(data.size()), 0);
        if (n == ws::SOCKET_ERROR && ws::WSAGetLastError() != ws::WSAEWOULDBLOCK) return;
        sent = n > 0 ? size_t(n) : 0;
    }
    if (sent == data.size()) return;
    // A short append means the bound is reached. The stream would then have a gap, so the relay is
    // cut off for good instead of going on with bytes missing.
    if (relay->receiveQueue.Append(data.data() + sent, data.size() - sent) < data.size() - sent) {
        relay->cutOff = true;
        relay->receiveQueue.Clear();
        ws::shutdown(s, ws::SD_BOTH);
        return;
    }
    // One entry per relay is enough, as a drain works on the whole queue.
    if (std::find(backlog_.begin(), backlog_.end(), relay) == backlog_.end()) backlog_.push_back(relay);
}

// Held data has to leave before the end of data, so with a filled queue the shutdown is left to
// DrainRelay.
void IDvSsh1Session::EndRelayOutput(IDvSsh1RelayedSocket& relay) {
    if (!relay.receiveQueue.Empty()) {
        relay.shutdownPending = true;
        return;
    }
    const ws::SOCKET s = relay.socket.load();
    if (s != ws::INVALID_SOCKET) ws::shutdown(s, ws::SD_SEND);
}

void IDvSsh1Session::DrainRelay(IDvSsh1RelayedSocket& relay) {
    const ws::SOCKET s = relay.socket.load();
    if (!SendQueued(s, relay.receiveQueue)) return;
    // The exchange clears the flag, so the postponed shutdown is made once.
    if (std::exchange(relay.shutdownPending, false) && s != ws::INVALID_SOCKET) ws::shutdown(s, ws::SD_SEND);
}

// With no backlog this returns at once and the caller's recv does the waiting. Otherwise it waits
// for the session's socket and the relays together, writing to relays as they take data, until the
// session's socket is readable.
bool IDvSsh1Session::WaitForReadable(ws::SOCKET s) {
    while (!backlog_.empty()) {
        // The session's socket and as many backlogged relayed sockets as one set holds.
        ws::fd_set readable, writable;
        ws::FD_ZERO(&readable);
        ws::FD_ZERO(&writable);
        ws::FD_SET(s, &readable);
        for (const IDvSsh1RelayedSocketRef& relay : backlog_) {
            const ws::SOCKET relayed = relay->socket.load();
            if (relayed == ws::INVALID_SOCKET)
                DrainRelay(*relay);  // drops what is held
            else
                ws::FD_SET(relayed, &writable);
        }
        // With no relay socket left to write to, select is skipped; readable still holds s from
        // above, so the function returns true.
        if (writable.fd_count > 0 &&
            ws::select(0, &readable, &writable, nullptr, nullptr) == ws::SOCKET_ERROR)
            return false;
        for (const IDvSsh1RelayedSocketRef& relay : backlog_) {
            const ws::SOCKET relayed = relay->socket.load();
            if (relayed != ws::INVALID_SOCKET && ws::FD_ISSET(relayed, &writable)) DrainRelay(*relay);
        }
        std::erase_if(backlog_,
                      [](const IDvSsh1RelayedSocketRef& relay) { return relay->receiveQueue.Empty(); });
        if (ws::FD_ISSET(s, &readable)) return true;
    }
    return true;
}
