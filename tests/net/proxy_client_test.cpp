// The client side of the proxy protocols against scripted proxies on loopback: the requests
// sent, every kind of answer, answers split into single bytes, proxies that end early or stay
// silent, and the texts given for each failure.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "net/proxy_messages.h"
#include "net/proxy_settings.h"
#include "platform/clock.h"
#include "tests/net/proxy_fixture.h"

namespace {

using proxy_test::ClientSocket;
using proxy_test::Ending;
using proxy_test::Exchange;
using proxy_test::Pace;
using proxy_test::ScriptedProxy;

// Runs the settings' Connect over real loopback sockets against a proxy that plays a script on its
// own thread, then compares the result text, the reported address and the bytes the proxy
// received. ConnectThrough turns one attempt into an Outcome for most tests. An exchange names how
// many request bytes the proxy reads before it replies, so a wrong size leaves both sides waiting.
// To prove that nothing more was sent, a test closes the client socket and then calls Finish,
// because the proxy reads until the client closes.
constexpr const char* kConnected = "connected";
constexpr const char* kInvalidProxy = "Invalid proxy server address.";
constexpr const char* kCannotConnect = "Cannot connect to proxy server.";
constexpr const char* kInvalidDestination = "Invalid destination address.";
// A well-formed refusal gives this text, while a malformed or cut-off answer mostly gives
// kUnrecognizable. The exceptions are in SOCKS 5: a bad or missing authentication status and a
// reply with the wrong version are reported as rejected.
constexpr const char* kRejected = "Proxy request rejected or failed.";
constexpr const char* kAuthFailed = "Proxy username/password authentication failed.";
constexpr const char* kUnrecognizable = "Unrecognizable response from proxy server.";

// Taking ints lets values such as 0xFF be written without casts, and building the string byte by
// byte keeps zeros, at which a C string literal would end.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

struct Outcome {
    std::string text;     // kConnected or the error text
    std::string address;  // the address text
};

// Connects through the proxy at 127.0.0.1:port with the settings given.
Outcome ConnectThrough(ClientSocket& client, int type, ws::u_short port, const char* destination,
                       int destinationPort, const char* user = nullptr, const char* pass = nullptr) {
    IDvProxySettings settings;
    settings.Set(type, "127.0.0.1", port, nullptr, user, pass);
    IDvByteString error;
    IDvByteString address;
    const bool connected = settings.Connect(client.s, destination, destinationPort, &address, &error);
    // Success and an empty error text must go together, so every attempt made through here checks
    // that as well.
    EXPECT_EQ(connected, error.length == 0) << error.Text();
    return {connected ? kConnected : error.Text(), address.Text()};
}

class ProxyClientTest : public net_test::SocketTest {
  protected:
    // The fixture is built on the thread that runs the test, which is also the client in the tests
    // that pace replies byte by byte. Tests that connect from another thread send replies whole,
    // and then this id is not used.
    pid_t self = net_test::ThreadId();
};

// ---- HTTP

TEST_F(ProxyClientTest, HttpConnectRequestAndAClearChannelAfterTheHead) {
    ScriptedProxy proxy(
        {{0, "HTTP/1.1 200 Connection established\r\nProxy-agent: t\r\n\r\nSSH-2.0-peer\r\n"}}, Pace::Whole,
        Ending::Close, self);
    ClientSocket client;
    EXPECT_EQ(ConnectThrough(client, PROXY_HTTP, proxy.Port(), "gw.example", 2222).text, kConnected);
    // The peer's first bytes arrive in the same send as the head, so a client that read past the
    // blank line would have swallowed them.
    EXPECT_EQ(client.ReadToEnd(), "SSH-2.0-peer\r\n");
    EXPECT_EQ(proxy.Received(), "CONNECT gw.example:2222 HTTP/1.1\r\nHost: gw.example:2222\r\n\r\n");
}

TEST_F(ProxyClientTest, HttpAnswers) {
    struct Case {
        std::string answer;
        const char* expected;
    };
    // Codes 200 and 204 connect, 407 and 502 are refusals, and a missing code is unrecognizable.
    // The protocol name is matched with its case, extra spaces before the code are skipped, and
    // bare newlines end lines too. For the length limit, the status line with its line end takes
    // 17 bytes and the closing line ends take 4, so a filler of the maximum minus 21 makes a head
    // of exactly the maximum.
    const Case cases[] = {
        {"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", kRejected},
        {"HTTP/1.1 502 Bad Gateway\r\n\r\n", kRejected},
        {"HTTP/1.1   204 spaced\n\n", kConnected},
        {"\x01HTTP/1.1 200 OK\r\n\x02\r\n", kConnected},  // control characters are dropped
        {"http/1.1 200 OK\r\n\r\n", kUnrecognizable},
        {"HTTP/1.1\r\n\r\n", kUnrecognizable},
        {"HTTP/1.1 \r\n\r\n", kUnrecognizable},
        {"HTTP/\r\n\r\n", kUnrecognizable},
        {"HTTP/1.1 200 OK", kUnrecognizable},                // ends inside the status line
        {"HTTP/1.1 200 OK\r\nVia: x\r\n", kUnrecognizable},  // ends before the blank line
        {"", kUnrecognizable},
        // A head of the longest length allowed, and one byte longer.
        {"HTTP/1.1 200 OK\r\n" + std::string(size_t(kMaxHttpReplyHeadBytes) - 21, 'h') + "\r\n\r\n",
         kConnected},
        {"HTTP/1.1 200 OK\r\n" + std::string(size_t(kMaxHttpReplyHeadBytes) - 20, 'h') + "\r\n\r\n",
         kUnrecognizable},
    };
    for (const Case& c : cases) {
        // Cutting the answer to 40 characters keeps the longest heads out of the failure message.
        SCOPED_TRACE(c.answer.substr(0, 40));
        // Closing after the answer turns a cut-off head into an end of data, so those cases do not
        // sit waiting for more.
        ScriptedProxy proxy({{0, c.answer}}, Pace::Whole, Ending::Close, self);
        ClientSocket client;
        EXPECT_EQ(ConnectThrough(client, PROXY_HTTP, proxy.Port(), "gw", 23).text, c.expected);
    }
}

TEST_F(ProxyClientTest, DestinationWithALineEndIsRefusedBeforeAnythingIsSent) {
    // The refusal does not depend on the protocol: SOCKS 4a and SOCKS 5 send the name as plain
    // bytes, yet refuse it just as HTTP does. A lone carriage return or newline is enough.
    for (int type : {PROXY_HTTP, PROXY_SOCKS4A, PROXY_SOCKS5})
        for (const char* destination : {"gw\r\nX-Injected: 1", "gw\nGET / HTTP/1.1", "gw\r"}) {
            SCOPED_TRACE(destination);
            ScriptedProxy proxy({{0, "HTTP/1.1 200 OK\r\n\r\n"}}, Pace::Whole, Ending::Close, self);
            ClientSocket client;
            EXPECT_EQ(ConnectThrough(client, type, proxy.Port(), destination, 23).text, kInvalidDestination);
            // The proxy reads until the client closes, so without this Finish would never return.
            ws::closesocket(client.s);
            // This keeps the ClientSocket destructor from closing the same handle number again,
            // which may belong to another socket by then.
            client.s = ws::INVALID_SOCKET;
            EXPECT_EQ(proxy.Finish(), "");
        }
}

// Closing the socket (what a link's Close does) ends a read that waits for the rest of a head.
TEST_F(ProxyClientTest, ClosingTheSocketEndsABlockedHeadRead) {
    // The blank line is missing and the proxy holds the connection open, so neither more data nor
    // an end from the proxy can finish the read.
    ScriptedProxy proxy({{0, "HTTP/1.1 200 OK\r\nVia: x\r\n"}}, Pace::Whole, Ending::Hold, self);
    ClientSocket client;
    std::atomic<pid_t> tid{0};
    std::string text;
    std::thread connect([&] {
        tid = net_test::ThreadId();
        text = ConnectThrough(client, PROXY_HTTP, proxy.Port(), "gw", 23).text;
    });
    // Once the status line has arrived, the client can only sleep in the read of the head.
    while (proxy.RepliesSent() < 1 || !tid) std::this_thread::yield();
    EXPECT_TRUE(net_test::WaitUntilSleeping(tid));
    ws::closesocket(client.s);
    // The join must come before text is read, since the other thread writes it without a lock.
    connect.join();
    EXPECT_EQ(text, kUnrecognizable);
}

// ---- SOCKS 4 and 4a

TEST_F(ProxyClientTest, Socks4ResolvesTheDestinationHereAndReportsItsAddress) {
    // The request is nine bytes: eight fixed ones and the zero that ends an empty user name. The
    // reply is eight bytes, and "hi" behind it already belongs to the peer.
    ScriptedProxy proxy({{9, Bytes({0, 0x5A, 1, 2, 3, 4, 5, 6}) + "hi"}}, Pace::Whole, Ending::Close, self);
    ClientSocket client;
    // The two bytes of this port differ, so sending them in the wrong order would show in the
    // request.
    const Outcome outcome = ConnectThrough(client, PROXY_SOCKS4, proxy.Port(), "localhost", 0x1234);
    EXPECT_EQ(outcome.text, kConnected);
    // This is the address the client resolved itself, not the one in the last bytes of the reply.
    EXPECT_EQ(outcome.address, "127.0.0.1");
    EXPECT_EQ(client.ReadToEnd(), "hi");
    EXPECT_EQ(proxy.Received(), Bytes({4, 1, 0x12, 0x34, 127, 0, 0, 1, 0}));
}

TEST_F(ProxyClientTest, Socks4aSendsNamesAndNotDottedAddresses) {
    struct Case {
        const char* destination;
        std::string request;
    };
    const Case cases[] = {
        {"gw.example", Bytes({4, 1, 0, 23, 0, 0, 0, 1, 0}) + "gw.example" + Bytes({0})},
        {"10.1.2.3", Bytes({4, 1, 0, 23, 10, 1, 2, 3, 0})},
        {"0.0.0.0", Bytes({4, 1, 0, 23, 0, 0, 0, 1, 0}) + "0.0.0.0" + Bytes({0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        // The size comes from the expected request, so the proxy answers only after the whole name
        // and its closing zero have arrived.
        ScriptedProxy proxy({{c.request.size(), Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0})}}, Pace::Whole,
                            Ending::Close, self);
        ClientSocket client;
        const Outcome outcome = ConnectThrough(client, PROXY_SOCKS4A, proxy.Port(), c.destination, 23);
        EXPECT_EQ(outcome.text, kConnected);
        // The address stays empty even for a dotted destination, unlike with plain SOCKS 4.
        EXPECT_EQ(outcome.address, "");
        EXPECT_EQ(proxy.Received(), c.request);
    }
}

TEST_F(ProxyClientTest, Socks4Replies) {
    struct Case {
        std::string reply;
        Pace pace;
        const char* expected;
    };
    // The first byte must be 0, and the second is 0x5A when granted. Sending single bytes makes
    // the client collect the eight bytes over several reads, and a reply that ends after seven is
    // not taken as an answer even though its code says granted.
    const Case cases[] = {
        {Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0}), Pace::ByteByByte, kConnected},
        {Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}), Pace::Whole, kRejected},
        {Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}), Pace::ByteByByte, kRejected},
        {Bytes({4, 0x5A, 0, 0, 0, 0, 0, 0}), Pace::Whole, kUnrecognizable},
        {Bytes({0, 0x5A, 0, 0, 0, 0, 0}), Pace::ByteByByte, kUnrecognizable},  // ends one byte short
    };
    for (const Case& c : cases) {
        ScriptedProxy proxy({{9, c.reply}}, c.pace, Ending::Close, self);
        ClientSocket client;
        EXPECT_EQ(ConnectThrough(client, PROXY_SOCKS4, proxy.Port(), "127.0.0.1", 23).text, c.expected);
    }
}

