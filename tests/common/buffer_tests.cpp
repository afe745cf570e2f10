/*
 * Checks how the growable byte buffer and the packet buffer get memory, keep their contents and
 * refuse bad input. The first two tests fill and enlarge a buffer to see which old bytes move
 * along. The packet tests append fields one after another, then compare length, capacity and raw
 * bytes with values worked out by hand. After a refused call the earlier bytes and length must be
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/strings.h"

namespace {

TEST(ByteBuffer, ReserveCarriesTheAskedPart) {
    struct Case {
        // Bytes to carry over from the old block; -1 carries the whole old capacity, here 50.
        int32_t keep;
        int copied;
    };
    for (const Case& c : {Case{10, 10}, Case{-1, 50}, Case{50, 50}, Case{0, 0}, Case{49, 49}}) {
        IDvByteBuffer b;
        ASSERT_NE(b.Reserve(50, 0), nullptr);
        for (int i = 0; i < 50; ++i) b.data[i] = BYTE(i + 1);
        ASSERT_NE(b.Reserve(100, c.keep), nullptr);
        EXPECT_EQ(b.capacity, 100);
        // Compare only the part that must have been carried over.
        for (int i = 0; i < c.copied; ++i) EXPECT_EQ(b.data[i], BYTE(i + 1)) << "keep " << c.keep;
    }
}

TEST(ByteBuffer, ReserveSmallerKeepsTheBlock) {
    IDvByteBuffer b;
    BYTE* block = b.Reserve(32, 0);
    // A smaller request returns the same block, so pointers into it stay good.
    EXPECT_EQ(b.Reserve(8, 0), block);
    EXPECT_EQ(b.capacity, 32);
    b.Free();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
}

TEST(PacketBuffer, GrowsInMultiplesOf64) {
    IDvPacketBuffer p;
    // Just the low byte is stored: 0x1FF becomes 0xFF.
    EXPECT_EQ(p.PutByte(0x1FF), 1);
    EXPECT_EQ(p.capacity, 64);
    EXPECT_EQ(p.data[0], 0xFF);
    ASSERT_NE(p.Reserve(64), nullptr);
    EXPECT_EQ(p.capacity, 64);
    // One byte past 64 moves to the next multiple, 128.
    ASSERT_NE(p.Reserve(65), nullptr);
    EXPECT_EQ(p.capacity, 128);
    EXPECT_EQ(p.length, 1);
    EXPECT_EQ(p.data[0], 0xFF);
}

TEST(PacketBuffer, BigEndianFieldsAndPatch) {
    IDvPacketBuffer p;
    EXPECT_EQ(p.PutUint32(0), 1);  // a count filled in later
    EXPECT_EQ(p.PutUint32(0x01020304), 1);
    EXPECT_EQ(p.PutBytes("xyz", 3), 1);
    p.PatchUint32(0, 0xA1B2C3D4);
    const BYTE expected[] = {0xA1, 0xB2, 0xC3, 0xD4, 1, 2, 3, 4, 'x', 'y', 'z'};
    ASSERT_EQ(p.length, int32_t(sizeof expected));
    EXPECT_EQ(std::memcmp(p.data, expected, sizeof expected), 0);

    for (int32_t offset : {p.length - 2, p.length - 3, -1}) {
        // A patch needs four bytes inside the length of 11. Offsets 9 and 8 would end at 13 and
        // 12, and -1 starts before the data.
        p.PatchUint32(offset, 0xFFFFFFFF);
        EXPECT_EQ(std::memcmp(p.data, expected, sizeof expected), 0) << offset;
    }
    // Offset 7 is the last that fits, covering bytes 7 to 10.
    p.PatchUint32(p.length - 4, 0x41424344);
    EXPECT_EQ(std::memcmp(p.data + p.length - 4, "ABCD", 4), 0);
}

TEST(PacketBuffer, PutBytesRefusesBadLengths) {
    IDvPacketBuffer p;
    p.PutBytes("ab", 2);
    EXPECT_EQ(p.PutBytes("x", -1), 0);
    EXPECT_EQ(p.PutBytes("x", INT32_MAX - 1), 0);  // length + n leaves the 32-bit range
    EXPECT_EQ(p.PutBytes("x", INT32_MAX), 0);
    EXPECT_EQ(p.length, 2);
    EXPECT_EQ(p.capacity, 64);
    EXPECT_EQ(p.PutBytes(nullptr, 0), 1);
    EXPECT_EQ(p.length, 2);
}

TEST(PacketBuffer, LongMessageKeepsEveryByte) {
    IDvPacketBuffer p;
    std::vector<BYTE> expected;
    for (int i = 0; i < 1000; ++i) {
        p.PutByte(uint32_t(i));
        expected.push_back(BYTE(i));
    }
    ASSERT_EQ(p.length, 1000);
    // 1000 rounded up to a multiple of 64 is 16 * 64.
    EXPECT_EQ(p.capacity, 1024);
    EXPECT_EQ(std::memcmp(p.data, expected.data(), expected.size()), 0);
}

}  // namespace
