// Feeds arbitrary bytes to the SSH-1 session as what a server sends: the input is a run of
// records, each a big-endian 16-bit payload length and that many payload bytes, each framed
// into a cleartext SSH-1 packet with its CRC; a first byte with its low bit set flips one CRC
// and its second bit cuts the stream inside the last packet. The server's public key, every
// message that may come before it and the packet checks are reached this way (what follows the
// session key is encrypted under a key the client drew). Unknown host keys are refused, so
// nothing is written.
#include <cstdint>
#include <utility>
#include <vector>

#include "fuzz/fuzz_device_root.h"
#include "fuzz/fuzz_ssh1_harness.h"
#include "fuzz/fuzz_ssh2_harness.h"
#include "net/link_events.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh1/ssh1_session.h"

namespace {

constexpr int32_t kButtonNo = 7;

int32_t Owner(int32_t code, intptr_t argument, intptr_t) {
    if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = kButtonNo;
    if (code == LINKEVT_PROMPT) reinterpret_cast<IDvSshTextPrompt*>(argument)->cancelled = 1;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzDeviceRoot();
    const uint8_t mode = data[0];
    std::vector<uint8_t> wire = fuzz_ssh1::Packets(data + 1, size - 1, (mode & 1) != 0);
    if ((mode & 2) && !wire.empty()) wire.pop_back();

    fuzz_ssh1::WirePeer peer(std::move(wire));
    IDvSSH::OPT_LINK options;
    options.host.Assign("fuzz.example", -1);
    options.userName.Assign("user", -1);
    options.callback = Owner;
    IDvSsh1TerminalSession session;
    session.SetDataFolder(u"\\");
    const bool ran = session.Run(peer.Client(), &options, nullptr, nullptr);
    fuzz_ssh2::Check(!ran && session.IsDead());
    return 0;
}