TEST_F(ProxyClientTest, Socks4RefusesTheNullDestination) {
    // With no exchanges the proxy never answers, so the error can only come from the client's own
    // check of the address.
    ScriptedProxy proxy({}, Pace::Whole, Ending::Hold, self);
    ClientSocket client;
    EXPECT_EQ(ConnectThrough(client, PROXY_SOCKS4, proxy.Port(), "0.0.0.0", 23).text, kInvalidDestination);
    ws::closesocket(client.s);
    EXPECT_EQ(proxy.Finish(), "");
}

// ---- SOCKS 5

const std::string kGreeting = Bytes({5, 1, 0});
// The bytes are the version, the number of methods offered and the methods: 0 for no
// authentication, 2 for user name and password. Setting a user name makes the client offer both.
const std::string kGreetingWithUser = Bytes({5, 2, 0, 2});
// The name goes out as address type 3 behind a single length byte, so it may have at most 255
// bytes. The port follows with its high byte first: port 22 becomes 0, 22.
std::string ConnectRequest(const std::string& name, int port) {
    return Bytes({5, 1, 0, 3, int(name.size())}) + name + Bytes({port >> 8, port & 0xFF});
}
const std::string kBoundIpv4 = Bytes({5, 0, 0, 1, 10, 0, 0, 9, 0x10, 0x00});

