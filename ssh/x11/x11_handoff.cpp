/*
 * Passes bytes between two threads through a locked buffer until the socket can take them
 * directly. SetupChecked fills the buffer and sets the event WaitForSetup waits on; Keep appends
 * while Connect drains it in rounds. Connect must follow a successful wait, since it takes an
 * empty buffer as fully sent.
 */
#include "ssh/x11/x11_handoff.h"

#include <algorithm>
#include <utility>

#include "net/relay_socket.h"
#include "ssh/x11/x11_limits.h"

IDvX11Handoff::IDvX11Handoff() : setupChecked_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

IDvX11Handoff::~IDvX11Handoff() {
    if (setupChecked_) CloseHandle(setupChecked_);
}

void IDvX11Handoff::SetupChecked(std::vector<uint8_t> setup) {
    {
        std::lock_guard hold(lock_);
        held_ = setup.size();
        pending_ = std::move(setup);
    }
    SetEvent(setupChecked_);
}

IDvX11Handoff::Kept IDvX11Handoff::Keep(const uint8_t* bytes, int32_t length) {
    std::lock_guard hold(lock_);
    if (connected_) return Kept::Connected;
    if (length <= 0) return Kept::Held;
    // SetupChecked stores a setup of whatever size, so held_ may already exceed the limit; min
    // keeps the unsigned subtraction from wrapping.
    if (size_t(length) > kMaxX11PendingBytes - std::min(held_, kMaxX11PendingBytes)) return Kept::Full;
    pending_.insert(pending_.end(), bytes, bytes + length);
    held_ += size_t(length);
    return Kept::Held;
}

bool IDvX11Handoff::WaitForSetup(HANDLE end) const {
    const HANDLE events[2] = {setupChecked_, end};
    // With both events set the wait reports the first one, so end is tested again and wins.
    return WaitForMultipleObjects(2, events, FALSE, kX11SetupMilliseconds) == WAIT_OBJECT_0 &&
           WaitForSingleObject(end, 0) != WAIT_OBJECT_0;
}

bool IDvX11Handoff::Connect(ws::SOCKET s) {
    // The reading thread may add to what is held while a part of it is being sent, and never
    // waits for the display meanwhile: the lock is not held over a send.
    std::vector<uint8_t> sending;
    for (;;) {
        {
            std::lock_guard hold(lock_);
            held_ -= sending.size();
            if (pending_.empty()) {
                // Done under the same lock as the empty check, so no byte is left behind, and Keep
                // answers Connected only after the socket has stopped blocking.
                MakeNonBlocking(s);
                connected_ = true;
                pending_.shrink_to_fit();
                return true;
            }
            sending.clear();
            sending.swap(pending_);
        }
        if (ws::send(s, reinterpret_cast<const char*>(sending.data()), int(sending.size()), 0) !=
            int(sending.size()))
            return false;
    }
}
