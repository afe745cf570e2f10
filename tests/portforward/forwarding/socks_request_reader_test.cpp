// The SOCKS request reader fed piece by piece: what it answers, what it takes from a request,
// and what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "portforward/forwarding/socks_request_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Status = IDvSocksRequestReader::Status;

// Feed() drives a reader as a server would: it copies bytes into FreeSpace(), reports their number
// to Received() and collects Answer() after each step, until the status is Done or Failed or the
// pieces run out. The tables compare the status, the joined answers and the host and port with
// what each exchange should give. Further tests cut a request at every position, look at bytes
// beyond its end and check the replies that FormatSocksReply writes.
struct Outcome {
    Status status = Status::NeedMore;
    Bytes answers;  // every answer of the exchange, in order
};

// Feeds the pieces as a client would send them; an answer is followed by a parse of what is
// there already, as the server loop does.
Outcome Feed(IDvSocksRequestReader& reader, const std::vector<Bytes>& pieces) {
    Outcome out;
    for (const Bytes& piece : pieces) {
        // A piece may be larger than the free space, so it can take several rounds.
        size_t offset = 0;
        while (offset < piece.size()) {
            auto room = reader.FreeSpace();
            // No room left while bytes are still waiting means that the request is over the limit,
            // which counts as a failure.
            if (room.empty()) return {Status::Failed, out.answers};
            const size_t n = std::min(room.size(), piece.size() - offset);
            std::memcpy(room.data(), piece.data() + offset, n);
            offset += n;
            int32_t received = int32_t(n);
            // When the greeting and the request {5, 1, 0, 1, ...} arrive in one piece, the first
            // Received() only answers the greeting with {5, 0}. The call with 0 then parses the
            // request that is already buffered; without it the exchange would stay at NeedMore.
            for (;;) {
                out.status = reader.Received(received);
                // Taken before the status is checked, because a refusal such as {5, 0xFF} arrives
                // together with Failed.
                const auto answer = reader.Answer();
                out.answers.insert(out.answers.end(), answer.begin(), answer.end());
                if (out.status != Status::NeedMore) return out;
                if (answer.empty()) break;
                received = 0;
            }
        }
    }
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// SOCKS4 ends its strings with a NUL, while SOCKS5 puts a length byte in front, so those callers
// pass false.
Bytes Text(const std::string& s, bool nul) {
    Bytes b(s.begin(), s.end());
    if (nul) b.push_back(0);
    return b;
}

const Bytes kSocks5Connect = {5, 1, 0, 1, 10, 0, 0, 7, 0x1F, 0x90};  // 10.0.0.7:8080

// Host and port count only for rows that end in Done. A null host stands for the name of 200
// letters that the test builds itself.
struct Case {
    const char* name;
    std::vector<Bytes> pieces;
    bool withPair;
    Status status;
    Bytes answers;
    const char* host;
    int32_t port;
};

TEST(SocksRequestReaderTest, RequestsAndRefusals) {
    // The SOCKS5 login message: its own version 1, then each text after its length, 4 for "user"
    // and 6 for "secret".
    const Bytes userPass = Concat({{1, 4}, Text("user", false), {6}, Text("secret", false)});
    const Case cases[] = {
        {"socks4 user id in two pieces", {{4, 1, 0, 80, 192, 168, 1, 2, 'b', 'o'}, {'b', 0}}, false, Status::Done,
         {}, "192.168.1.2", 80},
        {"socks4a host name", {Concat({{4, 1, 0x01, 0xBB, 0, 0, 0, 1, 0}, Text("example.org", true)})}, false,
         Status::Done, {}, "example.org", 443},
        {"socks4a host in a later piece", {{4, 1, 0, 22, 0, 0, 0, 9, 'u', 0}, Text("h", false), {0}}, false,
         Status::Done, {}, "h", 22},
        {"socks4 address 0.0.0.0", {{4, 1, 0, 80, 0, 0, 0, 0, 0}}, false, Status::Failed, {}, "", 0},
        {"socks4 bind", {{4, 2, 0, 80, 1, 2, 3, 4, 0}}, false, Status::Failed, {}, "", 0},
        {"socks5 methods 2 and 0 choose 0", {{5, 2, 2, 0}, kSocks5Connect}, false, Status::Done, {5, 0},
         "10.0.0.7", 8080},
        {"socks5 greeting and request in one piece", {Concat({{5, 1, 0}, kSocks5Connect})}, false, Status::Done,
         {5, 0}, "10.0.0.7", 8080},
        {"socks5 only method 2 without a pair", {{5, 1, 2}}, false, Status::Failed, {5, 0xFF}, "", 0},
        {"socks5 no methods", {{5, 0}}, false, Status::Failed, {}, "", 0},
        {"socks5 ipv6", {{5, 1, 0}, {5, 1, 0, 4, 0, 0, 0, 0}}, false, Status::Failed, {5, 0}, "", 0},
        {"socks5 bind", {{5, 1, 0}, {5, 2, 0, 1}}, false, Status::Failed, {5, 0}, "", 0},
        {"socks5 domain name of 200 bytes",
         {{5, 1, 0}, Concat({{5, 1, 0, 3, 200}, Bytes(200, 'a'), {0, 80}})}, false, Status::Done, {5, 0},
         nullptr, 80},
        {"other version", {{6, 1}}, false, Status::Failed, {}, "", 0},
        // With a pair set the credentials cannot be skipped.
        {"pair: greeting without method 2", {{5, 1, 0}}, true, Status::Failed, {5, 0xFF}, "", 0},
        {"pair: methods 0 and 2 choose 2", {{5, 2, 0, 2}, userPass, kSocks5Connect}, true, Status::Done,
         {5, 2, 1, 0}, "10.0.0.7", 8080},
        {"pair: wrong password",
         {{5, 1, 2}, Concat({{1, 4}, Text("user", false), {6}, Text("secreT", false)})}, true, Status::Failed,
         {5, 2, 1, 1}, "", 0},
        {"pair: socks4 refused", {{4, 1, 0, 80, 1, 2, 3, 4, 0}}, true, Status::Failed, {}, "", 0},
        {"pair: socks4a refused", {{4, 1, 0, 80, 0, 0, 0, 1, 0, 'h', 0}}, true, Status::Failed, {}, "", 0},
    };
    IDvSocksCredentials pair{"user", "secret"};
    for (const Case& c : cases) {
        // A null pair means that no login is demanded; with a pair, method 2 is the one accepted
        // way in.
        IDvSocksRequestReader reader(c.withPair ? &pair : nullptr);
        const Outcome out = Feed(reader, c.pieces);
        EXPECT_EQ(out.status, c.status) << c.name;
        EXPECT_EQ(out.answers, c.answers) << c.name;
        if (c.status != Status::Done) continue;
        EXPECT_EQ(reader.Host(), c.host ? c.host : std::string(200, 'a')) << c.name;
        EXPECT_EQ(reader.Port(), c.port) << c.name;
        // These requests end exactly with their last byte, so anything left over would mean a
        // misread length.
        EXPECT_TRUE(reader.Leftover().empty()) << c.name;
    }
}

// After a failure the server sends the final reply of Version(); a refusal that was itself the
// answer of its step ends the exchange with nothing more.
TEST(SocksRequestReaderTest, AFailureReplyFollowsOnlyWhereNoAnswerEndedTheExchange) {
    // The length 9 covers "good", the NUL and "evil", so the name is complete and must be refused
    // for its content.
    const Bytes nulName = Concat({{5, 1, 3, 9}, Text("good", true), Text("evil", false), {0, 80}});
    struct Failure {
        const char* name;
        std::vector<Bytes> pieces;
        bool withPair;
        // 0 means that no final reply is due, matching FormatSocksReply, which returns length 0
        // for that version.
        uint8_t replyVersion;
    };
    // The first two rows have already answered with {5, 0xFF} and {1, 1}, so Version() must be 0.
    // The others fail without an answer to the failing step and keep 5 or 4 for the reply.
    const Failure cases[] = {
        {"method refused", {{5, 1, 2}}, false, 0},
        {"authentication failed", {{5, 1, 2}, Concat({{1, 4}, Text("user", false), {1, 'x'}})}, true, 0},
        {"domain name with a NUL", {{5, 1, 0}, nulName}, false, 5},
        {"empty domain name", {{5, 1, 0}, {5, 1, 0, 3, 0, 0, 80}}, false, 5},
        {"bind", {{5, 1, 0}, {5, 2, 0, 1}}, false, 5},
        {"socks4 bind", {{4, 2, 0, 80, 1, 2, 3, 4, 0}}, false, 4},
    };
    IDvSocksCredentials pair{"user", "secret"};
    for (const Failure& c : cases) {
        IDvSocksRequestReader reader(c.withPair ? &pair : nullptr);
        EXPECT_EQ(Feed(reader, c.pieces).status, Status::Failed) << c.name;
        EXPECT_EQ(reader.Version(), c.replyVersion) << c.name;
    }
}

TEST(SocksRequestReaderTest, EverySplitOfARequestGivesTheSameResult) {
    const Bytes whole = Concat({{5, 1, 0}, {5, 1, 0, 3, 4}, Text("host", false), {0x01, 0xBB}});
    // The 14 bytes give 13 cuts, among them one between greeting and request, several inside the
    // name and one between the two port bytes.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        IDvSocksRequestReader reader(nullptr);
        const Outcome out = Feed(reader, {Bytes(whole.begin(), whole.begin() + long(cut)),
                                          Bytes(whole.begin() + long(cut), whole.end())});
        ASSERT_EQ(out.status, Status::Done) << cut;
        EXPECT_EQ(reader.Host(), "host") << cut;
        EXPECT_EQ(reader.Port(), 443) << cut;
    }
}