TEST_F(ProxyClientTest, Socks5WithoutAuthenticationWholeAndByteByByte) {
    for (Pace pace : {Pace::Whole, Pace::ByteByByte}) {
        const std::string request = ConnectRequest("gw.example", 22);
        ScriptedProxy proxy({{3, Bytes({5, 0})}, {request.size(), kBoundIpv4 + "SSH-2.0-x"}}, pace,
                            Ending::Close, self);
        ClientSocket client;
        EXPECT_EQ(ConnectThrough(client, PROXY_SOCKS5, proxy.Port(), "gw.example", 22).text, kConnected);
        // The client must consume the bound address and port in full but nothing beyond them, or
        // this text would start wrongly.
        EXPECT_EQ(client.ReadToEnd(), "SSH-2.0-x");
        EXPECT_EQ(proxy.Received(), kGreeting + request);
    }
}

TEST_F(ProxyClientTest, Socks5WithUserNameAndALongBoundNameWholeAndByteByByte) {
    // Version 1, then the user name and the password, each behind its own length byte.
    const std::string auth = Bytes({1, 3}) + "ann" + Bytes({6}) + "secret";
    // A dotted destination is sent as address type 1 with four raw bytes instead of as a name.
    const std::string request = Bytes({5, 1, 0, 1, 10, 1, 2, 3, 0, 22});
    // A bound address given as a 200-character name.
    const std::string reply = Bytes({5, 0, 0, 3, 200}) + std::string(200, 'b') + Bytes({0, 1});
    for (Pace pace : {Pace::Whole, Pace::ByteByByte}) {
        ScriptedProxy proxy({{4, Bytes({5, 2})}, {auth.size(), Bytes({1, 0})}, {request.size(), reply + "x"}},
                            pace, Ending::Close, self);
        ClientSocket client;
        EXPECT_EQ(
            ConnectThrough(client, PROXY_SOCKS5_AUTH, proxy.Port(), "10.1.2.3", 22, "ann", "secret").text,
            kConnected);
        EXPECT_EQ(client.ReadToEnd(), "x");
        EXPECT_EQ(proxy.Received(), kGreetingWithUser + auth + request);
    }
}

