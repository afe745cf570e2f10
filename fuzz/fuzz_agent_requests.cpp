// Feeds hostile bytes to the agent request reader of a forwarded agent channel.
//
// Input: one byte of options (bit 0: a well-formed sign request for the key the agent holds,
// with the flags from the next byte, follows the hostile bytes), then the bytes a server sends
// on the channel, cut into pieces whose sizes come from the second half's bytes. Every answer
// must be a whole agent message of a known type, and the same bytes in one piece must give the
// same answers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/link_events.h"
#include "ssh/agent/agent_protocol.h"
#include "ssh/options/ssh_options.h"
#include "tests/ssh/agent/rsa_agent_key.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool condition) {
    if (!condition) std::abort();
}

void PutU32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void PutBytes(Bytes& out, const Bytes& bytes) {
    PutU32(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}
// One RSA key for the whole run.
const RsaAgentKey& Held() {
    static const RsaAgentKey held(1024);
    return held;
}

int32_t Owner(int32_t code, intptr_t argument, intptr_t) {
    if (code == LINKEVT_AGENT_GET) {
        auto& record = *reinterpret_cast<IDvSshAgentRecord*>(argument);
        const Bytes& blob = Held().blob;
        if (size_t(record.keyLength) == blob.size() &&
            std::memcmp(record.key, blob.data(), blob.size()) == 0) {
            record.value = static_cast<uint8_t*>(std::malloc(Held().value.size()));
            std::memcpy(record.value, Held().value.data(), Held().value.size());
            record.valueLength = int32_t(Held().value.size());
        }
    }
    if (code == LINKEVT_AGENT_LIST_SSH2_KEYS) {
        auto& out = *reinterpret_cast<IDvPacketBuffer*>(argument);
        out.PutUint32(1);
        out.PutUint32(uint32_t(Held().blob.size()));
        out.PutBytes(Held().blob.data(), int32_t(Held().blob.size()));
        out.PutUint32(0);
    }
    return 0;
}

Bytes Feed(const Bytes& stream, const uint8_t* cuts, size_t cutCount, const IDvSSH_CommonOptions& options) {
    IDvAgentRequestReader reader;
    Bytes answers;
    size_t offset = 0, cut = 0;
    while (offset < stream.size()) {
        size_t piece = cutCount ? size_t(cuts[cut++ % cutCount]) + 1 : stream.size() - offset;
        piece = std::min(piece, stream.size() - offset);
        IDvPacketBuffer out;
        Check(reader.Take(stream.data() + offset, int32_t(piece), out, &options));
        answers.insert(answers.end(), out.data, out.data + out.length);
        offset += piece;
    }
    return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool sign = data[0] & 1;
    const uint32_t flags = data[1];
    data += 2;
    size -= 2;
    const size_t half = size / 2;
    Bytes stream(data, data + half);
    if (sign) {
        Bytes request = {13};
        PutBytes(request, Held().blob);
        PutBytes(request, Bytes(data, data + std::min<size_t>(half, 64)));
        PutU32(request, flags);
        PutBytes(stream, request);
    }
    IDvSSH::OPT_LINK options;
    options.callback = Owner;
    const Bytes split = Feed(stream, data + half, size - half, options);
    const Bytes once = Feed(stream, nullptr, 0, options);
    Check(split == once);
    for (size_t at = 0; at < once.size();) {
        Check(once.size() - at >= 5);
        const uint32_t length = uint32_t(once[at]) << 24 | uint32_t(once[at + 1]) << 16 |
                                uint32_t(once[at + 2]) << 8 | once[at + 3];
        Check(length >= 1 && once.size() - at - 4 >= length);
        const uint8_t type = once[at + 4];
        Check(type == SSH_AGENT_FAILURE || type == SSH2_AGENT_IDENTITIES_ANSWER ||
              type == SSH_AGENT_RSA_IDENTITIES_ANSWER || type == SSH2_AGENT_SIGN_RESPONSE ||
              type == SSH_AGENT_RSA_RESPONSE);
        at += 4 + length;
    }
    // The well-formed request for the held key is answered with a signature.
    if (sign && half == 0) Check(once.size() > 5 && once[4] == SSH2_AGENT_SIGN_RESPONSE);
    return 0;
}
