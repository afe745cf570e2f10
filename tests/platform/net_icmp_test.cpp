// ICMP echo: real echoes on loopback (an address with no listener answers too, a TTL of 1 is
// enough), the reply buffer's limits, the reading of received packets (echo replies and the
// errors that quote a request), and, in a network namespace of their own, a ping socket of an
// unprivileged user, an echo that gets no answer or is cut off by a close, and a system that
// allows no ICMP socket.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/icmp.h"
#include "platform/kernel.h"
#include "platform/net/icmp_message.h"

namespace {

using platform::net::IcmpReceived;

// Copying the bytes keeps them in network order whatever the host's byte order.
IPAddr Loopback(int last) {
    const uint8_t bytes[4] = {127, 0, 0, uint8_t(last)};
    IPAddr address;
    std::memcpy(&address, bytes, 4);
    return address;
}

struct Echo {
    DWORD count;
    DWORD error;
    ICMP_ECHO_REPLY reply;
    std::vector<uint8_t> data;
};

// Sends one echo and gathers all its results. A ttl of 0 passes no options at all, and a replySize
// of 0 picks a buffer with room for the whole answer.
Echo SendEcho(HANDLE icmp, IPAddr target, WORD size, BYTE ttl = 0, DWORD replySize = 0,
              DWORD timeout = 2000) {
    std::vector<uint8_t> request(size);
    // The letters repeat after 26 bytes, so byte 26 is 'a' again. The pattern makes lost or
    // shifted data visible.
    for (WORD i = 0; i < size; ++i) request[i] = uint8_t('a' + i % 26);
    // Room for the reply record, the echoed data and the extra bytes kept for an ICMP error.
    if (replySize == 0) replySize = DWORD(sizeof(ICMP_ECHO_REPLY) + size + kIcmpErrorDataBytes);
    std::vector<uint8_t> buffer(replySize);
    IP_OPTION_INFORMATION options{ttl, 0, 0, 0, nullptr};
    // Cleared first so that the code read after the call belongs to it.
    SetLastError(0);
    Echo echo{};
    echo.count = IcmpSendEcho(icmp, target, request.data(), size, ttl ? &options : nullptr, buffer.data(),
                              replySize, timeout);
    echo.error = GetLastError();
    if (echo.count == 1) {
        std::memcpy(&echo.reply, buffer.data(), sizeof echo.reply);
        // The data is reached through the pointer in the record, so it must be copied while the
        // buffer still exists.
        const auto* data = static_cast<const uint8_t*>(echo.reply.Data);
        echo.data.assign(data, data + echo.reply.DataSize);
        // Checked here, so each successful echo in any test also proves that its data came back
        // unchanged.
        EXPECT_EQ(echo.data, request);
    }
    return echo;
}

TEST(IcmpEcho, LoopbackAddressesAnswerWithTheirDataAndTtl) {
    HANDLE icmp = IcmpCreateFile();
    ASSERT_NE(icmp, INVALID_HANDLE_VALUE) << "no ICMP socket (" << GetLastError() << ")";
    const struct {
        int last;
        WORD size;
        BYTE ttl;
    } cases[] = {{1, 32, 0}, {1, 4, 0}, {1, 1024, 0}, {2, 64, 0}, {77, 32, 0}, {1, 32, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("127.0.0." + std::to_string(c.last) + " size " + std::to_string(c.size));
        const Echo echo = SendEcho(icmp, Loopback(c.last), c.size, c.ttl);
        ASSERT_EQ(echo.count, 1u) << echo.error;
        EXPECT_EQ(echo.reply.Status, IP_SUCCESS);
        EXPECT_EQ(echo.reply.Address, Loopback(c.last));
        EXPECT_EQ(echo.reply.DataSize, c.size);
        EXPECT_GT(echo.reply.Options.Ttl, 0);
        EXPECT_LT(echo.reply.RoundTripTime, 1000u);
    }
    EXPECT_TRUE(IcmpCloseHandle(icmp));
    // A second close is refused, and an echo on the closed handle fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(IcmpCloseHandle(icmp));
    EXPECT_EQ(SendEcho(icmp, Loopback(1), 32).error, ERROR_INVALID_HANDLE);
}

TEST(IcmpEcho, AReplyBufferTooSmallIsRefused) {
    HANDLE icmp = IcmpCreateFile();
    ASSERT_NE(icmp, INVALID_HANDLE_VALUE);
    const DWORD record = sizeof(ICMP_ECHO_REPLY);
    // There are two limits. Below the record plus the error bytes the call itself is refused.
    // Above that the echo is sent, but 16 bytes after the record cannot hold 32 bytes of data,
    // which gives IP_BUF_TOO_SMALL.
    EXPECT_EQ(SendEcho(icmp, Loopback(1), 32, 0, record + kIcmpErrorDataBytes - 1).error,
              ERROR_INVALID_PARAMETER);
    const Echo small = SendEcho(icmp, Loopback(1), 32, 0, record + 16);
    EXPECT_EQ(small.count, 0u);
    EXPECT_EQ(small.error, IP_BUF_TOO_SMALL);
    // Data of 8 bytes or less fits the smallest buffer.
    EXPECT_EQ(SendEcho(icmp, Loopback(1), 8, 0, record + kIcmpErrorDataBytes).count, 1u);
    IcmpCloseHandle(icmp);
}

// An IPv4 header (20 bytes, protocol ICMP, the TTL) followed by the bytes.
std::vector<uint8_t> WithIpHeader(const std::vector<uint8_t>& icmp, uint8_t ttl = 61) {
    // 0x45 means version 4 and a header of 5 words, 20 bytes. The 1 after the TTL is the protocol
    // number of ICMP. The length and checksum fields stay zero.
    const uint8_t header[20] = {0x45, 0, 0, 0, 0, 0, 0, 0, ttl, 1, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1};
    std::vector<uint8_t> packet(sizeof header + icmp.size());
    std::memcpy(packet.data(), header, sizeof header);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!icmp.empty()) std::memcpy(packet.data() + sizeof header, icmp.data(), icmp.size());
    return packet;
}

TEST(IcmpMessage, RepliesAndQuotedRequestsAreReadWithinTheirBytes) {
    std::vector<uint8_t> request;
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    // Five data bytes make the length odd, so the checksum also has to handle a last byte without
    // a partner.
    platform::net::BuildEchoRequest(0x1234, 7, data, 5, request);
    // Summing a message that already contains its correct checksum gives zero.
    EXPECT_EQ(platform::net::InternetChecksum(request.data(), request.size()), 0);  // RFC 1071 §1
    std::vector<uint8_t> reply = request;
    // Type 0 is an echo reply. The identifier, sequence and data stay as sent, which is how a
    // reply is matched to its request.
    reply[0] = 0;
    IcmpReceived got;
    ASSERT_TRUE(platform::net::ParseIcmpPacket(reply.data(), reply.size(), false, got));
    EXPECT_EQ(got.kind, IcmpReceived::Kind::kEchoReply);
    EXPECT_EQ(got.identifier, 0x1234);
    EXPECT_EQ(got.sequence, 7);
    EXPECT_EQ(got.dataSize, 5u);
    const std::vector<uint8_t> withHeader = WithIpHeader(reply);
    // With true the packet starts with an IP header: the TTL is read from it, and its 20 bytes are
    // not counted as data.
    ASSERT_TRUE(platform::net::ParseIcmpPacket(withHeader.data(), withHeader.size(), true, got));
    EXPECT_EQ(got.ttl, 61);
    EXPECT_EQ(got.dataSize, 5u);

    // Time exceeded quoting the request's IP header and first 8 bytes.
    std::vector<uint8_t> quoted = WithIpHeader(std::vector<uint8_t>(request.begin(), request.begin() + 8), 1);
    // An ICMP error has its own 8-byte header before the quote, giving 36 bytes here and 56 with
    // the outer IP header. Type 11 is time exceeded, and the code stays 0.
    std::vector<uint8_t> exceeded(8 + quoted.size(), 0);
    exceeded[0] = 11;
    std::memcpy(exceeded.data() + 8, quoted.data(), quoted.size());
    const std::vector<uint8_t> packet = WithIpHeader(exceeded);
    ASSERT_TRUE(platform::net::ParseIcmpPacket(packet.data(), packet.size(), true, got));
    EXPECT_EQ(got.kind, IcmpReceived::Kind::kError);
    // The sequence comes from the quoted request, since the error's own header has none.
    EXPECT_EQ(got.sequence, 7);
    EXPECT_EQ(platform::net::IcmpErrorStatus(got.type, got.code), IP_TTL_EXPIRED_TRANSIT);
    // Type 3 is destination unreachable, where code 1 means the host and code 3 the port.
    EXPECT_EQ(platform::net::IcmpErrorStatus(3, 1), IP_DEST_HOST_UNREACHABLE);
    EXPECT_EQ(platform::net::IcmpErrorStatus(3, 3), IP_DEST_PORT_UNREACHABLE);

    // Every cut of the packet is refused, never read past.
    for (size_t size = 0; size < packet.size(); ++size) {
        const std::vector<uint8_t> cut(packet.begin(), packet.begin() + long(size));
        const bool read = platform::net::ParseIcmpPacket(cut.data(), cut.size(), true, got);
        // The result of the parse is tested before the kind, because got still holds values from
        // earlier parses when one fails.
        EXPECT_FALSE(read && got.kind == IcmpReceived::Kind::kError) << size;
    }
    // A header length past the bytes, and one below the minimum.
    for (uint8_t first : {uint8_t(0x4F), uint8_t(0x44), uint8_t(0x65)}) {
        // 0x4F claims 15 words, 60 bytes, more than the 28 passed. 0x44 claims 16, below the
        // minimum of 20. 0x65 has a valid length but is version 6.
        std::vector<uint8_t> bad = packet;
        bad[0] = first;
        EXPECT_FALSE(platform::net::ParseIcmpPacket(bad.data(), 28, true, got)) << int(first);
    }
}

// ---- in a network namespace of their own (run as root with unshare)

bool InChild() {
    // The variable is set only in the command that RunInNamespace builds, so one program can act
    // as both parent and child.
    return std::getenv("PELICAN_ICMP_CHILD") != nullptr;
}

// Runs the tests matching `filter` in a child in a new network namespace, after the shell
// commands `setup` (loopback is brought up first), as the user `user` when given. The child's
// exit status (1 also when its one test did not pass), or -1 when no namespace can be made.
int RunInNamespace(const std::string& setup, const std::string& filter, const std::string& user = "") {
    // Tries an empty namespace first, so that a system without them can be told apart from a
    // failing test.
    if (std::system("unshare -n true 2>/dev/null") != 0) return -1;
    // The process id keeps the files of parallel runs apart.
    const std::string output = ::testing::TempDir() + "icmp_child_" + std::to_string(getpid()) + ".txt";
    std::string run = "/proc/" + std::to_string(getpid()) + "/exe";
    // The path is resolved here because inside the child's shell /proc/self would mean another
    // process. readlink adds no terminator, so the length it returns is used.
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) run = std::string(self, size_t(n));
    std::string as;
    // The user is changed after the setup commands, which need root to write under /proc/sys.
    if (!user.empty()) as = "setpriv --reuid=" + user + " --regid=" + user + " --clear-groups ";
    // The inner script stands in single quotes, so setup may contain double quotes but no single
    // ones. With exec the test program replaces the shell, and its exit status is the one
    // returned.
    const std::string command = "PELICAN_ICMP_CHILD=1 unshare -n sh -c 'ip link set lo up && " + setup +
                                " && exec " + as + run + " --gtest_filter=" + filter + "' >" + output +
                                " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(output.c_str());
    // The shell did not exit normally, for example because a signal ended it, so there is no exit
    // status to pass on.
    if (!WIFEXITED(status)) return 128;
    // The exit status alone is not enough, since it is also 0 when the filter matches nothing or
    // the test skips itself. The output must show one test that passed.
    if (text.find("[  PASSED  ] 1 test.") == std::string::npos || text.find("SKIPPED") != std::string::npos) {
        ADD_FAILURE() << filter << ":\n" << text;
        return 1;
    }
    return WEXITSTATUS(status);
}