TEST_F(ProxyClientTest, Socks5MethodAndAuthenticationAnswers) {
    // No password is given in these cases, and it is sent as a field of length 0.
    const std::string auth = Bytes({1, 3}) + "ann" + Bytes({0});
    struct Case {
        const char* user;
        std::vector<Exchange> script;
        const char* expected;
    };
    // The user name, not the proxy type, decides which greeting is sent, hence requests of 3 or 4
    // bytes under the same type. 0xFF means that the proxy accepts none of the offered methods.
    // Status 1 is an authentication failure, but a status with the wrong version or cut short
    // counts as a rejection.
    const Case cases[] = {
        {nullptr, {{3, Bytes({5, 2})}}, kUnrecognizable},  // user names asked for, none set
        {nullptr, {{3, Bytes({5, 0xFF})}}, kRejected},
        {nullptr, {{3, Bytes({4, 0})}}, kUnrecognizable},
        {nullptr, {{3, Bytes({5})}}, kUnrecognizable},
        {"ann", {{4, Bytes({5, 2})}, {auth.size(), Bytes({1, 1})}}, kAuthFailed},
        {"ann", {{4, Bytes({5, 2})}, {auth.size(), Bytes({2, 0})}}, kRejected},
        {"ann", {{4, Bytes({5, 2})}, {auth.size(), Bytes({1})}}, kRejected},
    };
    for (const Case& c : cases) {
        ScriptedProxy proxy(c.script, Pace::Whole, Ending::Close, self);
        ClientSocket client;
        EXPECT_EQ(ConnectThrough(client, PROXY_SOCKS5, proxy.Port(), "gw", 22, c.user).text, c.expected);
    }
}

