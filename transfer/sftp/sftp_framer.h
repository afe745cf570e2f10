// The SFTP packet stream (uint32 length, then the packet) cut into whole packets, however the
// channel's data messages split it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IDvSftpFramer {
  public:
    // Gives each whole packet (from its type byte on) to onPacket(bytes, length, context) and
    // keeps the start of an incomplete one. False once a packet announced more than
    // kMaxSftpPacket: nothing of it is kept, and the stream cannot be framed from then on (every
    // later Feed is false too).
    using PacketSink = void (*)(const uint8_t* packet, size_t length, void* context);
    bool Feed(const uint8_t* bytes, size_t length, PacketSink onPacket, void* context);
    bool Broken() const { return broken_; }

  private:
    bool Refuse();

    std::vector<uint8_t> held_;  // at most kMaxSftpPacket + 4 bytes
    bool broken_ = false;
};
