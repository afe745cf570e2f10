// The Telnet and TCP direct links against servers played by the test on loopback: connecting
// with its events and status lines, bytes both ways, the Telnet negotiation on a real socket,
// closing and deleting while the link thread is busy, and the connect failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/net/connmgr_script.h"
#include "platform/user.h"
#include "terminal/links/link_options_tcp.h"
#include "terminal/links/link_status.h"
#include "terminal/links/link_tcpdirect.h"
#include "terminal/links/link_telnet.h"
#include "tests/platform/net_test_support.h"
#include "tests/terminal/links/tcp_link_sink.h"

namespace {

using link_test::RecordingSink;
using namespace telnet;

// Builds a byte string from numbers. Appending one char at a time keeps zero bytes, which a
// terminated literal would lose, for example in the window size 0, 80, 0, 24.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

// Every byte value from 0 to 255 in order, repeated; 64 copies make 16384 bytes.
std::string AllBytes(int copies) {
    std::string s;
    for (int i = 0; i < copies; ++i)
        for (int b = 0; b < 256; ++b) s += char(b);
    return s;
}

// Plays the server: a listener for each test and at most one accepted connection at a time.
// INVALID_SOCKET in server_ means that there is nothing to close.
class TcpLinkTest : public net_test::SocketTest {
  protected:
    void SetUp() override {
        // The base class is set up before the first socket call, and in TearDown it goes last,
        // after the sockets are closed.
        SocketTest::SetUp();
        listener_ = net_test::Listener();
        port_ = net_test::PortOf(listener_);
    }
    void TearDown() override {
        // A test that closes server_ itself must set it back to INVALID_SOCKET, or the socket
        // would be closed a second time here.
        if (server_ != ws::INVALID_SOCKET) ws::closesocket(server_);
        ws::closesocket(listener_);
        SocketTest::TearDown();
    }

    // The options come from new and are not freed by the tests: the link given them in Open owns
    // them from then on, even when Open refuses them.
    template <typename Options>
    Options* MakeOptions(const char* host, int port) {
        auto* options = new Options;
        options->hostName.Assign(host, -1);
        options->port = port;
        return options;
    }

    // Blocks until a client has connected. A failed assertion here leaves only this helper, not
    // the test that called it.
    void Accept() {
        server_ = ws::accept(listener_, nullptr, nullptr);
        ASSERT_NE(server_, ws::INVALID_SOCKET);
    }
    void ServerSend(const std::string& bytes) {
        ASSERT_EQ(ws::send(server_, bytes.data(), int(bytes.size()), 0), int(bytes.size()));
    }
    // Exactly n bytes from the client.
    std::string ServerRead(size_t n) {
        // A stream may deliver its bytes in pieces, so reading goes on until n have arrived. Each
        // read is capped at what is still missing, which leaves later bytes for the next call.
        // When the connection ends or fails the result is shorter than n; ServerRead(1) returning
        // "" is how a test sees the end.
        std::string got;
        char buffer[4096];
        while (got.size() < n) {
            int r = ws::recv(server_, buffer, int(std::min(sizeof buffer, n - got.size())), 0);
            if (r <= 0) break;
            got.append(buffer, size_t(r));
        }
        return got;
    }

    ws::SOCKET listener_ = ws::INVALID_SOCKET;
    ws::SOCKET server_ = ws::INVALID_SOCKET;
    int port_ = 0;
};

TEST_F(TcpLinkTest, TcpDirectCarriesEveryByteBothWaysAndReportsTheSession) {
    // Declared before the link, so it is destroyed after it: the link's thread may report to the
    // sink until the link is gone.
    RecordingSink sink;
    IDvLink_TCPDIRECT link;
    link.sink = &sink;
    ASSERT_TRUE(link.Open(MakeOptions<IDvLinkOptions_TCPDIRECT>("127.0.0.1", port_)));
    Accept();
    // Events are recorded as code/detail, with a trailing "p" for a posted one. This is the
    // connected state.
    ASSERT_TRUE(sink.WaitForEvent("100/10"));
    EXPECT_TRUE(link.IsConnected());
    IDvWideString description;
    link.GetDescription(&description);
    // Host and address are the same here, so the description names it once, followed by the port.
    const std::string expected = "127.0.0.1:" + std::to_string(port_);
    EXPECT_EQ(std::u16string(description.Text()), std::u16string(expected.begin(), expected.end()));

    // Every byte value goes both ways, so any translation, escaping or stop at a zero byte would
    // show.
    const std::string bytes = AllBytes(64);
    ServerSend(bytes);
    ASSERT_TRUE(sink.WaitForReceived(bytes.size()));
    EXPECT_EQ(sink.Received(), bytes);
    EXPECT_EQ(link.Send(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size())), int(bytes.size()));
    EXPECT_EQ(ServerRead(bytes.size()), bytes);

