// Feeds the messages of a server's key exchange to their parsers.
//
// Input: one byte choosing the message, then its payload after the type byte:
//   0: SSH_MSG_KEXINIT (the method negotiation; the exchange then finds the stream ended),
//   1: SSH_MSG_KEXDH_REPLY of diffie-hellman-group1-sha1 (host key, f, signature),
//   2: SSH_MSG_KEX_DH_GEX_GROUP (p and g), followed by nothing,
//   3: a transport or connection message to the dispatch (disconnect, banner, global request,
//      channel open).
// No fuzzed exchange may succeed: there is no valid signature over an unknown hash.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_ssh2_harness.h"
#include "platform/net.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 15;

using fuzz_ssh2::AppendPacket;
using fuzz_ssh2::Check;
using fuzz_ssh2::FuzzSession;
using fuzz_ssh2::ServerKexInit;
using fuzz_ssh2::SocketPair;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    SocketPair pair;
    IDvSSH::OPT_BASE methods;
    IDvSSH_CommonOptions options;
    options.clientVersion.Assign("SSH-2.0-Pelicanterm_MB5.0", -1);
    options.serverVersion.Assign("SSH-2.0-Fuzz", -1);
    FuzzSession session;
    session.Attach(pair.client, methods.ssh2Methods, &options);

    const uint8_t which = data[0] & 3;
    if (which == 3 && size < 2) return 0;
    std::vector<uint8_t> message{which == 0   ? SSH_MSG_KEXINIT
                                 : which == 3 ? uint8_t(size > 1 ? data[1] : 0)
                                              : uint8_t(31)};
    message.insert(message.end(), data + (which == 3 ? 2 : 1), data + size);

    switch (which) {
        case 0:
            ws::shutdown(pair.server, ws::SD_SEND);
            session.RunKeyExchange(message.data(), int32_t(message.size()));
            break;
        case 1:
        case 2: {
            std::vector<uint8_t> packet;
            AppendPacket(packet, message.data(), message.size());
            Check(ws::send(pair.server, reinterpret_cast<const char*>(packet.data()), int(packet.size()),
                           0) == int(packet.size()));
            ws::shutdown(pair.server, ws::SD_SEND);
            const std::vector<uint8_t> kexInit = ServerKexInit(
                which == 1 ? "diffie-hellman-group1-sha1" : "diffie-hellman-group-exchange-sha1");
            Check(!session.RunKeyExchange(kexInit.data(), int32_t(kexInit.size())));
            break;
        }
        default:
            session.Dispatch(message.data(), int32_t(message.size()));
            break;
    }
    // A KEXINIT ends with the stream; every other exchange fails before NEWKEYS.
    Check(session.KeyExchangeCount() == 0);
    return 0;
}
