// Limits of the SSH-1 code, each against a hostile or broken server.
#pragma once

#include <cstdint>

// An incoming packet length above this is refused before any buffer grows (the protocol sets
// none; 256 KiB is far above what any SSH-1 server sends).
constexpr uint32_t kMaxSsh1PacketLength = 256 * 1024;
// The smallest length: type byte and CRC.
constexpr uint32_t kMinSsh1PacketLength = 5;
// Inflated or deflated packets may not grow past this; more ends the session.
constexpr int32_t kMaxSsh1CompressedOutput = 0x9FFFF;
