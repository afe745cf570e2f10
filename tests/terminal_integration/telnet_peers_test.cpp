// The Telnet link against Debian's telnetd on loopback: the test account logs in and runs
// commands, with the terminal type, the window size and its change, binary mode and the echo
// negotiated on the way.
#include <gtest/gtest.h>

#include <string>

#include "terminal/links/link_options_tcp.h"
#include "terminal/links/link_telnet.h"
#include "tests/peers/peer.h"
#include "tests/platform/net_test_support.h"
#include "tests/terminal/links/tcp_link_sink.h"

namespace {

class TelnetPeersTest : public net_test::SocketTest {
  protected:
    void Type(IDvLink_TELNET& link, const std::string& text) {
        EXPECT_EQ(link.Send(reinterpret_cast<const BYTE*>(text.data()), int(text.size())), int(text.size()));
    }
};

TEST_F(TelnetPeersTest, LogsInAndRunsCommandsWithNegotiatedOptions) {
    peers::TestAccount account;
    std::string error;
    ASSERT_TRUE(peers::EnsureTestAccount(&account, &error)) << error;
    const peers::Peer* server = peers::Shared("telnetd.sh", {}, &error);
    ASSERT_NE(server, nullptr) << error;

    link_test::RecordingSink sink;
    IDvLink_TELNET link;
    link.sink = &sink;
    auto* options = new IDvLinkOptions_TELNET;
    options->hostName.Assign("127.0.0.1", -1);
    options->port = server->Port();
    options->terminalType.Assign("vt100", -1);
    link.SetWindowSize(100, 40, 0, 0);
    ASSERT_TRUE(link.Open(options));
    ASSERT_TRUE(sink.WaitForEvent("100/10"));

    ASSERT_TRUE(sink.WaitForText("login: ")) << sink.Received();
    // Enter is a bare CR, as the terminal sends it.
    Type(link, account.user + "\r");
    ASSERT_TRUE(sink.WaitForText("assword: ")) << sink.Received();
    Type(link, account.password + "\r");
    ASSERT_TRUE(sink.WaitForText("$ "))
        << sink.Received();  // the shell's prompt: login flushes earlier input
    // The server echoes for us (WILL ECHO turned the local echo off).
    Type(link, "echo TERM=$TERM SIZE=$(stty size) RESULT=$((6*7))\r");
    ASSERT_TRUE(sink.WaitForText("TERM=vt100 SIZE=40 100 RESULT=42")) << sink.Received();
    EXPECT_FALSE(sink.Modes().empty());
    EXPECT_EQ(sink.Modes().back(), "-32");

    link.SetWindowSize(120, 50, 0, 0);
    Type(link, "echo RESIZED=$(stty size)\r");
    ASSERT_TRUE(sink.WaitForText("RESIZED=50 120")) << sink.Received();

    // 0xFF comes back from the host doubled on the wire and reaches the sink once.
    Type(link, "printf 'A\\377B\\n'\r");
    ASSERT_TRUE(
        sink.WaitForText("A\xFF"
                         "B"))
        << sink.Received();

    link.SetBinaryMode(true);
    EXPECT_TRUE(link.IsBinaryMode());
    // The byte typed in binary mode reaches the program as it is.
    Type(link, "head -c 3 | od -An -tx1\r");
    Type(link,
         "a\xFF"
         "b");
    ASSERT_TRUE(sink.WaitForText("61 ff 62")) << sink.Received();
    EXPECT_TRUE(link.IsBinaryMode());

    Type(link, "exit\r");
    ASSERT_TRUE(sink.WaitForEvent("100/12p")) << sink.Received();
}

}  // namespace
