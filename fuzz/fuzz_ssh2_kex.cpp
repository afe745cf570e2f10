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

using fuzz_ssh2::Check;
using fuzz_ssh2::FuzzSession;
using fuzz_ssh2::SocketPair;

void PutUint32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void PutString(std::vector<uint8_t>& out, const char* text) {
    PutUint32(out, uint32_t(std::strlen(text)));
    out.insert(out.end(), text, text + std::strlen(text));
}

// A cleartext packet (block 8, padding 4 to 11) around the payload.
std::vector<uint8_t> Packet(const std::vector<uint8_t>& payload) {
    size_t padding = 8 - (payload.size() + 5) % 8;
    if (padding < 4) padding += 8;
    std::vector<uint8_t> packet;
    PutUint32(packet, uint32_t(1 + payload.size() + padding));
    packet.push_back(uint8_t(padding));
    packet.insert(packet.end(), payload.begin(), payload.end());
    packet.insert(packet.end(), padding, 0);
    return packet;
}

// The server's KEXINIT naming one key exchange and the first methods of the client's tables.
std::vector<uint8_t> ServerKexInit(const char* kex) {
    std::vector<uint8_t> payload{SSH_MSG_KEXINIT};
    payload.insert(payload.end(), 16, 0x33);
    PutString(payload, kex);
    PutString(payload, "ssh-rsa,ssh-dss");
    for (const char* list : {"aes128-cbc", "aes128-cbc", "hmac-sha1", "hmac-sha1", "none", "none", "", ""})
        PutString(payload, list);
    payload.push_back(0);
    PutUint32(payload, 0);
    return payload;
}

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
            const std::vector<uint8_t> packet = Packet(message);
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
