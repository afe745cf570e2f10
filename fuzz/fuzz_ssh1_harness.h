// What the SSH-1 fuzz targets share: the input's records (fuzz_ssh2::ForEachRecord) framed
// into cleartext SSH-1 packets with their CRC, and a server that sends them.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "fuzz/fuzz_ssh2_harness.h"
#include "ssh/ssh1/ssh1_packet.h"

namespace fuzz_ssh1 {

inline void AppendPacket(std::vector<uint8_t>& out, const uint8_t* payload, size_t length, bool badCrc) {
    const uint32_t packetLength = uint32_t(length) + 4;
    fuzz_ssh2::PutUint32(out, packetLength);
    const size_t body = out.size();
    out.insert(out.end(), 8 - packetLength % 8, 0);
    out.insert(out.end(), payload, payload + length);
    const uint32_t crc = Ssh1Crc32(out.data() + body, out.size() - body) ^ (badCrc ? 1U : 0U);
    fuzz_ssh2::PutUint32(out, crc);
}

// The wire bytes of the records; with badLastCrc the last packet's CRC is wrong.
inline std::vector<uint8_t> Packets(const uint8_t* data, size_t size, bool badLastCrc) {
    std::vector<uint8_t> wire;
    fuzz_ssh2::ForEachRecord(data, size, [&](const uint8_t* payload, size_t n, bool last) {
        AppendPacket(wire, payload, n, badLastCrc && last);
    });
    return wire;
}

// The server's side of a socket pair: sends the wire bytes, ends its stream and reads and drops
// whatever the client sends until the client's side goes (at destruction at the latest).
class WirePeer {
  public:
    explicit WirePeer(std::vector<uint8_t> wire)
        : server_([s = pair_.server, wire = std::move(wire)] {
              ws::send(s, reinterpret_cast<const char*>(wire.data()), int(wire.size()), 0);
              ws::shutdown(s, ws::SD_SEND);
              char buffer[4096];
              while (ws::recv(s, buffer, int(sizeof buffer), 0) > 0) {
              }
          }) {}
    WirePeer(const WirePeer&) = delete;
    WirePeer& operator=(const WirePeer&) = delete;
    ~WirePeer() {
        ws::shutdown(pair_.client, ws::SD_BOTH);
        server_.join();
    }

    ws::SOCKET Client() const { return pair_.client; }

  private:
    fuzz_ssh2::SocketPair pair_;
    std::thread server_;
};

}  // namespace fuzz_ssh1
