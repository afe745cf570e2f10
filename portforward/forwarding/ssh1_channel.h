// The forwarded connections of an SSH-1 session: each a channel with the local number this
// client gave it, the server's number once it confirmed, the local TCP socket (non-blocking once
// open) and the thread that pumps that socket into the session.
//
// Threads: the list is used by the connection thread, the accept threads and the bridge
// threads, always under its lock; a bridge holds its channel by reference count.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/net.h"
#include "ssh/ssh1/ssh1_relayed_socket.h"

struct IDvSsh1Channel : IDvSsh1RelayedSocket {
    IDvSsh1Channel() = default;
    ~IDvSsh1Channel() {
        if (relayThread) CloseHandle(relayThread);
    }

    uint32_t localId = 0;
    std::atomic<uint32_t> remoteId = 0;
    std::atomic<bool> open = false;  // the server confirmed it (or opened it)
    // Each side's end of input: ours sent (and confirmed by the server), the server's received.
    // The channel goes once both ends are through.
    std::atomic<bool> closeSent = false;
    std::atomic<bool> closeConfirmed = false;
    std::atomic<bool> closeReceived = false;
    HANDLE relayThread = nullptr;
};

using IDvSsh1ChannelRef = std::shared_ptr<IDvSsh1Channel>;

class IDvSsh1ChannelList {
  public:
    // A new channel holding the socket, with the next local number; null when memory runs out.
    IDvSsh1ChannelRef Add(ws::SOCKET s);
    IDvSsh1ChannelRef Find(uint32_t localId);
    // Takes the channel out of the list and closes its socket.
    void Remove(const IDvSsh1Channel* channel);
    // Closes the socket of every channel (their bridges wake and end).
    void CloseSockets();
    int32_t Count();

  private:
    std::mutex lock_;
    std::vector<IDvSsh1ChannelRef> channels_;
    uint32_t nextId_ = 0;
};
