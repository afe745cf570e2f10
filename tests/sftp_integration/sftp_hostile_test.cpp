// The SFTP client against a server whose answers misbehave (tests/peers/hostile_sftp.sh): answers
// cut into single bytes, an answer after the request gave up, a length of almost 4 GiB, a
// count beyond its bytes, names that would leave the folder, another protocol version, and
// the connection dropped while an answer is awaited; and listings a server would make endless
// (READDIR answered for ever, huge names, links never resolved), which end at their bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/peers/peer.h"
#include "tests/sftp_integration/sftp_session_fixture.h"
#include "transfer/sftp/sftp_limits.h"

namespace {

constexpr char kUser[] = "u";
constexpr char kPassword[] = "sftp";
// The server's delay for /late and /drop, and the client's time-out that /late outlasts.
constexpr double kDelaySeconds = 1.5;
constexpr int kShortTimeout = 300;

class HostileSftpTest : public SftpSessionTest {
  protected:
    IDvSftpClient* ConnectTo(int version = 3) {
        std::string error;
        const peers::Peer* server =
            peers::Shared("hostile_sftp.sh",
                          {"--password", std::string(kUser) + ":" + kPassword, "--version",
                           std::to_string(version), "--delay", std::to_string(kDelaySeconds)},
                          &error);
        EXPECT_NE(server, nullptr) << error;
        if (!server) return nullptr;
        return Connect(server->Port(), kUser, kPassword);
    }
    bool List(const char16_t* folder, std::vector<IDvSftpEntry>& entries) {
        entries.clear();
        return client_->ListFolder(folder, entries);
    }
};

TEST_F(HostileSftpTest, AnswersCutIntoSingleBytesAreReassembled) {
    ASSERT_NE(ConnectTo(), nullptr);
    std::vector<IDvSftpEntry> entries;
    ASSERT_TRUE(List(u"/split", entries));
    EXPECT_EQ(Names(entries), (std::vector<std::u16string>{u"one", u"two"}));
    IDvWideString path(u"/split/x/..");
    ASSERT_TRUE(client_->RealPath(path));
    EXPECT_EQ(std::u16string(path.Text()), u"/split");
}

TEST_F(HostileSftpTest, ALateAnswerIsDroppedWholeAndTheNextRequestSucceeds) {
    ASSERT_NE(ConnectTo(), nullptr);
    client_->SetTimeout(kShortTimeout);
    EXPECT_FALSE(client_->OpenDir(u"/late"));
    EXPECT_FALSE(client_->ChannelLost());
    // The same request again: the first one's answer arrives during this wait, carrying the
    // old id, and must not end it; only its own answer, a whole delay after it was sent, does.
    client_->SetTimeout(9000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client_->OpenDir(u"/late"));
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(int(kDelaySeconds * 1000) - 50));
    EXPECT_TRUE(client_->CloseDir());
    std::vector<IDvSftpEntry> entries;
    ASSERT_TRUE(List(u"/home/u", entries));
    EXPECT_EQ(Names(entries), (std::vector<std::u16string>{u"a.c", u"b", u"src"}));
}

TEST_F(HostileSftpTest, AnOverlongAnswerFailsWithoutBeingAllocatedAndEndsTheClient) {
    ASSERT_NE(ConnectTo(), nullptr);
    std::vector<IDvSftpEntry> entries;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(List(u"/huge", entries));
    // Refused at once, not after the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(client_->ChannelLost());
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(List(u"/home/u", entries));
}

TEST_F(HostileSftpTest, ACountBeyondItsBytesAndNamesOutsideTheFolderAreBounded) {
    ASSERT_NE(ConnectTo(), nullptr);
    std::vector<IDvSftpEntry> entries;
    ASSERT_TRUE(List(u"/overflow", entries));
    EXPECT_EQ(Names(entries), (std::vector<std::u16string>{u"first", u"second"}));
    // "../x", "a/b", ".", ".." and "" name nothing inside the folder.
    ASSERT_TRUE(List(u"/names", entries));
    EXPECT_EQ(Names(entries), (std::vector<std::u16string>{u"ok"}));
}

// The process's resident memory in KiB, from /proc.
long ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Each listing ends within its time, says it was cut short, keeps what came, and leaves the
// client usable; the huge names stay within the name bytes bound in memory too.
TEST_F(HostileSftpTest, ListingsThatWouldNotEndStopAtTheirBounds) {
    ASSERT_NE(ConnectTo(), nullptr);
    constexpr int kListingMs = 1500;
    client_->SetListingTimeout(kListingMs);
    struct Case {
        const char16_t* folder;
        size_t atLeast;  // entries
    };
    const Case cases[] = {{u"/endless", 2}, {u"/bignames", 2}, {u"/links", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder, c.folder + std::char_traits<char16_t>::length(c.folder)));
        std::vector<IDvSftpEntry> entries;
        const long before = ResidentKib();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(List(c.folder, entries));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kListingMs + 1000));
        EXPECT_TRUE(client_->CutShort());
        EXPECT_GE(entries.size(), c.atLeast);
        size_t nameBytes = 0;
        for (const IDvSftpEntry& e : entries) nameBytes += e.name.size() * sizeof(char16_t);
        EXPECT_LE(nameBytes, kMaxSftpListingNameBytes);
        EXPECT_LT(ResidentKib() - before, 64 * 1024);
        std::vector<IDvSftpEntry> home;
        ASSERT_TRUE(List(u"/home/u", home));
        EXPECT_FALSE(client_->CutShort());
        EXPECT_EQ(Names(home), (std::vector<std::u16string>{u"a.c", u"b", u"src"}));
    }
}

TEST_F(HostileSftpTest, AnotherVersionIsRefused) {
    EXPECT_EQ(ConnectTo(4), nullptr);
    // The session itself goes on.
    EXPECT_FALSE(session_->IsClosed());
}

TEST_F(HostileSftpTest, TheConnectionDroppedDuringAnAnswerFailsTheRequestAsALostChannel) {
    ASSERT_NE(ConnectTo(), nullptr);
    std::vector<IDvSftpEntry> entries;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(List(u"/drop", entries));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_TRUE(client_->ChannelLost());
    EXPECT_FALSE(List(u"/home/u", entries));
    WaitRun();
}

}  // namespace
