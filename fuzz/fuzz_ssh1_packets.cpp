// Feeds arbitrary bytes to the SSH-1 session as what a server sends: the input is a run of
// records, each a big-endian 16-bit payload length and that many payload bytes, each framed
// into a cleartext SSH-1 packet with its CRC; a first byte with its low bit set flips one CRC
// and its second bit cuts the stream inside the last packet. The server's public key, every
// message that may come before it and the packet checks are reached this way (what follows the
// session key is encrypted under a key the client drew). Unknown host keys are refused, so
// nothing is written.
#include <cstdint>
#include <thread>
#include <vector>

#include "fuzz/fuzz_device_root.h"
#include "fuzz/fuzz_ssh2_harness.h"
#include "net/link_events.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh1/ssh1_packet.h"
#include "ssh/ssh1/ssh1_session.h"

namespace {

constexpr int32_t kButtonNo = 7;

int32_t Owner(int32_t code, intptr_t argument, intptr_t) {
    if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = kButtonNo;
    if (code == LINKEVT_PROMPT) reinterpret_cast<IDvSshTextPrompt*>(argument)->cancelled = 1;
    return 0;
}

void AppendSsh1Packet(std::vector<uint8_t>& out, const uint8_t* payload, size_t length, bool badCrc) {
    const uint32_t packetLength = uint32_t(length) + 4;
    fuzz_ssh2::PutUint32(out, packetLength);
    const size_t body = out.size();
    out.insert(out.end(), 8 - packetLength % 8, 0);
    out.insert(out.end(), payload, payload + length);
    const uint32_t crc = Ssh1Crc32(out.data() + body, out.size() - body) ^ (badCrc ? 1U : 0U);
    fuzz_ssh2::PutUint32(out, crc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzDeviceRoot();
    const uint8_t mode = data[0];
    std::vector<uint8_t> wire;
    size_t pos = 1;
    while (size - pos >= 2) {
        const size_t declared = size_t(data[pos]) << 8 | data[pos + 1];
        pos += 2;
        const size_t n = declared <= size - pos ? declared : size - pos;
        if (n > 0) AppendSsh1Packet(wire, data + pos, n, (mode & 1) && pos + n >= size);
        pos += n;
    }
    if ((mode & 2) && !wire.empty()) wire.pop_back();

    fuzz_ssh2::SocketPair pair;
    std::thread server([s = pair.server, &wire] {
        ws::send(s, reinterpret_cast<const char*>(wire.data()), int(wire.size()), 0);
        ws::shutdown(s, ws::SD_SEND);
        char buffer[4096];
        while (ws::recv(s, buffer, int(sizeof buffer), 0) > 0) {
        }
    });
    IDvSSH::OPT_LINK options;
    options.host.Assign("fuzz.example", -1);
    options.userName.Assign("user", -1);
    options.callback = Owner;
    IDvSsh1TerminalSession session;
    session.SetDataFolder(u"\\");
    const bool ran = session.Run(pair.client, &options, nullptr, nullptr);
    fuzz_ssh2::Check(!ran && session.IsDead());
    ws::shutdown(pair.client, ws::SD_BOTH);
    server.join();
    return 0;
}