TEST_F(ProxyClientTest, Socks5Replies) {
    const std::string request = ConnectRequest("gw", 22);
    struct Case {
        std::string reply;
        Pace pace;
        const char* expected;
    };
    // The address type sets how much is still to be read: 16 bytes for type 4, then 2 for the
    // port. An unknown type such as 7 gives no length, so the reply cannot be understood. A
    // refusal is reported only after the whole reply has been read, which is why the last case,
    // refused but cut short, is unrecognizable. A wrong version is reported as rejected.
    const Case cases[] = {
        {Bytes({5, 0, 0, 4}) + std::string(16, '\0') + Bytes({0, 1}), Pace::ByteByByte, kConnected},
        {Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), Pace::Whole, kRejected},
        {Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), Pace::ByteByByte, kRejected},
        {Bytes({4, 0, 0, 1, 0, 0, 0, 0, 0, 0}), Pace::Whole, kRejected},
        {Bytes({5, 0, 0, 7, 0, 0, 0, 0, 0, 0}), Pace::Whole, kUnrecognizable},
        {Bytes({5, 0, 0, 3, 0, 0, 0}), Pace::Whole, kUnrecognizable},  // a name of no bytes
        {Bytes({5, 0, 0, 1}), Pace::ByteByByte, kUnrecognizable},      // ends inside the head
        {Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0}), Pace::ByteByByte, kUnrecognizable},
        {Bytes({5, 5, 0, 1, 0, 0}), Pace::Whole, kUnrecognizable},  // refused, but cut short
    };
    for (const Case& c : cases) {
        ScriptedProxy proxy({{3, Bytes({5, 0})}, {request.size(), c.reply}}, c.pace, Ending::Close, self);
        ClientSocket client;
        EXPECT_EQ(ConnectThrough(client, PROXY_SOCKS5, proxy.Port(), "gw", 22).text, c.expected);
    }
}

// One-byte length fields cannot carry 256 bytes or more: nothing is sent for them.
TEST_F(ProxyClientTest, Socks5RefusesFieldsLongerThanALengthByte) {
    const std::string longest(255, 'u');
    const std::string tooLong(256, 'u');
    {
        ScriptedProxy proxy({{4, Bytes({5, 2})}}, Pace::Whole, Ending::Close, self);
        ClientSocket client;
        EXPECT_EQ(ConnectThrough(client, PROXY_SOCKS5, proxy.Port(), "gw", 22, tooLong.c_str(), "pw").text,
                  kAuthFailed);
        ws::closesocket(client.s);
        // The user name is checked only once the proxy has asked for it, so the greeting has gone
        // out but no part of the authentication.
        EXPECT_EQ(proxy.Finish(), kGreetingWithUser);
    }
    {
        ScriptedProxy proxy({{4, Bytes({5, 2})}}, Pace::Whole, Ending::Close, self);
        ClientSocket client;
        EXPECT_EQ(ConnectThrough(client, PROXY_SOCKS5, proxy.Port(), "gw", 22, "ann", tooLong.c_str()).text,
                  kAuthFailed);
    }
    {
        // 255 is the largest value a length byte holds, so both fields must still go through: 1 +
        // 1 + 255 + 1 + 255 = 513 bytes.
        const std::string auth = Bytes({1, 255}) + longest + Bytes({255}) + longest;
        ScriptedProxy proxy(
            {{4, Bytes({5, 2})}, {auth.size(), Bytes({1, 0})}, {ConnectRequest("gw", 22).size(), kBoundIpv4}},
            Pace::Whole, Ending::Close, self);
        ClientSocket client;
        EXPECT_EQ(
            ConnectThrough(client, PROXY_SOCKS5, proxy.Port(), "gw", 22, longest.c_str(), longest.c_str())
                .text,
            kConnected);
    }
    {
        ScriptedProxy proxy({{3, Bytes({5, 0})}}, Pace::Whole, Ending::Close, self);
        ClientSocket client;
        EXPECT_EQ(ConnectThrough(client, PROXY_SOCKS5, proxy.Port(), tooLong.c_str(), 22).text,
                  kInvalidDestination);
        ws::closesocket(client.s);
        // The length of the destination is checked after the greeting has been answered, unlike a
        // line end in it, which is refused before anything is sent.
        EXPECT_EQ(proxy.Finish(), kGreeting);
    }
    {
        ScriptedProxy proxy({{3, Bytes({5, 0})}}, Pace::Whole, Ending::Close, self);
        ClientSocket client;
        // SOCKS 5 refuses the null address, while SOCKS 4a passes it on as a name.
        EXPECT_EQ(ConnectThrough(client, PROXY_SOCKS5, proxy.Port(), "0.0.0.0", 22).text,
                  kInvalidDestination);
    }
}

// ---- reaching the proxy

