// XMODEM against a sender and a receiver played by the test: block numbers across the wrap,
// the block formats, repeats, damaged blocks, cancels, and a link that holds a send.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/transfer/protocols/transfer_fixture.h"
#include "transfer/protocols/crc16.h"
#include "transfer/protocols/xmodem_download.h"
#include "transfer/protocols/xmodem_upload.h"

namespace {

using transfer_test::TestBytes;

const std::string kAck(1, char(XMODEM_ACK));
const std::string kNak(1, char(XMODEM_NAK));
const std::string kEot(1, char(XMODEM_EOT));

enum class Check { Sum, Crc };

std::string Block(uint8_t number, const std::string& data, Check check = Check::Crc) {
    std::string block(1, data.size() == 1024 ? char(XMODEM_STX) : char(XMODEM_SOH));
    block += char(number);
    block += char(255 - number);
    block += data;
    if (check == Check::Sum) {
        uint8_t sum = 0;
        for (char c : data) sum = uint8_t(sum + uint8_t(c));
        block += char(sum);
    } else {
        const uint16_t crc =
            UpdateCrc16(0, reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()));
        block += char(crc >> 8);
        block += char(crc & 0xFF);
    }
    return block;
}

class XmodemTest : public transfer_test::TransferFixture {};

// 300 blocks: the sender repeats block 255 (its ACK was lost), which must be taken as a
// repeat although the expected number has wrapped to 0.
TEST_F(XmodemTest, DownloadAcrossTheBlockNumberWrapWithALostAck) {
    const std::string content = TestBytes(300 * 128);
    IDvFileTransfer_XMODEM_DN transfer(&session_, u"\\My Documents", u"x.bin");
    ASSERT_TRUE(Start(transfer));
    EXPECT_EQ(link_.Take(), "C");
    for (int i = 0; i < 300; ++i) {
        const std::string block = Block(uint8_t(i + 1), content.substr(size_t(i) * 128, 128));
        // Split across receive calls, as a link delivers it.
        Feed(transfer, block.substr(0, 50));
        Feed(transfer, block.substr(50));
        ASSERT_EQ(link_.Take(), kAck) << "block " << i + 1;
        if (i + 1 == 255) {
            Feed(transfer, block);
            ASSERT_EQ(link_.Take(), kAck) << "repeat of block 255";
        }
    }
    Feed(transfer, kEot);
    EXPECT_EQ(link_.Take(), kNak);
    EXPECT_FALSE(window_.finished);
    Feed(transfer, kEot);
    EXPECT_EQ(link_.Take(), kAck);
    window_.Serve(0);
    EXPECT_TRUE(window_.finished);
    EXPECT_FALSE(window_.failed);
    EXPECT_EQ(ReadHostFile("\\My Documents\\x.bin"), content);
}

TEST_F(XmodemTest, DamagedAndUnexpectedBlocks) {
    const std::string data = TestBytes(128);
    std::string badCrc = Block(1, data);
    badCrc.back() ^= 1;
    std::string badComplement = Block(1, data);
    badComplement[2] ^= 1;
    struct Case {
        const char* what;
        std::string block;
        std::string answer;
        bool fails;
    };
    const Case cases[] = {
        {"bad CRC", badCrc, kNak, false},
        {"bad complement", badComplement, kNak, false},
        {"block ahead", Block(3, data), std::string(5, char(XMODEM_CAN)), true},
        {"block 0 before 1", Block(0, data), kAck, false},  // a repeat of the block before 1
    };
    for (const Case& c : cases) {
        IDvFileTransfer_XMODEM_DN transfer(&session_, u"\\My Documents", u"y.bin");
        ASSERT_TRUE(Start(transfer));
        link_.Take();
        Feed(transfer, c.block);
        EXPECT_EQ(link_.Take(), c.answer) << c.what;
        EXPECT_EQ(transfer.failed.load() != 0, c.fails) << c.what;
        if (c.fails) {
            EXPECT_EQ(transfer.result.load(), TRANSFER_UNEXPECTED_RESPONSE);
        }
    }
}

