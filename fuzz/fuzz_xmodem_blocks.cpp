// Feeds an XMODEM peer's bytes to the receiving and the sending engine: blocks of both sizes
// and check kinds, repeats, damaged numbers, EOT and CAN.
//
// Input: one byte of configuration, then the peer's bytes in pieces of varying size.
// Configuration bits: 0: upload of "\src\a.bin" (1K mode with bit 1); 2: a time-out after the
// bytes. A download's file only ever grows by whole blocks.
#include <cstdint>
#include <filesystem>

#include "fuzz/fuzz_transfer_peer.h"
#include "transfer/protocols/xmodem_download.h"
#include "transfer/protocols/xmodem_upload.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 17;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    static fuzz_transfer::Peer peer(3000);
    peer.Begin();
    const uint8_t config = data[0];
    const bool upload = (config & 1) != 0;
    {
        IDvFileTransfer* transfer = upload ? static_cast<IDvFileTransfer*>(new IDvFileTransfer_XMODEM_UP(
                                                 &peer.session, u"\\src", u"a.bin", (config & 2) != 0))
                                           : new IDvFileTransfer_XMODEM_DN(&peer.session, u"\\in", u"x.bin");
        transfer->Start(nullptr);
        fuzz_transfer::FeedInPieces(*transfer, data + 1, size - 1);
        if ((config & 4) != 0) transfer->OnTimeout();
        delete transfer;
    }
    if (!upload) {
        std::error_code missing;
        const auto written =
            std::filesystem::file_size(std::filesystem::path(FuzzDeviceRoot()) / "in" / "x.bin", missing);
        fuzz_transfer::Check(missing || written % 128 == 0);
    }
    peer.CheckNothingNewOutsideIn();
    return 0;
}
