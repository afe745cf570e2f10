// The listening sockets of a forwarder, newest first, each with its accept thread and the
// client socket that thread is negotiating with (SOCKS), so that closing the forwarder can wake
// the thread wherever it waits.
#pragma once

#include <atomic>
#include <mutex>
#include <new>

#include "platform/kernel.h"
#include "platform/net.h"
#include "portforward/forwarding/forward_rule.h"

struct IDvForwardListener {
    std::atomic<ws::SOCKET> socket = ws::INVALID_SOCKET;
    // The accepted socket that is not handed to a channel yet.
    std::atomic<ws::SOCKET> pending = ws::INVALID_SOCKET;
    HANDLE acceptThread = nullptr;
    IDvForwardListener* next = nullptr;
};

class IDvForwardListenerList {
  public:
    IDvForwardListenerList() = default;
    IDvForwardListenerList(const IDvForwardListenerList&) = delete;
    IDvForwardListenerList& operator=(const IDvForwardListenerList&) = delete;
    ~IDvForwardListenerList() { CloseAll(); }

    // A new record at the head holding the listening socket; null when memory runs out.
    IDvForwardListener* Add(ws::SOCKET s);
    // Closes every listening socket and every pending client socket (their threads wake).
    void CloseSockets();
    // Waits up to the time for each accept thread.
    void WaitForThreads(DWORD milliseconds);
    // Closes the sockets, waits for every accept thread to its end, frees the records.
    void CloseAll();
    int32_t Count();

  private:
    std::mutex lock_;
    IDvForwardListener* head_ = nullptr;
};

// Takes the socket out of the field and closes it (a thread blocked on it wakes).
void CloseSocketField(std::atomic<ws::SOCKET>& field);

// A socket listening for the forward (its bind host, else all addresses in gateway mode, else
// loopback); a port of 0 becomes the one the system chose. INVALID_SOCKET, with the error in
// the forward, when it cannot listen.
ws::SOCKET ListenForSpec(IDvForwardSpec& spec, bool gateway);

// Accepts clients on the listener while open() holds and hands each to accepted(client, peer
// address); memory running out drops the client being negotiated. The listening socket is
// closed at the end.
template <typename Open, typename Accepted>
void AcceptWhile(IDvForwardListener& listener, Open open, Accepted accepted) {
    while (open()) {
        ws::sockaddr_in peer{};
        int length = int(sizeof peer);
        const ws::SOCKET client =
            ws::accept(listener.socket.load(), reinterpret_cast<ws::sockaddr*>(&peer), &length);
        if (client == ws::INVALID_SOCKET) break;
        try {
            accepted(client, peer);
        } catch (const std::bad_alloc&) {
            CloseSocketField(listener.pending);
        }
    }
    CloseSocketField(listener.socket);
}