    ws::closesocket(server_);
    server_ = ws::INVALID_SOCKET;
    // The posted event is the last thing reported for a session, after its status lines. Once it
    // is here, events and lines can be compared without further waiting.
    ASSERT_TRUE(sink.WaitForEvent("100/12p"));
    EXPECT_EQ(sink.Events(), (std::vector<std::string>{"150/10", "150/11", "100/10", "100/11", "100/12p"}));
    const std::string port = std::to_string(port_);
    EXPECT_EQ(sink.Lines(), (std::vector<std::string>{"Trying 127.0.0.1 (PORT: " + port + ")...",
                                                      "Connected to 127.0.0.1.", "", "Session closed."}));
    EXPECT_TRUE(link.Stop(kTcpLinkStopWaitMs));
    EXPECT_FALSE(link.IsOpen());
    // Sending on a stopped link gives -1, not 0.
    EXPECT_EQ(link.Send(reinterpret_cast<const BYTE*>("x"), 1), -1);
}

TEST_F(TcpLinkTest, TelnetNegotiatesOnTheSocketAndEscapesSentData) {
    RecordingSink sink;
    IDvLink_TELNET link;
    link.sink = &sink;
    auto* options = MakeOptions<IDvLinkOptions_TELNET>("127.0.0.1", port_);
    // Set before Open, while the test still owns the options; the terminal type is what the link
    // later answers to TTYPE_SEND.
    options->terminalType.Assign("vt100", -1);
    ASSERT_TRUE(link.Open(options));
    Accept();
    ASSERT_TRUE(sink.WaitForEvent("100/10"));
    EXPECT_TRUE(link.IsConnected());

    // The replies do not follow the order of the requests: both WILL answers come before the DO
    // for echo, and the window size follows as a subnegotiation. Each dimension takes two bytes,
    // high byte first, so 80 by 24 is 0, 80, 0, 24.
    ServerSend(B({IAC, DO, OPT_TTYPE, IAC, WILL, OPT_ECHO, IAC, DO, OPT_NAWS}) + "login: ");
    const std::string answers = B({IAC, WILL, OPT_TTYPE, IAC, WILL, OPT_NAWS, IAC, DO, OPT_ECHO}) +
                                B({IAC, SB, OPT_NAWS, 0, 80, 0, 24, IAC, SE});
    EXPECT_EQ(ServerRead(answers.size()), answers);
    // SetModeBits does not wake a waiting test. The text follows the negotiation in the stream, so
    // once it has arrived the mode switch has been recorded too.
    ASSERT_TRUE(sink.WaitForText("login: "));
    EXPECT_EQ(sink.Modes(), (std::vector<std::string>{"-32"}));

    ServerSend(B({IAC, SB, OPT_TTYPE, TTYPE_SEND, IAC, SE}));
    const std::string type = B({IAC, SB, OPT_TTYPE, TTYPE_IS}) + "vt100" + B({IAC, SE});
    EXPECT_EQ(ServerRead(type.size()), type);

    // Only the first two numbers appear in the report; 1000 and 800 are not sent.
    link.SetWindowSize(132, 43, 1000, 800);
    const std::string size = B({IAC, SB, OPT_NAWS, 0, 132, 0, 43, IAC, SE});
    EXPECT_EQ(ServerRead(size.size()), size);

    // The literal is split because "b" is a hex digit and would otherwise become part of the \xFF
    // escape.
    const std::string data =
        "a\xFF"
        "b" +
        std::string(3000, '\xFF');
    std::string escaped;
    // Each 0xFF is doubled on the wire. The 3003 bytes contain 3001 of them, so 6004 bytes reach
    // the server, while Send still returns the caller's count of 3003.
    for (char c : data) escaped += c == '\xFF' ? std::string("\xFF\xFF") : std::string(1, c);
    EXPECT_EQ(link.Send(reinterpret_cast<const BYTE*>(data.data()), int(data.size())), int(data.size()));
    EXPECT_EQ(ServerRead(escaped.size()), escaped);

    link.SetBinaryMode(true);
    // The mode is on as soon as it is requested, without waiting for the server to agree. Both
    // directions are negotiated, hence one WILL and one DO.
    EXPECT_TRUE(link.IsBinaryMode());
    EXPECT_EQ(ServerRead(6), B({IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY}));
    link.SendCommand(DONT, 42);
    EXPECT_EQ(ServerRead(3), B({IAC, DONT, 42}));

    // The doubled 0xFF arrives as a single data byte. Received() covers the whole session, so the
    // comparison also shows that no negotiation byte leaked into the text.
    ServerSend(B({IAC, IAC}) + "end");
    ASSERT_TRUE(sink.WaitForText("end"));
    EXPECT_EQ(sink.Received(),
              "login: \xFF"
              "end");
}

