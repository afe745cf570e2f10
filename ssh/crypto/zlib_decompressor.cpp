#include <new>

#include "ssh/crypto/ssh_compression.h"
#include "ssh/crypto/ssh_limits.h"

namespace {
// Room added when inflate still has output to give but no input left.
constexpr int32_t kFlushGrowth = 1024;
// The buffer never grows past the limit plus one byte: one byte over shows the overflow.
constexpr int32_t kMaxBuffer = kMaxDecompressedPayloadBytes + 1;
}  // namespace

std::unique_ptr<IDvSshZlibDecompressor> IDvSshZlibDecompressor::Create(IDvWipingZlibMemory::Release release) {
    std::unique_ptr<IDvSshZlibDecompressor> decompressor(new (std::nothrow) IDvSshZlibDecompressor(release));
    if (!decompressor) return nullptr;
    decompressor->memory_.Attach(decompressor->stream_);
    if (inflateInit(&decompressor->stream_) != Z_OK) return nullptr;
    return decompressor;
}

IDvSshZlibDecompressor::~IDvSshZlibDecompressor() {
    inflateEnd(&stream_);
}

bool IDvSshZlibDecompressor::Decompress(const uint8_t*& payload, int32_t& length) {
    if (length < 0 || (length > 0 && !payload)) return false;
    int32_t wanted = length > kMaxBuffer / 2 ? kMaxBuffer : 2 * length;
    if (wanted < kFlushGrowth) wanted = kFlushGrowth;
    if (!output_.Reserve(wanted, 0)) return false;
    stream_.next_in = const_cast<Bytef*>(payload);
    stream_.avail_in = uInt(length);
    int32_t produced = 0;
    for (;;) {
        stream_.next_out = output_.data + produced;
        stream_.avail_out = uInt(output_.capacity - produced);
        const int result = inflate(&stream_, Z_PARTIAL_FLUSH);
        produced = output_.capacity - int32_t(stream_.avail_out);
        if (produced > kMaxDecompressedPayloadBytes) return false;
        // Z_BUF_ERROR (no progress) is the normal end when all input was used; anything else
        // but Z_OK (corrupt data, a stream that ends) fails.
        if (result != Z_OK && result != Z_BUF_ERROR) return false;
        if (stream_.avail_in == 0 && stream_.avail_out > 0) break;
        if (result == Z_BUF_ERROR && stream_.avail_out > 0) return false;
        if (output_.capacity >= kMaxBuffer) return false;
        // At least doubling, so that a payload that inflates a thousandfold costs a few copies.
        int64_t grown = int64_t(output_.capacity) + (stream_.avail_in > 0 ? stream_.avail_in : kFlushGrowth);
        if (grown < 2 * int64_t(output_.capacity)) grown = 2 * int64_t(output_.capacity);
        if (grown > kMaxBuffer) grown = kMaxBuffer;
        if (!output_.Reserve(int32_t(grown), produced)) return false;
    }
    payload = output_.data;
    length = produced;
    return true;
}
