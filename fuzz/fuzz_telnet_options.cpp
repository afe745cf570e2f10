// Feeds arbitrary host bytes, in arbitrary chunks, to the Telnet protocol layer, with urgent
// reads and window-size changes mixed in, and checks what reaches the host and the screen:
// every answer is a whole IAC command or subnegotiation, and the data handed on is never more
// than what was received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "terminal/links/link_telnet_protocol.h"

namespace {

class Peer : public IDvTelnetPeer {
  public:
    size_t delivered = 0;
    bool SendToHost(const BYTE* data, int length) override {
        if (length < 2 || data[0] != telnet::IAC) abort();
        if (data[1] == telnet::SB &&
            (length < 5 || data[length - 2] != telnet::IAC || data[length - 1] != telnet::SE))
            abort();
        return true;
    }
    void DeliverData(const char*, int length) override {
        if (length < 0) abort();
        delivered += size_t(length);
    }
    void SetLocalEcho(bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Peer peer;
    IDvTelnetProtocol protocol(peer);
    protocol.Reset("vt100", 5);
    protocol.SetRunning(true);
    size_t received = 0;
    // Each chunk: one control byte (its low bits the chunk length, its top bits what to do
    // first), then that many bytes of host data.
    size_t pos = 0;
    while (pos < size) {
        const uint8_t control = data[pos++];
        const size_t length = std::min<size_t>(control & 0x3F, size - pos);
        switch (control >> 6) {
            case 1:
                protocol.SetWindowSize(control, length);
                break;
            case 2:
                protocol.SetBinaryMode(control & 1);
                break;
            case 3:
                protocol.UrgentDataRead(data + pos, int(std::min<size_t>(length, 2)));
                break;
            default:
                break;
        }
        protocol.Receive(data + pos, int(length));
        received += length;
        pos += length;
    }
    if (peer.delivered > received) abort();
    return 0;
}