// IAC DM sent as urgent data on a real socket, where the mark byte travels out of band: data
// before it may go (the server asked to flush), nothing after it is lost.
TEST_F(TcpLinkTest, TelnetSynchKeepsEverythingAfterTheMark) {
    RecordingSink sink;
    IDvLink_TELNET link;
    link.sink = &sink;
    ASSERT_TRUE(link.Open(MakeOptions<IDvLinkOptions_TELNET>("127.0.0.1", port_)));
    Accept();
    ASSERT_TRUE(sink.WaitForEvent("100/10"));
    // IAC travels as ordinary data and the mark as urgent data in a send of its own, so the link
    // has to put the command together from two channels.
    ServerSend("stale" + B({IAC}));
    const char mark = char(DM);
    ASSERT_EQ(ws::send(server_, &mark, 1, ws::MSG_OOB), 1);
    ServerSend("fresh");
    // The NOP must be consumed: neither of its two bytes may appear before "end".
    ServerSend(B({IAC, 241}) + "end");  // IAC NOP
    ASSERT_TRUE(sink.WaitForText("end")) << sink.Received();
    const std::string received = sink.Received();
    // Which result appears depends on timing: "stale" is kept if the link passed it on before it
    // noticed the urgent mark.
    EXPECT_TRUE(received == "freshend" || received == "stalefreshend") << received;
}

TEST_F(TcpLinkTest, CloseEndsTheSessionWithOrWithoutTheClosedReport) {
    // Reason 0 reports the end of the session, reason 1 stays silent.
    for (int reason : {0, 1}) {
        RecordingSink sink;
        IDvLink_TELNET link;
        link.sink = &sink;
        ASSERT_TRUE(link.Open(MakeOptions<IDvLinkOptions_TELNET>("127.0.0.1", port_)));
        Accept();
        ASSERT_TRUE(sink.WaitForEvent("100/10"));
        link.Close(reason);  // the receive thread sits in select: closing wakes it
        // Both flags change within Close itself, before the thread has been waited for.
        EXPECT_FALSE(link.IsOpen());
        EXPECT_FALSE(link.IsConnected());
        if (reason == 0) {
            // Waited for before Stop, because a stopped link reports nothing more.
            ASSERT_TRUE(sink.WaitForEvent("100/12p"));
            EXPECT_EQ(sink.Lines().back(), "Session closed.");
        }
        EXPECT_TRUE(link.Stop(kTcpLinkStopWaitMs));
        // Stop has returned, so the thread is done and the last event is final: for reason 1 that
        // is still the connected state.
        EXPECT_EQ(sink.Events().back(), reason == 0 ? "100/12p" : "100/10") << reason;
        EXPECT_EQ(ServerRead(1), "") << "the server sees the connection end";
        ws::closesocket(server_);
        server_ = ws::INVALID_SOCKET;
    }
}

