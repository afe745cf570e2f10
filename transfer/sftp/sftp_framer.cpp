/*
 * Bytes held from earlier calls are completed and delivered first, then whole packets go out
 * straight from the caller's buffer, and the unfinished tail is held for the next call. The sink's
 * pointer is into one of these two buffers, so it must copy what it keeps.
 */
#include "transfer/sftp/sftp_framer.h"

#include <algorithm>

#include "common/big_endian.h"
#include "transfer/sftp/sftp_limits.h"

bool IDvSftpFramer::Refuse() {
    broken_ = true;
    held_.clear();
    // clear() alone would keep the capacity.
    held_.shrink_to_fit();
    return false;
}

bool IDvSftpFramer::Feed(const uint8_t* bytes, size_t length, PacketSink onPacket, void* context) {
    if (broken_) return false;
    size_t pos = 0;
    if (!held_.empty()) {
        // Complete the held packet: its length first, then its body.
        if (held_.size() < 4) {
            const size_t take = std::min(4 - held_.size(), length);
            held_.insert(held_.end(), bytes, bytes + take);
            pos = take;
            if (held_.size() < 4) return true;
        }
        const uint32_t packetLength = LoadUint32(held_.data());
        if (packetLength > kMaxSftpPacket) return Refuse();
        // With 6 bytes held of a 10-byte packet, 4 + 10 - 6 = 8 are missing.
        const size_t missing = 4 + size_t(packetLength) - held_.size();
        const size_t take = std::min(missing, length - pos);
        held_.insert(held_.end(), bytes + pos, bytes + pos + take);
        pos += take;
        if (take < missing) return true;
        onPacket(held_.data() + 4, packetLength, context);
        held_.clear();
    }
    while (length - pos >= 4) {
        const uint32_t packetLength = LoadUint32(bytes + pos);
        if (packetLength > kMaxSftpPacket) return Refuse();
        // The loop condition leaves at least 4 bytes here, so the subtraction cannot wrap.
        if (packetLength > length - pos - 4) break;
        onPacket(bytes + pos + 4, packetLength, context);
        pos += 4 + size_t(packetLength);
    }
    // What is left is one packet's start, its length checked when it is known.
    held_.insert(held_.end(), bytes + pos, bytes + length);
    return true;
}
