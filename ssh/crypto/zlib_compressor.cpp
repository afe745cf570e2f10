/*
 * Deflates each payload into another packet, starting with room equal to the input length and
 * growing it until a flush leaves space unused; one stream serves the object's whole life, so
 * packets must be compressed in sending order.
 */
#include <new>

#include "ssh/crypto/ssh_compression.h"
#include "ssh/crypto/ssh_limits.h"

namespace {
// Room added when deflate still has output to give but no input left.
constexpr int32_t kFlushGrowth = 16;
}  // namespace

std::unique_ptr<IDvSshZlibCompressor> IDvSshZlibCompressor::Create(IDvWipingZlibMemory::Release release) {
    std::unique_ptr<IDvSshZlibCompressor> compressor(new (std::nothrow) IDvSshZlibCompressor(release));
    if (!compressor) return nullptr;
    compressor->memory_.Attach(compressor->stream_);
    if (deflateInit(&compressor->stream_, Z_DEFAULT_COMPRESSION) != Z_OK) return nullptr;
    return compressor;
}

IDvSshZlibCompressor::~IDvSshZlibCompressor() {
    deflateEnd(&stream_);
}

bool IDvSshZlibCompressor::Compress(IDvSshPacket& target, const IDvSshPacket& source, int32_t& length) {
    if (length < 0 || length > source.payloadLength) return false;
    // ReserveSsh2Payload works from size and may drop the old bytes, so target and source must be
    // different packets.
    target.size = kPacketHeaderBytes + length;
    target.payloadLength = length;
    if (!target.ReserveSsh2Payload()) return false;
    stream_.next_in = source.Payload();
    stream_.avail_in = uInt(length);
    int32_t produced = 0;
    int32_t room = length;
    for (;;) {
        // Set anew each round, as Extend may have moved the block.
        stream_.next_out = target.Payload() + produced;
        stream_.avail_out = uInt(room - produced);
        const int result = deflate(&stream_, Z_PARTIAL_FLUSH);
        produced = room - int32_t(stream_.avail_out);
        if (result != Z_OK && result != Z_BUF_ERROR) return false;
        // With room left after a flush, deflate has given everything.
        if (stream_.avail_in == 0 && stream_.avail_out > 0) break;
        // Z_BUF_ERROR is "no progress": only a lack of output room may cause it.
        if (result == Z_BUF_ERROR && stream_.avail_out > 0) return false;
        if (produced > kMaxCompressedPayloadBytes) return false;
        // A 10-byte payload that fills its 10 bytes with no input left gets room 26; if nothing
        // was pending, the next deflate gives Z_BUF_ERROR with space free and the loop ends.
        const int32_t growth = stream_.avail_in > 0 ? int32_t(stream_.avail_in) : kFlushGrowth;
        if (!target.Extend(growth)) return false;
        room += growth;
    }
    // Extend counted the whole room into size, so both lengths are cut back here.
    target.size = kPacketHeaderBytes + produced;
    target.payloadLength = produced;
    length = produced;
    return true;
}
