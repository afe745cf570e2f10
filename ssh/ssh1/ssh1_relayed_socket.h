// A local socket that a channel of an SSH-1 session is relayed to: a forwarded connection's
// client or target, or the display of a forwarded X11 connection. The session's reading thread
// writes the server's data into it without waiting (IDvSsh1Session::DeliverToRelay): the
// socket is non-blocking by then, and what it does not take at once waits here.
#pragma once

#include <atomic>
#include <memory>

#include "common/byte_queue.h"
#include "platform/net.h"
#include "ssh/crypto/ssh_limits.h"

struct IDvSsh1RelayedSocket {
    IDvSsh1RelayedSocket() = default;
    IDvSsh1RelayedSocket(const IDvSsh1RelayedSocket&) = delete;
    IDvSsh1RelayedSocket& operator=(const IDvSsh1RelayedSocket&) = delete;

    std::atomic<ws::SOCKET> socket = ws::INVALID_SOCKET;
    // On the reading thread: the server's data the socket did not take at once, and whether its
    // end of data waits behind it. Protocol 1 has no window to slow the server with: past the
    // bound the socket is cut off.
    IDvByteQueue receiveQueue{kChannelReceiveQueueBytes};
    bool shutdownPending = false;
    bool cutOff = false;
};

using IDvSsh1RelayedSocketRef = std::shared_ptr<IDvSsh1RelayedSocket>;
