// Feeds the server's SSH_MSG_KEX_DH_GEX_REPLY of a group exchange (RFC 4419 §3) to its parser:
// the exchange gets a valid group of 2048 bits (RFC 3526 group 14, generator 2), then the input
// as the reply after its type byte (host key, f, signature). No fuzzed exchange may succeed:
// there is no valid signature over an unknown hash.
#include <openssl/bn.h>

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_ssh2_harness.h"
#include "platform/net.h"
#include "ssh/crypto/ssh_bignum.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 15;

using fuzz_ssh2::AppendPacket;
using fuzz_ssh2::Check;

// SSH_MSG_KEX_DH_GEX_GROUP with p and g, made once.
const std::vector<uint8_t>& GroupMessage() {
    static const std::vector<uint8_t> message = [] {
        Bignum p(BN_get_rfc3526_prime_2048(nullptr));
        Bignum g(BN_new());
        IDvPacketBuffer out;
        Check(p && g && BN_set_word(g.get(), 2) && out.PutByte(SSH_MSG_KEX_DH_GEX_GROUP) &&
              PutSshMpint(out, p.get()) && PutSshMpint(out, g.get()));
        return std::vector<uint8_t>(out.data, out.data + out.length);
    }();
    return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    fuzz_ssh2::SocketPair pair;
    IDvSSH::OPT_BASE methods;
    IDvSSH_CommonOptions options;
    options.clientVersion.Assign("SSH-2.0-Pelicanterm_MB5.0", -1);
    options.serverVersion.Assign("SSH-2.0-Fuzz", -1);
    fuzz_ssh2::FuzzSession session;
    session.Attach(pair.client, methods.ssh2Methods, &options);

    std::vector<uint8_t> reply{SSH_MSG_KEX_DH_GEX_REPLY};
    reply.insert(reply.end(), data, data + size);
    std::vector<uint8_t> wire;
    AppendPacket(wire, GroupMessage().data(), GroupMessage().size());
    AppendPacket(wire, reply.data(), reply.size());
    Check(ws::send(pair.server, reinterpret_cast<const char*>(wire.data()), int(wire.size()), 0) ==
          int(wire.size()));
    ws::shutdown(pair.server, ws::SD_SEND);
    const std::vector<uint8_t> kexInit = fuzz_ssh2::ServerKexInit("diffie-hellman-group-exchange-sha1");
    Check(!session.RunKeyExchange(kexInit.data(), int32_t(kexInit.size())));
    Check(session.KeyExchangeCount() == 0);
    return 0;
}
