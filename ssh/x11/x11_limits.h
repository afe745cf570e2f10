// Limits on the X11 channels a server opens back to the client, the same for both protocols.
#pragma once

#include <cstddef>
#include <cstdint>

// At most this many X11 channels of a session are open at once; the server's further opens are
// refused, so that it cannot make the client hold a display connection and a thread for each.
constexpr size_t kMaxX11Channels = 16;
// An X11 channel whose connection setup has not checked out this long after the open is
// closed; the display is reached only once it has.
constexpr uint32_t kX11SetupMilliseconds = 10000;
// What the server may send after the setup while the display is being connected; past it the
// channel is closed.
constexpr size_t kMaxX11PendingBytes = 256 * 1024;
