// Feeds hostile bytes to the SFTP client's receiving side: the stream framer, then every packet
// read as the answer to a request of each kind.
//
// Input: one byte giving the size of the pieces the stream arrives in (1 to 256), then the
// stream. Whatever it holds, the framer keeps no more than one bounded packet, and the answers
// never list a name that leads out of the folder, nor more entries than they have room for.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "transfer/sftp/sftp_answer.h"
#include "transfer/sftp/sftp_framer.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr uint8_t kPending[] = {SSH_FXP_INIT,     SSH_FXP_OPENDIR, SSH_FXP_READDIR, SSH_FXP_CLOSE,
                                SSH_FXP_REALPATH, SSH_FXP_STAT,    SSH_FXP_READLINK};
constexpr size_t kRoom = 50;

void OnPacket(const uint8_t* packet, size_t length, void* /*context*/) {
    for (const uint8_t pending : kPending) {
        IDvSftpAnswer answer;
        const uint32_t id = length >= 5 ? uint32_t(packet[1]) << 24 | uint32_t(packet[2]) << 16 |
                                              uint32_t(packet[3]) << 8 | packet[4]
                                        : 0;
        if (!ReadSftpAnswer(packet, length, pending, id, 65001, pending == SSH_FXP_READDIR ? kRoom : 1,
                            answer))
            continue;
        Check(answer.entries.size() <= (pending == SSH_FXP_READDIR ? kRoom : 1));
        if (pending != SSH_FXP_READDIR) continue;
        for (const IDvSftpEntry& entry : answer.entries) {
            Check(!entry.name.empty() && entry.name != u"." && entry.name != u"..");
            Check(entry.name.find(u'/') == std::u16string::npos);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = size_t(data[0]) + 1;
    IDvSftpFramer framer;
    for (size_t pos = 1; pos < size; pos += piece) {
        const size_t n = std::min(piece, size - pos);
        if (!framer.Feed(data + pos, n, OnPacket, nullptr)) break;
    }
    return 0;
}