TEST_F(TcpLinkTest, ConnectFailuresReportTheirEventsAndEndClosed) {
    // Taking a port from a listener and closing it again gives a port on which nobody listens, so
    // a connect to it is refused.
    ws::SOCKET unused = net_test::Listener();
    const int closedPort = net_test::PortOf(unused);
    ws::closesocket(unused);
    struct Case {
        const char* host;
        int port;
        std::vector<std::string> events;
        std::vector<std::string> lines;
    };
    const std::string closed = std::to_string(closedPort);
    const std::string open = std::to_string(port_);
    const Case cases[] = {
        {"127.0.0.1",
         closedPort,
         {"150/10", "550/Connection refused.", "150/12", "100/11", "100/12p"},
         {"Trying 127.0.0.1 (PORT: " + closed + ")...", "Connection refused.", "Connection failed!", "",
          "Session closed."}},
        {"0.0.0.0",
         port_,
         {"200/23", "100/11", "100/12p"},
         {"Cannot find IP address for 0.0.0.0.", "", "Session closed."}},
        // A name is resolved first (from the hosts file).
        {"localhost",
         port_,
         {"200/20", "200/21", "150/10", "150/11", "100/10"},
         {"Resolving localhost...", "Found IP address for localhost.",
          "Trying 127.0.0.1 (PORT: " + open + ")...", "Connected to 127.0.0.1."}},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        IDvLink_TCPDIRECT link;
        link.sink = &sink;
        ASSERT_TRUE(link.Open(MakeOptions<IDvLinkOptions_TCPDIRECT>(c.host, c.port)));
        // The last event of each row doubles as the signal that the sequence is complete.
        ASSERT_TRUE(sink.WaitForEvent(c.events.back())) << c.host;
        EXPECT_EQ(sink.Events(), c.events) << c.host;
        EXPECT_EQ(sink.Lines(), c.lines) << c.host;
        if (c.events.back() == "100/10") {
            IDvWideString description;
            link.GetDescription(&description);
            // The host was a name, so the description shows both the name and the address found
            // for it.
            const std::string expected = "localhost/127.0.0.1:" + open;
            EXPECT_EQ(std::u16string(description.Text()), std::u16string(expected.begin(), expected.end()));
            // The listener completes a connect before it is accepted, so the link was connected
            // all along. Accepting only now takes the connection out of the queue, and nothing
            // could close the session during the comparisons above.
            Accept();
            ws::closesocket(server_);
            server_ = ws::INVALID_SOCKET;
        }
    }
}

TEST_F(TcpLinkTest, OpenRefusesOtherOptionsAndAnEmptyHost) {
    IDvLink_TELNET telnet;
    // Options of the other link type are refused, although host and port are usable.
    EXPECT_FALSE(telnet.Open(MakeOptions<IDvLinkOptions_TCPDIRECT>("127.0.0.1", port_)));
    EXPECT_NE(telnet.GetOptions(), nullptr);  // kept as owned all the same
    IDvWideString description;
    telnet.GetDescription(&description);
    // Refused options are not described, even though the link still holds them.
    EXPECT_EQ(description.length, 0);

    IDvLink_TCPDIRECT empty;
    EXPECT_FALSE(empty.Open(MakeOptions<IDvLinkOptions_TCPDIRECT>("", port_)));
    EXPECT_FALSE(empty.IsOpen());

    // Without a host name the address text stands in for it.
    RecordingSink sink;
    IDvLink_TCPDIRECT byAddress;
    byAddress.sink = &sink;
    auto* options = MakeOptions<IDvLinkOptions_TCPDIRECT>("", port_);
    options->addressText.Assign("127.0.0.1", -1);
    ASSERT_TRUE(byAddress.Open(options));
    Accept();
    ASSERT_TRUE(sink.WaitForEvent("100/10"));
    // The address has been copied into the host name of the options themselves. The pointer is
    // still usable because the link that owns them is alive.
    EXPECT_STREQ(options->hostName.Text(), "127.0.0.1");
}

