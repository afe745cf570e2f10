// Feeds a ZMODEM peer's bytes to the receiving and the sending engine: hex and binary headers
// with either CRC, escaped subpackets with every frame end, cancels, and anything else.
//
// Input: one byte of configuration, then the peer's bytes, handed over in pieces of varying
// size. Configuration bits:
//   0: upload (the engine sends "\src\a.bin" and reads the receiver's headers),
//   1: overwrite existing files (a download),
//   2: a time-out after the bytes (the engine asks again).
// A download writes nothing outside "\in", whatever names the sender gives.
#include <cstdint>

#include "fuzz/fuzz_transfer_peer.h"
#include "transfer/protocols/transfer_factories.h"
#include "transfer/protocols/zmodem_download.h"
#include "transfer/protocols/zmodem_upload.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    static fuzz_transfer::Peer peer(10);
    peer.Begin();
    const uint8_t config = data[0];
    {
        IDvFileTransfer* transfer = nullptr;
        if ((config & 1) != 0) {
            IDvStringArray files;
            files.Add(u"a.bin");
            transfer = new IDvFileTransfer_ZMODEM_UP(&peer.session, u"\\src", files);
        } else {
            transfer = new IDvFileTransfer_ZMODEM_DN(&peer.session,
                                                     (config & 2) != 0 ? TRANSFER_OVERWRITE : 0, u"\\in");
        }
        transfer->Start(nullptr);
        fuzz_transfer::FeedInPieces(*transfer, data + 1, size - 1);
        if ((config & 4) != 0) transfer->OnTimeout();
        delete transfer;
    }
    peer.CheckNothingNewOutsideIn();
    return 0;
}
