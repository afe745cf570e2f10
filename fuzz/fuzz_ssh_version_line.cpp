// Feeds the server's identification line (RFC 4253 §4.2) to the client driver's version
// exchange. Input: one byte choosing the protocol preference (its value modulo 3), then what the
// server sends before its side of the stream ends. An accepted line is kept whole, begins with
// "SSH-" and holds no line end.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_ssh2_harness.h"
#include "platform/net.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh_client.h"

namespace {
constexpr size_t kMaxInputBytes = 4096;
using fuzz_ssh2::Check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    IDvSSH::OPT_LINK options;
    options.host.Assign("127.0.0.1", -1);
    options.protocol = int32_t(data[0] % 3);
    IDvSshClient client;
    client.SetOptions(&options);
    const ws::sockaddr_in address = fuzz_ssh2::LoopbackListenerAddress();
    Check(client.ConnectDirect(address));
    const ws::SOCKET server = ws::accept(fuzz_ssh2::LoopbackListener(), nullptr, nullptr);
    Check(server != ws::INVALID_SOCKET);
    const int n = int(size - 1);
    Check(ws::send(server, reinterpret_cast<const char*>(data + 1), n, 0) == n);
    ws::shutdown(server, ws::SD_SEND);

    if (client.ExchangeVersions()) {
        const IDvByteString& line = options.serverVersion;
        Check(line.length >= 4 && line.length < kMaxVersionLineBytes &&
              std::memcmp(line.Text(), "SSH-", 4) == 0);
        Check(std::memchr(line.Text(), '\n', size_t(line.length)) == nullptr);
        Check(options.protocol == kSshChoseSsh2 || options.protocol == kSshChoseSsh1);
    }
    ws::closesocket(server);
    return 0;
}