TEST(IcmpEcho, ChildrenInTheirOwnNetworkNamespace) {
    // Keeps a child from starting children of its own.
    if (InChild()) GTEST_SKIP();
    if (getuid() != 0) GTEST_SKIP() << "namespaces need root";
    // Opens ping sockets to all groups, among them 65534, which the child runs as.
    const int ping = RunInNamespace("echo \"0 2147483647\" > /proc/sys/net/ipv4/ping_group_range",
                                    "IcmpChild.PingSocket*", "65534");
    if (ping == -1) GTEST_SKIP() << "no network namespaces here";
    EXPECT_EQ(ping, 0) << "ping socket of an unprivileged user";
    // The namespace's kernel now ignores echo requests, so the child gets a socket but no answer.
    EXPECT_EQ(RunInNamespace("echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all", "IcmpChild.NoAnswer*"), 0);
    // A range whose start is above its end contains no group. Without root the child cannot open a
    // raw socket either, so both kinds are refused.
    EXPECT_EQ(
        RunInNamespace("echo \"1 0\" > /proc/sys/net/ipv4/ping_group_range", "IcmpChild.Refused*", "65534"),
        0);
}

TEST(IcmpChild, PingSocketAnswersAnUnprivilegedUser) {
    // In a normal run the network is not set up for this test, so it does nothing outside the
    // child.
    if (!InChild()) GTEST_SKIP();
    HANDLE icmp = IcmpCreateFile();
    ASSERT_NE(icmp, INVALID_HANDLE_VALUE) << GetLastError();
    for (BYTE ttl : {BYTE(0), BYTE(1)}) {
        const Echo echo = SendEcho(icmp, Loopback(1), 48, ttl);
        ASSERT_EQ(echo.count, 1u) << echo.error;
        EXPECT_EQ(echo.reply.Status, IP_SUCCESS);
        EXPECT_EQ(echo.reply.DataSize, 48);
        EXPECT_GT(echo.reply.Options.Ttl, 0);
    }
    IcmpCloseHandle(icmp);
}

