// Feeds a server's channel messages to the SSH-1 forwarder: port opens for a remote forward
// (SSH_MSG_PORT_OPEN with any host, port and length fields), confirmations, failures, data,
// closes and close confirmations for open, unconfirmed and unknown channels, in any order.
// The session itself has ended (its server hung up before the key exchange), so every reply
// it would send fails, as it does when the connection drops under the packet loop.
//
// Input: records of one length byte and that many payload bytes (type first). The forwarder
// holds two channels on loopback pairs, numbers 0 (confirmed) and 1 (unconfirmed); whatever a
// channel's socket receives must be bytes of the records, and nothing may outlive the forwarder.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "fuzz/fuzz_device_root.h"
#include "fuzz/fuzz_ssh2_harness.h"
#include "portforward/forwarding/ssh1_forwarder.h"
#include "ssh/options/ssh_options.h"

namespace {

using fuzz_ssh2::Check;

// The client end of a loopback pair as a forwarded connection; the other end is read to its
// end and counts what arrived.
struct ForwardedClient {
    fuzz_ssh2::SocketPair pair;
    std::atomic<size_t> received = 0;
    std::thread reader;

    ws::SOCKET Hand() {
        const ws::SOCKET s = pair.client;
        pair.client = ws::INVALID_SOCKET;  // the channel owns it now
        reader = std::thread([this] {
            char buffer[4096];
            int n;
            while ((n = ws::recv(pair.server, buffer, int(sizeof buffer), 0)) > 0) received += size_t(n);
        });
        return s;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDeviceRoot();
    const int target = fuzz_ssh2::DroppingListenerPort();
    IDvForwardSpecList local, remote;
    Check(remote.Add(nullptr, 9000, "127.0.0.1", target) != nullptr);
    Check(remote.Add(nullptr, 9001, "LOCALHOST", 1) != nullptr);  // refused target
    IDvSSH::OPT_LINK options;
    options.host.Assign("fuzz.example", -1);
    options.userName.Assign("user", -1);
    auto clients = std::make_unique<ForwardedClient[]>(2);
    {
        IDvSsh1Forwarder forwarder;
        forwarder.SetDataFolder(u"\\");
        fuzz_ssh2::SocketPair server;
        ws::shutdown(server.server, ws::SD_BOTH);
        Check(!forwarder.Run(server.client, &options, &local, &remote) && forwarder.IsDead());
        const IDvSsh1ChannelRef confirmed = forwarder.Channels().Add(clients[0].Hand());
        const IDvSsh1ChannelRef unconfirmed = forwarder.Channels().Add(clients[1].Hand());
        Check(confirmed && unconfirmed && confirmed->localId == 0 && unconfirmed->localId == 1);
        confirmed->open.store(true);
        size_t pos = 0;
        while (pos < size) {
            const size_t n = std::min<size_t>(data[pos], size - pos - 1);
            forwarder.HandleMessage(data + pos + 1, int32_t(n));
            pos += 1 + n;
        }
    }
    for (int i = 0; i < 2; ++i) {
        clients[i].reader.join();
        Check(clients[i].received.load() <= size);
    }
    return 0;
}
