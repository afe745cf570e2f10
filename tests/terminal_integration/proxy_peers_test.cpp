// The proxy client against real proxies on loopback: tinyproxy for HTTP CONNECT, dante for
// SOCKS 4, 4a and 5 (with and without user names), and an echo server as the destination.
#include <gtest/gtest.h>

#include <string>

#include "net/proxy_settings.h"
#include "tests/net/proxy_fixture.h"
#include "tests/peers/peer.h"

namespace {

using proxy_test::ClientSocket;

constexpr const char* kConnected = "connected";
constexpr const char* kRejected = "Proxy request rejected or failed.";
constexpr const char* kAuthFailed = "Proxy username/password authentication failed.";
constexpr char kMessage[] = "through the proxy and back";

class ProxyPeersTest : public net_test::SocketTest {
  protected:
    void SetUp() override {
        SocketTest::SetUp();
        echo_ = Need("echo_server.sh", {});
    }

    static const peers::Peer* Need(const std::string& script, const std::vector<std::string>& options) {
        std::string error;
        const peers::Peer* peer = peers::Shared(script, options, &error);
        EXPECT_NE(peer, nullptr) << error;
        return peer;
    }

    // Connects through the proxy to the destination, then checks that what is sent comes back
    // from the echo server. Returns kConnected or the error text.
    static std::string EchoThrough(const IDvProxySettings& settings, const char* destination, int port,
                                   std::string* address = nullptr) {
        ClientSocket client;
        IDvByteString error;
        IDvByteString addressText;
        if (!settings.Connect(client.s, destination, port, &addressText, &error)) return error.Text();
        if (address) *address = addressText.Text();
        EXPECT_EQ(ws::send(client.s, kMessage, int(sizeof kMessage - 1), 0), int(sizeof kMessage - 1));
        std::string echoed;
        char buffer[64];
        int n = 0;
        while (echoed.size() < sizeof kMessage - 1 && (n = ws::recv(client.s, buffer, sizeof buffer, 0)) > 0)
            echoed.append(buffer, size_t(n));
        EXPECT_EQ(echoed, kMessage);
        return kConnected;
    }

    const peers::Peer* echo_ = nullptr;
};

TEST_F(ProxyPeersTest, HttpConnectThroughTinyproxy) {
    const peers::Peer* proxy = Need("tinyproxy.sh", {});
    ASSERT_TRUE(proxy && echo_);
    IDvProxySettings settings;
    settings.Set(PROXY_HTTP, "127.0.0.1", proxy->Port(), nullptr, nullptr, nullptr);
    EXPECT_EQ(EchoThrough(settings, "127.0.0.1", echo_->Port()), kConnected);
    EXPECT_EQ(EchoThrough(settings, "localhost", echo_->Port()), kConnected);
    EXPECT_EQ(EchoThrough(settings, "127.0.0.1", net_test::ClosedPort()), kRejected);
}

TEST_F(ProxyPeersTest, SocksWithoutAuthenticationThroughDante) {
    const peers::Peer* proxy = Need("dante.sh", {"none"});
    ASSERT_TRUE(proxy && echo_);
    struct Case {
        int type;
        const char* destination;
        const char* address;  // the address text SOCKS 4 reports
    };
    // dante takes a SOCKS 4a request as a SOCKS 4 one (it would connect to 0.0.0.1), so 4a goes
    // through it only with a dotted destination, which is sent without a name; the request for
    // a name is checked against the scripted proxy of the unit tests.
    const Case cases[] = {
        {PROXY_SOCKS4, "localhost", "127.0.0.1"}, {PROXY_SOCKS4, "127.0.0.1", "127.0.0.1"},
        {PROXY_SOCKS4A, "127.0.0.1", ""},         {PROXY_SOCKS5, "localhost", ""},
        {PROXY_SOCKS5, "127.0.0.1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.destination);
        IDvProxySettings settings;
        settings.Set(c.type, "localhost", proxy->Port(), nullptr, nullptr, nullptr);
        std::string address;
        EXPECT_EQ(EchoThrough(settings, c.destination, echo_->Port(), &address), kConnected);
        EXPECT_EQ(address, c.address);
    }
    // The proxy cannot reach a closed port.
    for (int type : {PROXY_SOCKS4, PROXY_SOCKS5}) {
        IDvProxySettings settings;
        settings.Set(type, "127.0.0.1", proxy->Port(), nullptr, nullptr, nullptr);
        EXPECT_EQ(EchoThrough(settings, "127.0.0.1", net_test::ClosedPort()), kRejected);
    }
}

TEST_F(ProxyPeersTest, Socks5UserNameAndPasswordThroughDante) {
    peers::TestAccount account;
    std::string error;
    ASSERT_TRUE(peers::EnsureTestAccount(&account, &error)) << error;
    const peers::Peer* proxy = Need("dante.sh", {"username"});
    ASSERT_TRUE(proxy && echo_);
    IDvProxySettings settings;
    settings.Set(PROXY_SOCKS5_AUTH, "127.0.0.1", proxy->Port(), nullptr, account.user.c_str(),
                 account.password.c_str());
    EXPECT_EQ(EchoThrough(settings, "localhost", echo_->Port()), kConnected);

    const std::string wrong = account.password + "x";
    settings.Set(PROXY_SOCKS5_AUTH, "127.0.0.1", proxy->Port(), nullptr, account.user.c_str(), wrong.c_str());
    EXPECT_EQ(EchoThrough(settings, "localhost", echo_->Port()), kAuthFailed);

    // Without a user name the proxy accepts none of the methods offered; SOCKS 4 has no
    // authentication at all.
    for (int type : {PROXY_SOCKS5, PROXY_SOCKS4}) {
        settings.Set(type, "127.0.0.1", proxy->Port(), nullptr, nullptr, nullptr);
        EXPECT_EQ(EchoThrough(settings, "127.0.0.1", echo_->Port()), kRejected);
    }
}

}  // namespace
