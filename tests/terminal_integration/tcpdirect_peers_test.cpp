// The TCP direct link against real servers on loopback: an echo server reached directly and
// through tinyproxy (HTTP CONNECT) and dante (SOCKS 4, 4a, 5, and 5 with user name and password).
// Every byte value goes both ways, 0xFF included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/proxy_settings.h"
#include "terminal/links/link_options_tcp.h"
#include "terminal/links/link_tcpdirect.h"
#include "tests/peers/peer.h"
#include "tests/platform/net_test_support.h"
#include "tests/terminal/links/tcp_link_sink.h"

namespace {

class TcpDirectPeersTest : public net_test::SocketTest {
  protected:
    static const peers::Peer* Need(const std::string& script, const std::vector<std::string>& options) {
        std::string error;
        const peers::Peer* peer = peers::Shared(script, options, &error);
        EXPECT_NE(peer, nullptr) << error;
        return peer;
    }

    // Opens a link to the echo server (through the proxy when given), sends every byte value
    // and expects them back; returns the link's status lines.
    static std::vector<std::string> EchoSession(const char* host, int port, const IDvProxySettings* proxy) {
        link_test::RecordingSink sink;
        IDvLink_TCPDIRECT link;
        link.sink = &sink;
        auto* options = new IDvLinkOptions_TCPDIRECT;
        options->hostName.Assign(host, -1);
        options->port = port;
        options->proxySettings = proxy;
        EXPECT_TRUE(link.Open(options));
        if (sink.WaitForFirstOf({"100/10", "100/12p"}) != "100/10") return sink.Lines();
        std::string bytes;
        for (int copy = 0; copy < 40; ++copy)
            for (int b = 255; b >= 0; --b) bytes += char(b);
        EXPECT_EQ(link.Send(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size())),
                  int(bytes.size()));
        EXPECT_TRUE(sink.WaitForReceived(bytes.size()));
        EXPECT_EQ(sink.Received(), bytes);
        link.Close(0);
        EXPECT_TRUE(sink.WaitForEvent("100/12p"));
        return sink.Lines();
    }
};

TEST_F(TcpDirectPeersTest, DirectToSocat) {
    const peers::Peer* echo = Need("echo_server.sh", {});
    ASSERT_NE(echo, nullptr);
    const std::string port = std::to_string(echo->Port());
    EXPECT_EQ(EchoSession("127.0.0.1", echo->Port(), nullptr),
              (std::vector<std::string>{"Trying 127.0.0.1 (PORT: " + port + ")...", "Connected to 127.0.0.1.",
                                        "", "Session closed."}));
}

TEST_F(TcpDirectPeersTest, ThroughTinyproxyAndDante) {
    const peers::Peer* echo = Need("echo_server.sh", {});
    const peers::Peer* http = Need("tinyproxy.sh", {});
    const peers::Peer* socks = Need("dante.sh", {"none"});
    ASSERT_TRUE(echo && http && socks);
    const std::string port = std::to_string(echo->Port());
    struct Case {
        int type;
        const peers::Peer* proxy;
        const char* host;
        const char* banner;
        const char* connected;  // SOCKS 4 resolves the name here and shows the address
    };
    // dante reads a SOCKS 4a request as SOCKS 4, so 4a is used with a dotted destination.
    const Case cases[] = {
        {PROXY_HTTP, http, "localhost", "HTTP", "localhost"},
        {PROXY_SOCKS4, socks, "localhost", "SOCKS4", "127.0.0.1"},
        {PROXY_SOCKS4A, socks, "127.0.0.1", "SOCKS4A", "127.0.0.1"},
        {PROXY_SOCKS5, socks, "localhost", "SOCKS5", "localhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        IDvProxySettings settings;
        settings.Set(c.type, "127.0.0.1", c.proxy->Port(), nullptr, nullptr, nullptr);
        IDvByteString banner;
        settings.FormatBanner(banner);
        const std::vector<std::string> lines = EchoSession(c.host, echo->Port(), &settings);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], std::string("Trying ") + c.host + " (PORT: " + port + ")...");
        EXPECT_EQ(lines[1], banner.Text());
        EXPECT_EQ(lines[2], std::string("Connected to ") + c.connected + ".");
    }
    // A host on the no-proxy list is reached directly.
    IDvProxySettings bypass;
    bypass.Set(PROXY_HTTP, "127.0.0.1", http->Port(), "127.0.0.1", nullptr, nullptr);
    EXPECT_EQ(EchoSession("127.0.0.1", echo->Port(), &bypass).size(), 4u);
}

TEST_F(TcpDirectPeersTest, ThroughDanteWithUserNameAndPassword) {
    peers::TestAccount account;
    std::string error;
    ASSERT_TRUE(peers::EnsureTestAccount(&account, &error)) << error;
    const peers::Peer* echo = Need("echo_server.sh", {});
    const peers::Peer* socks = Need("dante.sh", {"username"});
    ASSERT_TRUE(echo && socks);
    IDvProxySettings settings;
    settings.Set(PROXY_SOCKS5_AUTH, "127.0.0.1", socks->Port(), nullptr, account.user.c_str(),
                 account.password.c_str());
    EXPECT_EQ(EchoSession("localhost", echo->Port(), &settings).size(), 5u);

    const std::string wrong = account.password + "x";
    settings.Set(PROXY_SOCKS5_AUTH, "127.0.0.1", socks->Port(), nullptr, account.user.c_str(), wrong.c_str());
    const std::vector<std::string> lines = EchoSession("localhost", echo->Port(), &settings);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], "Proxy username/password authentication failed.");
    EXPECT_EQ(lines[lines.size() - 3], "Connection failed!");
}

}  // namespace