TEST(IcmpChild, NoAnswerTimesOutOnThePlatformClockAndACloseEndsTheWait) {
    if (!InChild()) GTEST_SKIP();
    // With a manual clock the timeout passes only when the test advances it, so 5 seconds need not
    // really go by.
    platform::UseManualClock(1000, 0);
    HANDLE icmp = IcmpCreateFile();
    ASSERT_NE(icmp, INVALID_HANDLE_VALUE);
    Echo echo{};
    std::thread waiting([&] { echo = SendEcho(icmp, Loopback(1), 32, 0, 0, 5000); });
    // Gives the thread time to start waiting at tick 1000, which puts its deadline at 6000. If the
    // clock moved first, the deadline would lie later and the two advances would not reach it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platform::AdvanceManualClock(4999);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platform::AdvanceManualClock(1);
    waiting.join();
    EXPECT_EQ(echo.count, 0u);
    EXPECT_EQ(echo.error, IP_REQ_TIMED_OUT);

    // The clock is not advanced again, so this timeout cannot run out and only the close can end
    // the wait. The first thread has been joined, so echo can be used again.
    std::thread cut([&] { echo = SendEcho(icmp, Loopback(1), 32, 0, 0, 60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    IcmpCloseHandle(icmp);
    cut.join();
    EXPECT_EQ(echo.count, 0u);
    EXPECT_EQ(echo.error, ERROR_INVALID_HANDLE);
    // The clock is shared by the process, so the real one is put back for whatever runs next.
    platform::UseRealClock();
}

TEST(IcmpChild, RefusedWhereNeitherSocketKindIsAllowed) {
    if (!InChild()) GTEST_SKIP();
    // Failure is reported as INVALID_HANDLE_VALUE, not null, with the reason in the last error.
    EXPECT_EQ(IcmpCreateFile(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
