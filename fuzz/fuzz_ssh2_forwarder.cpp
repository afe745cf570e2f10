// Feeds a server's messages to the SSH2 forwarder after its login: the replies to two
// "tcpip-forward" requests (one asking the server to choose the port), then the packet loop with
// "forwarded-tcpip" opens for any address and port, and whatever else the server sends.
//
// Input: the server's messages as MessagePeer::SendMessages takes them. A port the server chose
// is a TCP port; the connections the forwarder makes go to a loopback target that drops them,
// or to a refused one.
#include <cstdint>

#include "fuzz/fuzz_device_root.h"
#include "fuzz/fuzz_ssh2_harness.h"
#include "portforward/forwarding/ssh2_forwarder.h"
#include "ssh/options/ssh_options.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;

using fuzz_ssh2::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    FuzzDeviceRoot();
    const int target = fuzz_ssh2::DroppingListenerPort();
    IDvForwardSpecList remote;
    Check(remote.Add("127.0.0.1", 9001, "LOCALHOST", 1) != nullptr);  // refused target
    Check(remote.Add(nullptr, 0, "127.0.0.1", target) != nullptr);
    IDvSSH::OPT_BASE methods;
    IDvSSH_CommonOptions options;
    options.userName.Assign("user", -1);
    fuzz_ssh2::MessagePeer peer;
    {
        IDvSsh2Forwarder forwarder;
        forwarder.Attach(peer.Client(), methods.ssh2Methods, &options);
        forwarder.SetForwardLists(nullptr, &remote);
        peer.SendMessages(data, size);
        for (IDvForwardSpec* spec = remote.first; spec && forwarder.IsOpen(); spec = spec->next) {
            forwarder.RequestRemoteForward(false, *spec);
            Check(spec->port.load() >= 0 && spec->port.load() <= kMaxForwardPort);
        }
        forwarder.RunLoop();
    }
    return 0;
}
