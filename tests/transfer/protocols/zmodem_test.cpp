// ZMODEM against a sender and a receiver played by the test, frame by frame: damaged and
// upper-case hex headers, cancels, names that lead out of the folder, resuming, skipped files,
// and a cancel while data arrive on another thread.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/transfer/protocols/transfer_fixture.h"
#include "transfer/protocols/crc16.h"
#include "transfer/protocols/zmodem_download.h"
#include "transfer/protocols/zmodem_upload.h"

namespace {

using transfer_test::TestBytes;

// The sender's and receiver's frames, written here independently of the engines' encoders.
std::string Escape(const std::string& raw) {
    std::string out;
    for (char c : raw) {
        const uint8_t b = uint8_t(c);
        switch (b) {
            case 0x0D:
            case 0x10:
            case 0x11:
            case 0x13:
            case 0x18:
            case 0x8D:
            case 0x90:
            case 0x91:
            case 0x93:
                out += char(ZDLE);
                out += char(b ^ 0x40);
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Bytes4(uint32_t value) {
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

std::string Hex(uint8_t type, uint32_t value, bool upperCase = false) {
    const std::string raw = std::string(1, char(type)) + Bytes4(value);
    const uint16_t crc = UpdateCrc16(0, reinterpret_cast<const uint8_t*>(raw.data()), 5);
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out =
        "**\x18"
        "B";
    for (uint8_t b : raw + char(crc >> 8) + char(crc & 0xFF)) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    out += "\r\n";
    if (type != ZACK && type != ZFIN) out += '\x11';
    return out;
}

uint32_t Crc32(const std::string& bytes) {
    return uint32_t(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

std::string Binary32(uint8_t type, uint32_t value) {
    const std::string raw = std::string(1, char(type)) + Bytes4(value);
    return std::string(
               "*\x18"
               "C") +
           Escape(raw + Bytes4(Crc32(raw)));
}

std::string Subpacket(const std::string& data, uint8_t frameEnd) {
    return Escape(data) + char(ZDLE) + char(frameEnd) + Escape(Bytes4(Crc32(data + char(frameEnd))));
}

std::string FileInformation(const std::string& name, size_t size) {
    return Binary32(ZFILE, 0) +
           Subpacket(name + '\0' + std::to_string(size) + " 0 0 0 1 " + std::to_string(size) + '\0', ZCRCW);
}

// ZRINIT with the flags a receiver answers: full duplex, overlapped I/O, break, CRC-32.
const uint32_t kReceiverFlags = 0x27u << 24;

class ZmodemTest : public transfer_test::TransferFixture {
  protected:
    // A download that has answered the sender's ZRQINIT.
    void Greet(IDvFileTransfer_ZMODEM_DN& transfer) {
        ASSERT_TRUE(Start(transfer));
        EXPECT_EQ(link_.Take(), Hex(ZNAK, 0));
        Feed(transfer, Hex(ZRQINIT, 0));
        EXPECT_EQ(link_.Take(), Hex(ZRINIT, kReceiverFlags));
    }
};

TEST_F(ZmodemTest, DownloadOfOneFileFromGreetingToOverAndOut) {
    const std::string content = TestBytes(4000);
    IDvFileTransfer_ZMODEM_DN transfer(&session_, TRANSFER_OVERWRITE, u"\\My Documents");
    Greet(transfer);
    Feed(transfer, FileInformation("f.bin", content.size()));
    EXPECT_EQ(link_.Take(), Hex(ZRPOS, 0));
    // One frame of four subpackets, each frame end with its own answer.
    const uint8_t ends[] = {ZCRCG, ZCRCQ, ZCRCG, ZCRCE};
    std::string frame = Binary32(ZDATA, 0);
    for (int i = 0; i < 4; ++i)
        frame += Subpacket(content.substr(size_t(i) * 1024, i == 3 ? std::string::npos : 1024), ends[i]);
    // Delivered in small pieces, as a slow link would.
    for (size_t at = 0; at < frame.size(); at += 7) Feed(transfer, frame.substr(at, 7));
    EXPECT_EQ(link_.Take(), Hex(ZACK, 2048));
    // Data for another place than where the file stands are refused with that place.
    Feed(transfer, Binary32(ZDATA, 100) + Subpacket("x", ZCRCW));
    EXPECT_EQ(link_.Take(), Hex(ZRPOS, uint32_t(content.size())));
    Feed(transfer, Hex(ZEOF, uint32_t(content.size())));
    EXPECT_EQ(link_.Take(), Hex(ZRINIT, kReceiverFlags));
    Feed(transfer, Hex(ZFIN, 0));
    EXPECT_EQ(link_.Take(), Hex(ZFIN, 0));
    EXPECT_EQ(Feed(transfer, "O"), 1);
    EXPECT_EQ(Feed(transfer, "Olast login"), 1) << "after OO the bytes are the terminal's";
    window_.Serve(0);
    EXPECT_TRUE(window_.finished);
    EXPECT_FALSE(window_.failed);
    EXPECT_TRUE(ReadHostFile("\\My Documents\\f.bin") == content);
}

TEST_F(ZmodemTest, DamagedHexHeadersAreAnsweredWithZnak) {
    std::string damaged = Hex(ZRQINIT, 0);
    damaged[7] = damaged[7] == '0' ? '1' : '0';
    const std::string cases[] = {damaged, Hex(ZRQINIT, 0x0A0B0C0D, true)};
    for (const std::string& header : cases) {
        IDvFileTransfer_ZMODEM_DN transfer(&session_, TRANSFER_OVERWRITE, u"\\My Documents");
        ASSERT_TRUE(Start(transfer));
        link_.Take();
        Feed(transfer, header);
        EXPECT_EQ(link_.Take(), Hex(ZNAK, 0)) << header;
        EXPECT_EQ(transfer.failed.load(), 0);
    }
}

TEST_F(ZmodemTest, FiveCansAbort) {
    UseManualClock();
    IDvFileTransfer_ZMODEM_DN transfer(&session_, TRANSFER_OVERWRITE, u"\\My Documents");
    Greet(transfer);
    Feed(transfer, std::string(4, '\x18'));
    EXPECT_EQ(transfer.failed.load(), 0);
    Feed(transfer, std::string(1, '\x18'));
    EXPECT_NE(transfer.failed.load(), 0);
    EXPECT_EQ(transfer.result.load(), TRANSFER_ABORTED);
    EXPECT_EQ(link_.Take(), std::string(10, '\x18') + std::string(10, '\b'));
    // The failure shows once the host has been quiet for a while.
    platform::AdvanceManualClock(2000);
    transfer.OnTimer();
    window_.Serve(0);
    EXPECT_TRUE(window_.failed);
    ASSERT_FALSE(window_.statuses.empty());
    EXPECT_TRUE(window_.statuses.back() == u"File transfer aborted.");
    // No file had been named and an abort has no text of its own.
    EXPECT_TRUE(window_.lastName == u"Error!");
}

TEST_F(ZmodemTest, AFailureBeforeAnyFileShowsItsTextAsTheName) {
    UseManualClock();
    IDvFileTransfer_ZMODEM_DN transfer(&session_, TRANSFER_OVERWRITE, u"\\My Documents");
    Greet(transfer);
    Feed(transfer, FileInformation("..", 3));
    platform::AdvanceManualClock(2000);
    transfer.OnTimer();
    window_.Serve(0);
    EXPECT_TRUE(window_.failed);
    EXPECT_TRUE(window_.lastName == u"Invalid file transfer command received.");
    EXPECT_TRUE(window_.statuses.back() == u"File transfer aborted.");
}

// A sender that falls silent mid-file: each period asks again where it stands, the fifteenth
// ends the transfer.
TEST_F(ZmodemTest, FifteenSilentPeriodsEndTheTransfer) {
    UseManualClock();
    IDvFileTransfer_ZMODEM_DN transfer(&session_, TRANSFER_OVERWRITE, u"\\My Documents");
    Greet(transfer);
    Feed(transfer, FileInformation("t.bin", 10));
    link_.Take();
    Silence(transfer, 14);
    EXPECT_FALSE(window_.failed);
    EXPECT_EQ(link_.Take(), [] {
        std::string asked;
        for (int i = 0; i < 14; ++i) asked += Hex(ZRPOS, 0);
        return asked;
    }());
    ASSERT_FALSE(window_.statuses.empty());
    EXPECT_TRUE(window_.statuses.back() == u"Timeout #13");
    Silence(transfer, 1);
    EXPECT_TRUE(window_.failed);
    EXPECT_EQ(window_.cancelled, 1);
    // The abort closed the file, so the text stands in for its name.
    EXPECT_TRUE(window_.lastName == u"Too many timeouts.");
    EXPECT_TRUE(window_.statuses.back() == u"File transfer aborted.");
}

// A sender that only announces the same file again and again makes no progress: the silent
// periods still run out.
TEST_F(ZmodemTest, TheSameFileAnnouncedAgainIsNoProgress) {
    UseManualClock();
    IDvFileTransfer_ZMODEM_DN transfer(&session_, TRANSFER_OVERWRITE, u"\\My Documents");
    Greet(transfer);
    Feed(transfer, FileInformation("t.bin", 10));
    Feed(transfer, Binary32(ZDATA, 0) + Subpacket("abc", ZCRCW));
    link_.Take();
    for (int i = 0; i < 15 && !window_.failed; ++i) {
        link_.Take();  // the time-out's own ZRPOS
        Feed(transfer, FileInformation("t.bin", 10));
        // Where the file stands: its data so far are kept.
        EXPECT_EQ(link_.Take(), Hex(ZRPOS, 3));
        Silence(transfer, 1);
    }
    EXPECT_TRUE(window_.failed);
    EXPECT_EQ(transfer.result.load(), TRANSFER_TOO_MANY_TIMEOUTS);
}

// Data past the announced length and its slack fail the transfer; up to there they are kept.
TEST_F(ZmodemTest, DataFarPastTheAnnouncedLengthFail) {
    IDvFileTransfer_ZMODEM_DN transfer(&session_, TRANSFER_OVERWRITE, u"\\My Documents");
    Greet(transfer);
    Feed(transfer, FileInformation("g.bin", 10));
    link_.Take();
    const std::string block(1024, 'g');
    std::string frame = Binary32(ZDATA, 0);
    const int64_t blocks = (10 + kZmodemLengthSlackBytes) / 1024;
    for (int64_t i = 0; i < blocks; ++i) frame += Subpacket(block, ZCRCG);
    Feed(transfer, frame);
    EXPECT_EQ(transfer.failed.load(), 0);
    Feed(transfer, Subpacket(block, ZCRCG));
    EXPECT_NE(transfer.failed.load(), 0);
    EXPECT_EQ(transfer.result.load(), TRANSFER_INVALID_COMMAND);
    EXPECT_EQ(ReadHostFile("\\My Documents\\g.bin").size(), size_t(blocks * 1024));
}

// A sender's name keeps only its last component; one that is no file name aborts.
TEST_F(ZmodemTest, NamesFromTheSenderStayInTheFolder) {
    struct Case {
        std::string name;
        const char* stored;  // under the folder, or null when the transfer aborts
    };
    const Case cases[] = {{"../../x", "x"},    {"/etc/y", "y"}, {"a\\b\\..\\z", "z"}, {"..", nullptr},
                          {"sub/..", nullptr}, {"", nullptr},   {"dir/", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDvFileTransfer_ZMODEM_DN transfer(&session_, TRANSFER_OVERWRITE, u"\\My Documents\\in");
        std::filesystem::create_directories(Host("\\My Documents\\in"));
        Greet(transfer);
        Feed(transfer, FileInformation(c.name, 3));
        if (c.stored != nullptr) {
            EXPECT_EQ(link_.Take(), Hex(ZRPOS, 0));
            EXPECT_TRUE(std::filesystem::exists(Host(std::string("\\My Documents\\in\\") + c.stored)));
            EXPECT_EQ(transfer.failed.load(), 0);
        } else {
            EXPECT_NE(transfer.failed.load(), 0);
            EXPECT_EQ(transfer.result.load(), TRANSFER_INVALID_COMMAND);
            EXPECT_EQ(link_.Take(), std::string(10, '\x18') + std::string(10, '\b'));
        }
    }
    // Nothing was made beside the folder.
    size_t entries = 0;
    for (auto& entry : std::filesystem::recursive_directory_iterator(Host("\\My Documents"))) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u + 3u);  // in, x, y, z
}

TEST_F(ZmodemTest, AnExistingFileIsResumedWithoutOverwrite) {
    WriteHostFile("\\My Documents\\r.bin", "12345");
    IDvFileTransfer_ZMODEM_DN transfer(&session_, 0, u"\\My Documents");
    Greet(transfer);
    Feed(transfer, FileInformation("r.bin", 8));
    EXPECT_EQ(link_.Take(), Hex(ZRPOS, 5));
    Feed(transfer, Binary32(ZDATA, 5) + Subpacket("678", ZCRCW));
    EXPECT_EQ(link_.Take(), Hex(ZACK, 8));
    Feed(transfer, Hex(ZEOF, 8));
    EXPECT_EQ(ReadHostFile("\\My Documents\\r.bin"), "12345678");
}

TEST_F(ZmodemTest, ADamagedSubpacketIsAskedForAgain) {
    IDvFileTransfer_ZMODEM_DN transfer(&session_, TRANSFER_OVERWRITE, u"\\My Documents");
    Greet(transfer);
    Feed(transfer, FileInformation("d.bin", 6));
    link_.Take();
    std::string bad = Subpacket("abc", ZCRCG);
    bad.back() ^= 0x01;
    Feed(transfer, Binary32(ZDATA, 0) + bad);
    EXPECT_EQ(link_.Take(), Hex(ZRPOS, 0));
    Feed(transfer, Binary32(ZDATA, 0) + Subpacket("abc", ZCRCG) + Subpacket("def", ZCRCE));
    EXPECT_EQ(link_.Take(), "");
    Feed(transfer, Hex(ZEOF, 6));
    EXPECT_EQ(ReadHostFile("\\My Documents\\d.bin"), "abcdef");
}

TEST_F(ZmodemTest, ASkippedFileMakesTheNextOneStart) {
    WriteHostFile("\\My Documents\\a.txt", "aaa");
    WriteHostFile("\\My Documents\\b.txt", "bb");
    IDvStringArray files;
    files.Add(u"a.txt");
    files.Add(u"b.txt");
    IDvFileTransfer_ZMODEM_UP transfer(&session_, u"\\My Documents", files);
    ASSERT_TRUE(Start(transfer));
    EXPECT_EQ(link_.Take(), "rz\r" + Hex(ZRQINIT, 0));
    Feed(transfer, Hex(ZRINIT, kReceiverFlags));
    const std::string first = link_.Take();
    EXPECT_EQ(first.substr(0, 3),
              "*\x18"
              "C");
    EXPECT_NE(first.find(std::string("a.txt\0"
                                     "3 0 0 0 2 5\0",
                                     18)),
              std::string::npos);
    Feed(transfer, Hex(ZSKIP, 0));
    const std::string second = link_.Take();
    EXPECT_NE(second.find(std::string("b.txt\0"
                                      "2 0 0 0 1 2\0",
                                      18)),
              std::string::npos);
    window_.Serve(0);
    ASSERT_FALSE(window_.statuses.empty());
    EXPECT_TRUE(window_.statuses.back() == u"Skipped by remote.");
    // The receiver takes b.txt from its start: the data follow, then ZEOF.
    Feed(transfer, Hex(ZRPOS, 0));
    EXPECT_EQ(link_.Take(), Binary32(ZDATA, 0) + Subpacket("bb", ZCRCW));
    Feed(transfer, Hex(ZACK, 2));
    EXPECT_EQ(link_.Take(), Binary32(ZDATA, 2) + Subpacket("", ZCRCE) + Hex(ZEOF, 2));
    Feed(transfer, Hex(ZRINIT, kReceiverFlags));
    EXPECT_EQ(link_.Take(), Hex(ZFIN, 0));
    Feed(transfer, Hex(ZFIN, 0));
    EXPECT_EQ(link_.Take(), "OO");
    window_.Serve(0);
    EXPECT_TRUE(window_.finished);
}

// The receiver repositions while the streaming thread is stuck in a send (an SSH channel
// without window): the receive thread goes on at once, and after the subpacket in flight the
// link sees only the answer to the ZRPOS, from the new place.
TEST_F(ZmodemTest, RepositioningWhileStreamingNeitherStallsNorSendsStaleData) {
    const std::string content = TestBytes(64 * 1024);
    WriteHostFile("\\My Documents\\s.bin", content);
    IDvStringArray files;
    files.Add(u"s.bin");
    auto transfer = std::make_unique<IDvFileTransfer_ZMODEM_UP>(&session_, u"\\My Documents", files);
    ASSERT_TRUE(Start(*transfer));
    Feed(*transfer, Hex(ZRINIT, kReceiverFlags));
    Feed(*transfer, Hex(ZRPOS, 0));
    Feed(*transfer, Hex(ZACK, 1024));
    Feed(*transfer, Hex(ZACK, 2048));
    link_.Take();
    // The fourth ZDATA streams; its first send is held.
    link_.hold = true;
    const int before = link_.sends.load();
    Feed(*transfer, Hex(ZACK, 3072));
    ASSERT_TRUE(window_.RunUntil([&] { return link_.sends.load() > before; }, 10));
    const auto start = std::chrono::steady_clock::now();
    Feed(*transfer, Hex(ZRPOS, 2048));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    link_.hold = false;
    const std::string answer = Binary32(ZDATA, 2048) + Subpacket(content.substr(2048, 1024), ZCRCW);
    ASSERT_TRUE(window_.RunUntil(
        [&] {
            const std::string sent = link_.Sent();
            return sent.size() >= answer.size() &&
                   sent.compare(sent.size() - answer.size(), answer.size(), answer) == 0;
        },
        10));
    // Nothing follows the answer: the run that the ZRPOS ended sent no more.
    window_.Serve(50);
    const std::string sent = link_.Take();
    EXPECT_EQ(sent.substr(sent.size() - answer.size()), answer);
    EXPECT_EQ(sent.find(Binary32(ZDATA, 2048)), sent.size() - answer.size());
    Feed(*transfer, Hex(ZACK, 3072));
    EXPECT_EQ(link_.Take().substr(0, 12), Binary32(ZDATA, 3072).substr(0, 12));
    transfer.reset();
}

// Data keep arriving on a link thread while the user cancels and the window deletes the
// transfer: nothing runs on a closed file or a freed transfer (run under the sanitizers).
TEST_F(ZmodemTest, CancelWhileDataArrive) {
    auto* transfer = new IDvFileTransfer_ZMODEM_DN(&session_, TRANSFER_OVERWRITE, u"\\My Documents");
    Greet(*transfer);
    Feed(*transfer, FileInformation("c.bin", 1 << 30));
    link_.Take();
    std::string frame = Binary32(ZDATA, 0);
    const std::string block = TestBytes(1024);
    for (int i = 0; i < 64; ++i) frame += Subpacket(block, ZCRCG);
    // The receive path's slot and its mark of being inside the transfer, as the terminal's
    // receive path keeps them.
    std::atomic<IDvFileTransfer*> slot = transfer;
    std::atomic<int> inside = 0;
    std::atomic<bool> stop = false;
    std::atomic<int> rounds = 0;
    std::thread receiver([&] {
        while (!stop.load()) {
            ++inside;
            if (IDvFileTransfer* t = slot.load()) Feed(*t, frame);
            --inside;
            ++rounds;
        }
    });
    while (rounds.load() < 3) window_.Serve(1);
    uint8_t wait = 0;
    EXPECT_TRUE(transfer->Cancel(&wait));
    const int cancelledAt = rounds.load();
    while (rounds.load() < cancelledAt + 3) window_.Serve(1);
    slot = nullptr;
    while (inside.load() > 0) window_.Serve(1);
    transfer->DetachReceiver();
    delete transfer;
    stop = true;
    receiver.join();
    EXPECT_EQ(window_.cancelled, 1);
    EXPECT_FALSE(window_.finished);
}

}  // namespace