TEST(SocksRequestReaderTest, BytesAfterTheRequestAreKeptAndOverlongRequestsFail) {
    IDvSocksRequestReader reader(nullptr);
    // The NUL after the address is an empty user id and completes the request, so "GET" is already
    // the client's own data and must not be lost.
    const Outcome out = Feed(reader, {Concat({{4, 1, 0, 80, 1, 2, 3, 4, 0}, Text("GET", false)})});
    ASSERT_EQ(out.status, Status::Done);
    EXPECT_EQ(Bytes(reader.Leftover().begin(), reader.Leftover().end()), Text("GET", false));

    IDvSocksRequestReader overlong(nullptr);
    // With the 8 bytes before it, this user id exceeds the limit and never ends.
    const Bytes userId(kMaxSocksRequestBytes, 'u');  // no NUL within the limit
    EXPECT_EQ(Feed(overlong, {{4, 1, 0, 80, 1, 2, 3, 4}, userId}).status, Status::Failed);
}

TEST(SocksRequestReaderTest, RepliesHaveTheirVersionsLengths) {
    // Room for the longest reply, the 10 bytes of SOCKS5; SOCKS4 uses 8.
    uint8_t reply[10];
    ASSERT_EQ(FormatSocksReply(4, true, reply), 8);
    EXPECT_EQ(Bytes(reply, reply + 8), (Bytes{0, 0x5A, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(FormatSocksReply(4, false, reply), 8);
    // In SOCKS4 the second byte is the result: 0x5A for granted, 0x5B for refused.
    EXPECT_EQ(reply[1], 0x5B);
    ASSERT_EQ(FormatSocksReply(5, false, reply), 10);
    EXPECT_EQ(Bytes(reply, reply + 10), (Bytes{5, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(FormatSocksReply(0, false, reply), 0);
}

}  // namespace