// A dotted address is connected at once; the data connection is brought up only after that
// attempt failed, and then the connect is tried once more. Stopping the link ends a pending
// connection-manager wait.
TEST_F(TcpLinkTest, TheDataConnectionIsAskedForOnlyAfterAFailedAttempt) {
    namespace script = platform::connmgr_script;
    ws::SOCKET unused = net_test::Listener();
    const int closedPort = net_test::PortOf(unused);
    ws::closesocket(unused);
    const std::string trying = "Trying 127.0.0.2 (PORT: " + std::to_string(closedPort) + ")...";
    const std::string checking = "Checking network path for 127.0.0.2...";
    struct Case {
        bool networkUp;
        std::vector<std::string> events;
        std::vector<std::string> lines;
        size_t establishCalls;  // a failing request is retried through the network's proxies
    };
    // In both rows the first attempt fails without a line of its own. With the network down, no
    // second attempt follows, and the session ends after "not available". With the network up, the
    // second attempt is made without another "Trying" line, and its refusal is the one reported.
    const Case cases[] = {
        {false,
         {"150/10", "350/10", "350/11", "100/11", "100/12p"},
         {trying, checking, "Network path not available!", "", "Session closed."},
         2},
        {true,
         {"150/10", "350/10", "550/Connection refused.", "150/12", "100/11", "100/12p"},
         {trying, checking, "Connection refused.", "Connection failed!", "", "Session closed."},
         1},
    };
    for (const Case& c : cases) {
        // The script is shared by all links in the process, so each case starts from an empty one.
        script::Reset();
        if (!c.networkUp) {
            // One failure for the request and one for its retry, matching the 2 calls expected.
            script::QueueEstablishFailure(E_FAIL);
            script::QueueEstablishFailure(E_FAIL);
        }
        RecordingSink sink;
        {
            // The inner block destroys the link before the live connections are counted, which
            // shows that the link released its connection.
            IDvLink_TCPDIRECT link;
            link.sink = &sink;
            // Done before Open, since the link thread may need the setting as soon as it starts.
            EnableNetworkConnection(link.networkConnection, true);
            ASSERT_TRUE(link.Open(MakeOptions<IDvLinkOptions_TCPDIRECT>("127.0.0.2", closedPort)));
            ASSERT_TRUE(sink.WaitForEvent("100/12p"));
            EXPECT_EQ(sink.Events(), c.events);
            EXPECT_EQ(sink.Lines(), c.lines);
            EXPECT_EQ(script::EstablishCalls().size(), c.establishCalls);
        }
        EXPECT_EQ(script::LiveConnections(), 0u);
    }

    script::Reset();
    // The connection stays in the waiting state, so the link thread remains in its wait until Stop
    // ends it.
    script::QueueStatuses({CONNMGR_STATUS_WAITINGCONNECTION});
    RecordingSink sink;
    IDvLink_TCPDIRECT link;
    link.sink = &sink;
    EnableNetworkConnection(link.networkConnection, true);
    ASSERT_TRUE(link.Open(MakeOptions<IDvLinkOptions_TCPDIRECT>("127.0.0.2", closedPort)));
    ASSERT_TRUE(sink.WaitForEvent("350/10"));
    EXPECT_TRUE(link.Stop(kTcpLinkStopWaitMs));
    // Nothing follows the checking event: a stopped link reports neither a failure nor a closed
    // session.
    EXPECT_EQ(sink.Events().back(), "350/10");
    script::Reset();
}

// Answers the link event itself and leaves the rest to the default procedure. It runs only when
// the thread that created the window handles messages.
LRESULT EventWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LINK_EVENT) return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The link thread blocks in a sent event while the window's thread deletes the link: the
// destructor's wait handles the sent event, so the thread finishes before the link is freed.
TEST_F(TcpLinkTest, DeletingALinkWhoseThreadIsBlockedInASentEvent) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/pelican-tcplink-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    platform::SetDeviceRoot((std::string(pattern) + "/device").c_str());
    // A window class can be registered only once under its name; the static keeps the result when
    // the test is repeated in the same process.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = EventWindowProc;
        wc.lpszClassName = u"LinkEventStandIn";
        return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    HWND window = CreateWindowExW(0, u"LinkEventStandIn", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    RecordingSink sink;
    // Set before Open, so that the very first event already blocks the link thread.
    sink.window = window;
    auto* link = new IDvLink_TELNET;
    link->sink = &sink;
    ASSERT_TRUE(link->Open(MakeOptions<IDvLinkOptions_TELNET>("127.0.0.1", port_)));
    // The sink records the event before it sends it, so this wait can end while the send is still
    // pending. Waiting on the sink handles no window messages.
    ASSERT_TRUE(sink.WaitForEvent("150/10"));  // the thread now waits for this thread to handle it
    // The window still exists here, and must: the destructor's wait is what lets its procedure
    // answer the pending send.
    delete link;
    EXPECT_GE(sink.Events().size(), 1u);

    // The window goes first, then the window service, and the directory used as device root last.
    DestroyWindow(window);
    platform::StopWindowService();
    std::filesystem::remove_all(pattern);
}

}  // namespace
