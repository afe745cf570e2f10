// Feeds an SCP source's channel data to the download engine: C, D, E and T records, warning and
// error lines, file data and the status bytes after them, in pieces of varying size.
//
// Input: the channel's bytes. Nothing is written outside "\in", whatever names the records
// give.
#include <cstdint>

#include "fuzz/fuzz_transfer_peer.h"
#include "transfer/protocols/scp_download.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;

// The download without a channel: the records come straight from the input.
class RecordFeed : public IDvFileTransfer_SCP_DN {
  public:
    explicit RecordFeed(IDvTerminalSession* session) {
        Init(session, u"\\in", TRANSFER_OVERWRITE);
        // Any top-level name, and the pattern matcher on every one of them.
        Requested().Add(u"dir/[!.]*[a-c\\]]?");
        Requested().Add(u"*");
    }
    int Receive(const uint8_t* bytes, int length) {
        OnChannelData(bytes, length);
        return length;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    static fuzz_transfer::Peer peer;
    peer.Begin();
    {
        RecordFeed transfer(&peer.session);
        fuzz_transfer::FeedInPieces(transfer, data, size);
    }
    peer.CheckNothingNewOutsideIn();
    return 0;
}