TEST_F(ProxyClientTest, ProxyAddressAndTypeFailures) {
    ClientSocket unused;
    IDvProxySettings settings;
    IDvByteString error;
    // Text put in beforehand tells an untouched error from a cleared one. These calls bypass
    // ConnectThrough, which demands an error text for every failure.
    error.Assign("before", -1);
    settings.Set(PROXY_HTTP, nullptr, 8080, nullptr, nullptr, nullptr);
    EXPECT_FALSE(settings.Connect(unused.s, "gw", 23, nullptr, &error));
    settings.Set(PROXY_HTTP, "127.0.0.1", 8080, nullptr, nullptr, nullptr);
    EXPECT_FALSE(settings.Connect(unused.s, "", 23, nullptr, &error));
    EXPECT_STREQ(error.Text(), "before");  // missing host or destination: the text is kept

    settings.Set(PROXY_HTTP, "0.0.0.0", 8080, nullptr, nullptr, nullptr);
    EXPECT_FALSE(settings.Connect(unused.s, "gw", 23, nullptr, &error));
    EXPECT_STREQ(error.Text(), kInvalidProxy);

    const ws::u_short closedPort = net_test::ClosedPort();
    ClientSocket refused;
    EXPECT_EQ(ConnectThrough(refused, PROXY_SOCKS5, closedPort, "gw", 23).text, kCannotConnect);

    ScriptedProxy proxy({}, Pace::Whole, Ending::Close, self);
    ClientSocket client;
    // The proxy is listening here, so the failure comes from the unknown type 9 and not from the
    // network.
    EXPECT_EQ(ConnectThrough(client, 9, proxy.Port(), "gw", 23).text, kCannotConnect);
}

// Every read of an answer waits 60 seconds of the platform clock at most: for the first answer,
// for the rest of an HTTP head that has begun, and for the SOCKS 5 authentication status.
TEST_F(ProxyClientTest, SilentProxyTimesOutAfterSixtySeconds) {
    struct Case {
        const char* name;
        int type;
        std::vector<proxy_test::Exchange> script;
        size_t requestBytes;  // what the client has sent once it waits
        size_t replies;       // replies sent in full by then
        const char* user;
    };
    // The byte counts add up everything sent before the wait. The HTTP request for gw:22 is 24 +
    // 13 + 2 = 39 bytes. The authentication case sends a greeting of 4 and then 1 + 1 + 1 + 1 + 2
    // = 6 for "u" and "pw", which makes 10. An empty reply leaves the client waiting.
    const Case cases[] = {
        {"first answer", PROXY_SOCKS5, {{3, ""}}, 3, 0, nullptr},
        {"rest of the head", PROXY_HTTP, {{0, "HTTP/1.1 200 OK\r\nVia: x\r\n"}}, 39, 1, nullptr},
        {"authentication status", PROXY_SOCKS5_AUTH, {{4, Bytes({5, 2})}, {6, ""}}, 10, 1, "u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manual clock is in place before the client starts, so its waiting time is measured
        // on it from the beginning.
        platform::UseManualClock(1000, 0);
        ScriptedProxy proxy(c.script, Pace::Whole, Ending::Hold, self);
        ClientSocket client;
        std::atomic<pid_t> tid{0};
        std::string text;
        std::thread connect([&] {
            tid = net_test::ThreadId();
            text =
                ConnectThrough(client, c.type, proxy.Port(), "gw", 22, c.user, c.user ? "pw" : nullptr).text;
        });
        while (proxy.Received().size() < c.requestBytes || proxy.RepliesSent() < c.replies || !tid)
            std::this_thread::yield();
        // Once all requests and replies have passed, a sleeping client can only be in the read
        // under test. Moving the clock earlier could use up time before that read began.
        EXPECT_TRUE(net_test::WaitUntilSleeping(tid));
        // At 59 seconds the client must still be waiting, and the further second below reaches the
        // limit exactly.
        platform::AdvanceManualClock(59'000);
        EXPECT_TRUE(net_test::WaitUntilSleeping(tid));
        EXPECT_TRUE(text.empty());
        platform::AdvanceManualClock(1'000);
        connect.join();
        // The real clock comes back only after the join, so the client never sees the clock change
        // during its wait.
        platform::UseRealClock();
        // A missing authentication status counts as a rejection, just as a cut-off one does.
        EXPECT_EQ(text, c.type == PROXY_SOCKS5_AUTH ? kRejected : kUnrecognizable);
    }
}

}  // namespace