// A block that the link holds (a slow serial line) holds no lock: the UI thread's time-out
// handling goes through while the receive thread is still sending.
TEST_F(XmodemTest, ASendHeldByTheLinkLeavesTheTransferFree) {
    WriteHostFile("\\My Documents\\h.bin", TestBytes(4096));
    IDvFileTransfer_XMODEM_UP transfer(&session_, u"\\My Documents", u"h.bin", false);
    ASSERT_TRUE(Start(transfer));
    link_.hold = true;
    const int before = link_.sends.load();
    std::thread receiver([&] { Feed(transfer, "C"); });
    std::atomic<bool> over = false;
    // Lets the link go after a while even when the transfer is stuck, so the test ends.
    std::thread release([&] {
        for (int i = 0; i < 300 && !over.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        link_.hold = false;
    });
    EXPECT_TRUE(window_.RunUntil([&] { return link_.sends.load() > before; }, 10));
    const auto start = std::chrono::steady_clock::now();
    transfer.OnTimeout();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    over = true;
    release.join();
    receiver.join();
    EXPECT_EQ(link_.Take().substr(0, 3), std::string("\x01\x01\xFE"));
}

TEST_F(XmodemTest, TwoCancelsAbortADownload) {
    IDvFileTransfer_XMODEM_DN transfer(&session_, u"\\My Documents", u"z.bin");
    ASSERT_TRUE(Start(transfer));
    Feed(transfer, std::string(1, char(XMODEM_CAN)));
    EXPECT_EQ(transfer.failed.load(), 0);
    Feed(transfer, std::string(1, char(XMODEM_CAN)));
    EXPECT_NE(transfer.failed.load(), 0);
    EXPECT_EQ(transfer.result.load(), TRANSFER_ABORTED);
}

// A sender that knows only checksums answers nothing to 'C': after five silent periods the
// receiver asks with NAK and takes checksum blocks.
TEST_F(XmodemTest, ChecksumSenderStartsAfterTheSixthTimeout) {
    IDvFileTransfer_XMODEM_DN transfer(&session_, u"\\My Documents", u"s.bin");
    ASSERT_TRUE(Start(transfer));
    std::string asked = link_.Take();
    for (int i = 0; i < 6; ++i) {
        transfer.OnTimeout();
        asked += link_.Take();
    }
    EXPECT_EQ(asked, "CCCCCC" + kNak);
    const std::string data = TestBytes(128, 3);
    Feed(transfer, Block(1, data, Check::Sum));
    EXPECT_EQ(link_.Take(), kAck);
    Feed(transfer, kEot + kEot);
    EXPECT_EQ(link_.Take(), kNak + kAck);
    EXPECT_EQ(ReadHostFile("\\My Documents\\s.bin"), data);
}

// 1500 bytes in 1K mode: one 1024-byte block, then four 128-byte blocks (the last padded),
// then EOT; the receiver's ACK of the EOT ends the upload.
TEST_F(XmodemTest, OneKUploadUsesLongBlocksWhileAWholeOneRemains) {
    const std::string content = TestBytes(1500);
    WriteHostFile("\\My Documents\\u.bin", content);
    IDvFileTransfer_XMODEM_UP transfer(&session_, u"\\My Documents", u"u.bin", true);
    ASSERT_TRUE(Start(transfer));
    EXPECT_EQ(link_.Take(), "");
    Feed(transfer, "C");
    EXPECT_EQ(link_.Take(), Block(1, content.substr(0, 1024)));
    for (int i = 0; i < 4; ++i) {
        Feed(transfer, kAck);
        std::string data = content.substr(1024 + size_t(i) * 128, 128);
        data.resize(128, char(XMODEM_PAD));
        EXPECT_EQ(link_.Take(), Block(uint8_t(i + 2), data)) << "block " << i + 2;
    }
    Feed(transfer, kNak);
    std::string last = content.substr(1024 + 3 * 128);
    last.resize(128, char(XMODEM_PAD));
    EXPECT_EQ(link_.Take(), Block(5, last)) << "a NAK repeats the block";
    Feed(transfer, kAck);
    EXPECT_EQ(link_.Take(), kEot);
    Feed(transfer, kAck);
    window_.Serve(0);
    EXPECT_TRUE(window_.finished);
}

TEST_F(XmodemTest, UploadOfAMissingFileFailsAtStart) {
    IDvFileTransfer_XMODEM_UP transfer(&session_, u"\\My Documents", u"none.bin", false);
    EXPECT_FALSE(Start(transfer));
    EXPECT_NE(transfer.failed.load(), 0);
    EXPECT_EQ(transfer.result.load(), TRANSFER_READ_FAILED);
}

}  // namespace
