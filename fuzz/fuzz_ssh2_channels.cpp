// Feeds a server's connection-protocol messages to the terminal session: the open of the
// terminal channel and its replies, the forwarding, pty and shell requests, then the packet
// loop with window adjustments, data, extended data, channel requests (exit-status and
// others), end of file, close, channel opens and global requests in any order.
//
// Input: one byte of configuration, then the server's messages as MessagePeer::SendMessages
// takes them. Configuration bits:
//   0: agent forwarding asked for,
//   1: an X display configured (X11 forwarding asked for),
//   2: an extended-data sink on the terminal channel,
//   3: typed input sent before the loop when the server's window takes it at once,
//   4: a second channel opened before the loop, with "exec" and end of file.
// The sinks get no more bytes than the server sent, and only once the shell was granted.
#include <cstdint>

#include "fuzz/fuzz_ssh2_harness.h"
#include "net/link_events.h"
#include "platform/net.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_terminal_session.h"

namespace {

// Room for more data than the local window, so that its refill is reached.
constexpr size_t kMaxInputBytes = 1 << 18;
constexpr uint8_t kTypedInput[] = {'l', 's', '\r', '\n'};

using fuzz_ssh2::Check;

struct Received {
    size_t bytes = 0;
    uint32_t checksum = 0;  // every byte read, so a sink given bytes outside the payload shows
};

void Take(Received& received, const uint8_t* bytes, int32_t length) {
    Check(length >= 0 && (length == 0 || bytes));
    for (int32_t i = 0; i < length; ++i) received.checksum = received.checksum * 31 + bytes[i];
    received.bytes += size_t(length);
}

void DataSink(const uint8_t* bytes, int32_t length, void* context) {
    Take(*static_cast<Received*>(context), bytes, length);
}

void ExtendedSink(const uint8_t* bytes, int32_t length, uint32_t /*typeCode*/, void* context) {
    Take(*static_cast<Received*>(context), bytes, length);
}

int32_t OwnerCallback(int32_t code, intptr_t argument, intptr_t /*userData*/) {
    if (code == LINKEVT_GET_TERMINAL_SIZE) {
        auto& size = *reinterpret_cast<IDvSshTerminalSize*>(argument);
        size.columns = 80;
        size.rows = 24;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    const uint8_t config = data[0];

    fuzz_ssh2::MessagePeer peer;
    IDvSSH::OPT_BASE methods;
    IDvSSH_CommonOptions options;
    options.userName.Assign("user", -1);
    options.SetString(kSshKeyTerminalType, "vt100");
    if (config & 2) options.SetString(kSshKeyX11Display, "localhost:10.2");
    options.callback = OwnerCallback;

    Received received;
    {
        IDvSsh2TerminalSession session;
        if (config & 1) session.EnableAgentForwarding();
        session.Attach(peer.Client(), methods.ssh2Methods, &options);
        peer.SendMessages(data + 1, size - 1);

        if (session.OpenTerminal(DataSink, &received)) {
            Check(session.Flags() & kSsh2TerminalGranted);
            IDvSsh2ChannelRef terminal = session.TerminalChannel();
            Check(bool(terminal));
            if (config & 4) terminal->extendedSink.store(ExtendedSink);
            // A window too small would make the writer wait for an adjustment that never comes.
            if ((config & 8) && terminal->remoteWindow.load() >= sizeof kTypedInput &&
                terminal->remoteMaxPacket > kChannelDataHeaderBytes)
                session.Send(kTypedInput, int32_t(sizeof kTypedInput));
            terminal = {};
            if (config & 16) {
                IDvSsh2ChannelRef exec = session.OpenSessionChannel();
                if (exec) {
                    exec->dataSink.store(DataSink);
                    exec->sinkContext.store(&received);
                    if (session.SendExec(*exec, "uptime")) session.SendChannelEof(*exec);
                }
            }
            session.RunLoop();
        } else {
            Check(received.bytes == 0);
        }
        session.Close(nullptr, -1);
        Check(session.IsClosed());
        Check(!session.TerminalChannel() || session.TerminalChannel()->IsClosedLocally());
    }
    Check(received.bytes <= size);
    return 0;
}
