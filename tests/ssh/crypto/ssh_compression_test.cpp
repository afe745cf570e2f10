// "zlib" compression: one stream per direction across packets, output growth on both sides,
// and the failures that must end a session (corrupt data, an inflated payload past the limit).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ssh/crypto/ssh_compression.h"
#include "ssh/crypto/ssh_limits.h"
#include "ssh/options/method_names.h"
#include "tests/ssh/crypto/test_bytes.h"

namespace {

// Sends payloads through the zlib compressor and decompressor packet by packet and checks the
// bytes, the lengths and the room left in the packets. Fill builds a source packet, setting its
// sizes before it reserves the payload because the reserve call takes no length; Compress and
// Decompress each wrap one call. An object carries one running stream, so packets must be inflated
// in the order they were compressed, by a decompressor that has seen the earlier ones. Tests of
// failures and limits therefore start with new objects.
void Fill(IDvSshPacket& packet, const Bytes& payload) {
    packet.size = kPacketHeaderBytes + int32_t(payload.size());
    packet.payloadLength = int32_t(payload.size());
    uint8_t* at = packet.ReserveSsh2Payload();
    ASSERT_TRUE(at);
    if (!payload.empty()) std::memcpy(at, payload.data(), payload.size());
}

Bytes Compress(IDvSshZlibCompressor& compressor, const Bytes& payload) {
    IDvSshPacket source, target;
    Fill(source, payload);
    int32_t length = int32_t(payload.size());
    // The length works both ways: payload size going in, compressed size coming out. The target's
    // own size fields have to agree with it.
    EXPECT_TRUE(compressor.Compress(target, source, length));
    EXPECT_EQ(target.payloadLength, length);
    EXPECT_EQ(target.size, kPacketHeaderBytes + length);
    EXPECT_GE(target.capacity, target.size + kPacketTailRoom);  // padding and MAC still fit
    return Bytes(target.Payload(), target.Payload() + length);
}

// The pointer and length go in describing the compressed data and come back describing the
// inflated data, which is copied so the result does not depend on the decompressor's memory. On
// failure the output vector is left as it was.
bool Decompress(IDvSshZlibDecompressor& decompressor, const Bytes& compressed, Bytes& out) {
    const uint8_t* payload = compressed.data();
    int32_t length = int32_t(compressed.size());
    if (!decompressor.Decompress(payload, length)) return false;
    out.assign(payload, payload + length);
    return true;
}

// The generator's sequence is fixed by the C++ standard, so a given seed yields the same bytes on
// every run.
Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = uint8_t(generator());
    return out;
}

TEST(Compression, PacketsRoundTripThroughOneStreamPerDirection) {
    auto compressor = IDvSshZlibCompressor::Create();
    auto decompressor = IDvSshZlibDecompressor::Create();
    ASSERT_TRUE(compressor && decompressor);
    EXPECT_STREQ(compressor->Name(), "zlib");
    EXPECT_STREQ(decompressor->Name(), "zlib");
    const Bytes kPayloads[] = {
        FromText("ls -l\r"),
        Bytes(60000, 'a'),      // inflates to far more than twice its compressed size
        RandomBytes(32768, 1),  // incompressible: the compressed form is larger
        Bytes(),                // an empty payload still flushes
        FromText("ls -l\r"),    // the dictionary runs on: shorter the second time
        RandomBytes(17, 2),
    };
    size_t firstSize = 0;
    for (size_t i = 0; i < std::size(kPayloads); ++i) {
        SCOPED_TRACE(i);
        const Bytes compressed = Compress(*compressor, kPayloads[i]);
        if (i == 0) firstSize = compressed.size();
        // The two-byte zlib header goes out once per stream, with the first packet, so this repeat
        // of the same text does without it.
        if (i == 4) {
            EXPECT_LT(compressed.size(), firstSize);
        }
        // Random bytes do not shrink, and block headers and the flush come on top, so the target
        // needs more room than the source.
        if (i == 2) {
            EXPECT_GT(compressed.size(), kPayloads[i].size());
        }
        Bytes out;
        ASSERT_TRUE(Decompress(*decompressor, compressed, out));
        EXPECT_EQ(out, kPayloads[i]);
    }
}

TEST(Compression, EachPacketEndsWithAPartialFlushAPlainInflaterReads) {
    auto compressor = IDvSshZlibCompressor::Create();
    const Bytes first = Compress(*compressor, FromText("first packet"));
    // Zeroed so that the allocator fields are null, which makes zlib use its default allocator.
    z_stream stream = {};
    ASSERT_EQ(inflateInit(&stream), Z_OK);
    uint8_t out[64];
    stream.next_in = const_cast<uint8_t*>(first.data());
    stream.avail_in = uInt(first.size());
    stream.next_out = out;
    stream.avail_out = sizeof out;
    // Z_OK and not Z_STREAM_END: the packet ends in a flush while the stream stays open, yet all
    // input is used and the whole text is out without waiting for a later packet.
    EXPECT_EQ(inflate(&stream, Z_SYNC_FLUSH), Z_OK);
    EXPECT_EQ(stream.avail_in, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out - stream.avail_out), "first packet");
    inflateEnd(&stream);
}

