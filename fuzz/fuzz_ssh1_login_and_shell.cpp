// Feeds a server's messages to the SSH-1 session after the key exchange, as cleartext packets
// (the session key is left out, so what a server sends under encryption is reached): the
// login (password, RSA key files, agent answers), the forwarding, pty and shell requests, then
// the interactive phase with data, exit status, agent, X11 and port opens and channel messages
// in any order.
//
// Input: one byte of configuration, then the records as fuzz_ssh1::Packets takes them.
// Configuration bits:
//   0: agent forwarding asked for,
//   1: an X display configured (X11 forwarding asked for),
//   2: the owner answers password prompts (else they are cancelled).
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

constexpr size_t kMaxInputBytes = 1 << 16;
constexpr int32_t kButtonNo = 7;

int32_t Owner(int32_t code, intptr_t argument, intptr_t userData) {
    if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = kButtonNo;
    if (code == LINKEVT_PROMPT) {
        auto& prompt = *reinterpret_cast<IDvSshTextPrompt*>(argument);
        if (userData)
            prompt.answer.Assign("pw", 2);
        else
            prompt.cancelled = 1;
    }
    return 0;
}

// The session from its login on, on a connection whose key exchange is taken as done.
class PastKeysSession final : public IDvSsh1Session {
  public:
    void RunPastKeys(ws::SOCKET socket, IDvSSH::OPT_LINK* options) {
        Attach(socket, options);
        if (Authenticate() && StartShell()) {
            const uint8_t* payload = nullptr;
            int32_t length = 0;
            while (!IsDead() && ReadPacket(&payload, &length)) HandleMessage(payload, length);
        }
        Close(nullptr, 0);
        DetachSocket();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    FuzzDeviceRoot();
    const uint8_t config = data[0];
    std::vector<uint8_t> wire = fuzz_ssh1::Packets(data + 1, size - 1, false);

    fuzz_ssh1::WirePeer peer(std::move(wire));
    IDvSSH::OPT_LINK options;
    options.host.Assign("fuzz.example", -1);
    options.userName.Assign("user", -1);
    options.callback = Owner;
    options.userData = (config & 4) ? 1 : 0;
    if (config & 2) options.SetString(kSshKeyX11Display, "localhost:10.2");
    {
        PastKeysSession session;
        session.SetDataFolder(u"\\");
        if (config & 1) session.EnableAgentForwarding();
        session.RunPastKeys(peer.Client(), &options);
        fuzz_ssh2::Check(session.IsDead());
    }
    return 0;
}
