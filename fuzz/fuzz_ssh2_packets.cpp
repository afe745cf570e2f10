// Feeds a server's byte stream to the SSH2 packet reader and the dispatch of what it delivers.
//
// Input: one byte choosing the incoming keys (0: none, as before the first exchange; 1:
// aes128-ctr and hmac-sha1 with fixed keys; 2: the same with a zlib decompressor; 3: 3des-cbc
// and hmac-md5-96), then the bytes the server sends. Every packet read must lie inside the
// receive buffer's limits; once the reader fails, the session is closed and stays closed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_ssh2_harness.h"
#include "platform/net.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"

class IDvSsh2SessionTestAccess {
  public:
    static void SetIncoming(IDvSsh2Session& session, std::unique_ptr<IDvSshCipher> cipher,
                            std::unique_ptr<IDvSshMac> mac, std::unique_ptr<IDvSshCompression> decompressor) {
        session.inCipher_ = std::move(cipher);
        session.inMac_ = std::move(mac);
        session.decompressor_ = std::move(decompressor);
    }
};

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;  // fits the socket buffers: written whole before reading
constexpr int kMaxPackets = 4096;

using fuzz_ssh2::Check;
using fuzz_ssh2::FuzzSession;
using fuzz_ssh2::SocketPair;

void Key(FuzzSession& session, const char* cipherName, const char* macName, bool zlib) {
    static const uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    static const uint8_t kIv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    std::unique_ptr<IDvSshCipher> cipher = CreateCipher(cipherName);
    std::unique_ptr<IDvSshMac> mac = CreateMac(macName);
    Check(cipher && mac && cipher->Init(kKey, kIv, false) && mac->SetKey(kKey, mac->KeyLength()));
    std::unique_ptr<IDvSshCompression> decompressor;
    if (zlib) decompressor = IDvSshZlibDecompressor::Create();
    IDvSsh2SessionTestAccess::SetIncoming(session, std::move(cipher), std::move(mac),
                                          std::move(decompressor));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    SocketPair pair;
    IDvSSH::OPT_BASE methods;
    IDvSSH_CommonOptions options;
    FuzzSession session;
    session.Attach(pair.client, methods.ssh2Methods, &options);
    switch (data[0] & 3) {
        case 1:
            Key(session, "aes128-ctr", "hmac-sha1", false);
            break;
        case 2:
            Key(session, "aes128-ctr", "hmac-sha1", true);
            break;
        case 3:
            Key(session, "3des-cbc", "hmac-md5-96", false);
            break;
        default:
            break;
    }
    Check(ws::send(pair.server, reinterpret_cast<const char*>(data + 1), int(size - 1), 0) == int(size - 1));
    ws::shutdown(pair.server, ws::SD_SEND);
    for (int i = 0; i < kMaxPackets; ++i) {
        const uint8_t* payload = nullptr;
        int32_t length = 0;
        if (!session.ReadPacket(&payload, &length)) {
            Check(session.IsClosed());
            Check(!session.ReadPacket(&payload, &length));
            break;
        }
        Check(length >= 0 && length <= kMaxDecompressedPayloadBytes);
        // A KEXINIT would start an exchange whose replies never come; the rest is dispatched.
        if (length > 0 && payload[0] != SSH_MSG_KEXINIT) session.Dispatch(payload, length);
    }
    return 0;
}
