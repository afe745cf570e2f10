// The SSH-1 packet checks: the CRC-32 as SSH-1 peers compute it, and the body checks on every
// length at and around the limits, a flipped check and a cut body.
#include <gtest/gtest.h>

#include <vector>

#include "common/big_endian.h"
#include "ssh/ssh1/ssh1_limits.h"
#include "ssh/ssh1/ssh1_packet.h"

namespace {

// A cleartext body (padding zeroed) of that length, its type and data all 0x41.
std::vector<uint8_t> Body(uint32_t length) {
    std::vector<uint8_t> body(Ssh1BodyBytes(length), 0);
    const size_t padding = 8 - length % 8;
    for (size_t i = padding; i + 4 < body.size(); ++i) body[i] = 0x41;
    StoreUint32(body.data() + body.size() - 4, Ssh1Crc32(body.data(), body.size() - 4));
    return body;
}

TEST(Ssh1Packet, CrcIsTheUninvertedRegister) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Ssh1Crc32(check, sizeof check), 0x2dfd2d88U);
    EXPECT_EQ(Ssh1Crc32(nullptr, 0), 0U);
}

TEST(Ssh1Packet, BodyChecks) {
    const struct {
        uint32_t length;
        Ssh1BodyCheck result;
    } cases[] = {{0, Ssh1BodyCheck::kBadLength},
                 {4, Ssh1BodyCheck::kBadLength},
                 {5, Ssh1BodyCheck::kOk},
                 {8, Ssh1BodyCheck::kOk},
                 {kMaxSsh1PacketLength, Ssh1BodyCheck::kOk},
                 {kMaxSsh1PacketLength + 1, Ssh1BodyCheck::kBadLength}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> body = c.length >= 5 ? Body(c.length) : std::vector<uint8_t>(8, 0);
        std::span<const uint8_t> payload;
        EXPECT_EQ(CheckSsh1Body(c.length, body, &payload), c.result);
        if (c.result == Ssh1BodyCheck::kOk) {
            EXPECT_EQ(payload.size(), c.length - 4);
            EXPECT_EQ(payload[0], 0x41);
        }
    }
    std::vector<uint8_t> flipped = Body(20);
    flipped[10] ^= 0x80;
    std::span<const uint8_t> payload;
    EXPECT_EQ(CheckSsh1Body(20, flipped, &payload), Ssh1BodyCheck::kBadCrc);
    const std::vector<uint8_t> whole = Body(20);
    EXPECT_EQ(CheckSsh1Body(20, {whole.data(), whole.size() - 1}, &payload), Ssh1BodyCheck::kBadLength);
}

}  // namespace