TEST(Compression, CorruptDataAndOversizedResultsFail) {
    auto compressor = IDvSshZlibCompressor::Create();
    Bytes corrupt = Compress(*compressor, FromText("some text that will be damaged in transit"));
    // Inflating checks the header first, so this damage is found at once. The checksum would not
    // help, since it comes at the end of a stream and these are only flushed.
    corrupt[0] ^= 0xFF;  // the zlib header
    auto decompressor = IDvSshZlibDecompressor::Create();
    Bytes out;
    EXPECT_FALSE(Decompress(*decompressor, corrupt, out));

    // A small payload that inflates past the limit.
    auto fresh = IDvSshZlibCompressor::Create();
    // Zeros shrink so far that a payload one byte over the limit arrives in under 4096 bytes. The
    // size of the input gives no warning, so the limit has to apply to the inflated output.
    const Bytes big = Compress(*fresh, Bytes(kMaxDecompressedPayloadBytes + 1, 0));
    EXPECT_LT(big.size(), 4096u);
    auto receiver = IDvSshZlibDecompressor::Create();
    EXPECT_FALSE(Decompress(*receiver, big, out));

    // Exactly the limit is accepted.
    auto exact = IDvSshZlibCompressor::Create();
    const Bytes atLimit = Compress(*exact, Bytes(kMaxDecompressedPayloadBytes, 7));
    auto accepting = IDvSshZlibDecompressor::Create();
    ASSERT_TRUE(Decompress(*accepting, atLimit, out));
    EXPECT_EQ(out.size(), size_t(kMaxDecompressedPayloadBytes));
}

// What the streams handed back when they ended: every block, as it was when freed.
std::vector<Bytes> released;
// Passed to Create as the function that frees stream memory, so it has to free the block as well
// as record it. The copy comes first because the block may not be read after the free.
void Keep(void* block, size_t size) {
    released.emplace_back(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
    std::free(block);
}

TEST(Compression, StreamMemoryIsClearedBeforeItIsFreed) {
    // A password request passes through both streams; their history held it in clear.
    const std::string secret = "correct horse battery staple";
    const Bytes request = FromText("alice ssh-connection password " + secret);
    // The list is global, so blocks from an earlier run of this test in the same process have to
    // go first.
    released.clear();
    {
        // The inner scope destroys both objects, so their memory has been handed to Keep before
        // the list is examined.
        auto compressor = IDvSshZlibCompressor::Create(Keep);
        auto decompressor = IDvSshZlibDecompressor::Create(Keep);
        ASSERT_TRUE(compressor && decompressor);
        Bytes inflated;
        ASSERT_TRUE(Decompress(*decompressor, Compress(*compressor, request), inflated));
        EXPECT_EQ(inflated, request);
    }
    // With an empty list the loop below would pass without checking a single block.
    ASSERT_FALSE(released.empty());
    const Bytes needle = FromText(secret);
    for (const Bytes& block : released) {
        // Reports a surviving password by itself; the all-zero check after it is stricter and
        // covers the rest of the history too.
        EXPECT_EQ(std::search(block.begin(), block.end(), needle.begin(), needle.end()), block.end());
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST(Compression, EachObjectDoesOnlyItsOwnDirection) {
    auto compressor = IDvSshZlibCompressor::Create();
    auto decompressor = IDvSshZlibDecompressor::Create();
    IDvSshPacket source, target;
    Fill(source, FromText("x"));
    int32_t length = 1;
    // Both classes offer both calls, and the one for the other direction returns false.
    EXPECT_FALSE(decompressor->Compress(target, source, length));
    const uint8_t* payload = source.Payload();
    EXPECT_FALSE(compressor->Decompress(payload, length));
    // A length the source does not hold is refused.
    length = 2;
    // The source holds one byte and two are asked for.
    EXPECT_FALSE(compressor->Compress(target, source, length));
    EXPECT_STREQ(GetCompressionName(0), "none");
    EXPECT_STREQ(GetCompressionName(1), "zlib");
    EXPECT_EQ(GetCompressionName(2), nullptr);
}

TEST(Packet, ExtendKeepsTheBytesAndTheTailRoom) {
    IDvSshPacket packet;
    Fill(packet, FromText("abc"));
    // 100 calls of 3 bytes on top of the first 3 make 303. Each returned pointer is used before
    // the next call, since growing may move the buffer.
    for (int i = 0; i < 100; ++i) {
        uint8_t* at = packet.Extend(3);
        ASSERT_TRUE(at);
        std::memcpy(at, "abc", 3);
    }
    EXPECT_EQ(packet.payloadLength, 303);
    EXPECT_EQ(packet.size, kPacketHeaderBytes + 303);
    EXPECT_GE(packet.capacity, packet.size + kPacketTailRoom);
    for (int i = 0; i < 303; ++i) EXPECT_EQ(packet.Payload()[i], "abc"[i % 3]);
    EXPECT_FALSE(packet.Extend(-1));
    // Added to 303 this would overflow a 32-bit length, so it has to be refused up front. Both
    // refusals leave the payload length at 303.
    EXPECT_FALSE(packet.Extend(INT32_MAX));
    EXPECT_EQ(packet.payloadLength, 303);
}

}  // namespace
