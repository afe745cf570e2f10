// The client driver: the version exchange and protocol choice against scripted identification
// lines, the connect path's events, and Stop while the connect thread sits in a sent event.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/link_events.h"
#include "platform/testing/device.h"
#include "platform/user.h"
#include "ssh/ssh_client.h"
#include "tests/platform/net_test_support.h"

namespace {

// The driver's events in order of arrival, with error texts kept apart so that they can be
// compared as strings.
struct Recorder {
    std::vector<std::pair<int32_t, intptr_t>> events;
    std::vector<std::string> errors;
};

// An error text's argument is a pointer, which no test could predict, so the event records 0 and
// the text itself is copied while the callback still has it.
int32_t Record(int32_t code, intptr_t argument, intptr_t userData) {
    auto* recorder = reinterpret_cast<Recorder*>(userData);
    recorder->events.emplace_back(code, code == LINKEVT_ERROR_TEXT ? 0 : argument);
    if (code == LINKEVT_ERROR_TEXT) recorder->errors.emplace_back(reinterpret_cast<const char*>(argument));
    return 0;
}

class ClientTest : public net_test::SocketTest {
  protected:
    void SetUp() override {
        SocketTest::SetUp();
        options_.host.Assign("127.0.0.1", -1);
        options_.callback = Record;
        options_.userData = intptr_t(&recorder_);
        client_.SetOptions(&options_);
    }
    // Connects to a listener and returns the server's end.
    ws::SOCKET ConnectToListener() {
        ws::SOCKET listener = net_test::Listener();
        options_.port = net_test::PortOf(listener);
        // The system completes a loopback connection while it is still queued at the listener, so
        // Connect can return before accept is called and one thread can play both ends.
        EXPECT_TRUE(client_.Connect());
        ws::SOCKET server = ws::accept(listener, nullptr, nullptr);
        ws::closesocket(listener);
        return server;
    }
    // The client's line as the server receives it.
    static std::string ReceiveLine(ws::SOCKET server) {
        std::string line;
        char c = 0;
        // Reads one byte at a time so that nothing after the line is taken from the socket. If the
        // connection ends first, the part received so far is returned.
        while (ws::recv(server, &c, 1, 0) == 1) {
            line += c;
            if (c == '\n') break;
        }
        return line;
    }

    // The client is declared last and so destroyed first, while the options and the recorder it
    // points to still exist.
    Recorder recorder_;
    IDvSSH::OPT_LINK options_;
    IDvSshClient client_;
};

// The outcome is what options_.protocol holds after the exchange: the chosen protocol, the reason
// for refusing, or the unchanged preference if the line could not be understood.
struct VersionCase {
    const char* serverLine;
    int32_t preference;
    bool succeeds;
    int32_t outcome;
    const char* clientLine;  // sent by the client, or the error text
};

TEST_F(ClientTest, VersionExchangeChoosesTheProtocol) {
    // A server that says 1.99 speaks both protocols, so the preference decides. With 1.5 or 2.0
    // the preference can only accept or refuse. The client's own line ends in CR LF for SSH2 and
    // in LF alone for SSH1.
    const VersionCase cases[] = {
        {"SSH-1.99-srv\r\n", kSshPreferSsh2Only, true, kSshChoseSsh2, "SSH-2.0-Pelicanterm_MB5.0\r\n"},
        {"SSH-1.99-srv\r\n", kSshPreferSsh2ThenSsh1, true, kSshChoseSsh2, "SSH-2.0-Pelicanterm_MB5.0\r\n"},
        {"SSH-1.99-srv\n", kSshPreferSsh1Only, true, kSshChoseSsh1, "SSH-1.5-Pelicanterm_MB5.0\n"},
        {"SSH-1.5-srv\r\n", kSshPreferSsh2ThenSsh1, true, kSshChoseSsh1, "SSH-1.5-Pelicanterm_MB5.0\n"},
        {"SSH-1.5-srv\r\n", kSshPreferSsh2Only, false, kSshNoSsh2,
         "Server does not seem to support SSH2 protocol. (Server Response: SSH-1.5-srv)"},
        {"SSH-2.0-srv\r\n", kSshPreferSsh1Only, false, kSshNoSsh1,
         "Server does not seem to support SSH1 protocol. (Server Response: SSH-2.0-srv)"},
        {"SSH-2\r\n", kSshPreferSsh2Only, false, kSshPreferSsh2Only, ""},        // no minor version
        {"SSH-2.x-abc\r\n", kSshPreferSsh2Only, false, kSshPreferSsh2Only, ""},  // no digit after the dot
        {"banner\r\nSSH-2.0-srv\r\n", kSshPreferSsh2Only, false, kSshPreferSsh2Only, ""},
        {"SSH-\n", kSshPreferSsh2Only, false, kSshPreferSsh2Only, ""},  // shorter than 7 bytes
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.serverLine);
        recorder_ = {};
        // The exchange overwrites this field with its outcome, so it has to be set again for each
        // case.
        options_.protocol = c.preference;
        ws::SOCKET server = ConnectToListener();
        ws::send(server, c.serverLine, int(std::strlen(c.serverLine)), 0);
        EXPECT_EQ(client_.ExchangeVersions(), c.succeeds);
        EXPECT_EQ(options_.protocol, c.outcome);
        if (c.succeeds) {
            EXPECT_EQ(ReceiveLine(server), c.clientLine);
            // Kept without CR and LF.
            std::string kept = c.serverLine;
            kept.erase(kept.find_first_of("\r\n"));
            EXPECT_EQ(options_.serverVersion.Text(), kept);
        } else if (*c.clientLine) {
            ASSERT_EQ(recorder_.errors.size(), 1u);
            EXPECT_EQ(recorder_.errors[0], c.clientLine);
        } else {
            // A line that is no identification fails without an error text, unlike a valid one
            // with the wrong protocol.
            EXPECT_TRUE(recorder_.errors.empty());
        }
        ws::closesocket(server);
    }
}

TEST_F(ClientTest, AnOverlongLineFails) {
    ws::SOCKET server = ConnectToListener();
    // 8 + 300 + 2 = 310 bytes. The line is well formed apart from its length, so the length alone
    // makes it fail.
    const std::string line = "SSH-2.0-" + std::string(300, 'x') + "\r\n";
    ws::send(server, line.data(), int(line.size()), 0);
    EXPECT_FALSE(client_.ExchangeVersions());
    ws::closesocket(server);
}

TEST_F(ClientTest, TheNullAddressIsInvalidAndTheRunStillEndsClosed) {
    options_.host.Assign("0.0.0.0", -1);
    // Runs on this thread, so the events are complete when it returns. The exact comparison also
    // shows that no connection was tried after the address had been refused.
    client_.Run();
    const std::vector<std::pair<int32_t, intptr_t>> expected = {{LINKEVT_RESOLVE, LINKRESOLVE_INVALID},
                                                                {LINKEVT_STATE, LINKSTATE_CLOSED}};
    EXPECT_EQ(recorder_.events, expected);
}

TEST_F(ClientTest, DisconnectRacingTheEndOfTheRun) {
    ws::SOCKET listener = net_test::Listener();
    options_.port = net_test::PortOf(listener);
    // Which side gets to the socket first changes from run to run, so the race is repeated with a
    // new client each time.
    for (int i = 0; i < 50; ++i) {
        IDvSshClient client;
        client.SetOptions(&options_);
        ASSERT_TRUE(client.StartThread());
        // The server hangs up at once, so the run ends while the socket is being disconnected.
        ws::closesocket(ws::accept(listener, nullptr, nullptr));
        client.Disconnect(0);
        // Stop waits for the thread, so the socket can be read afterwards without a race.
        client.Stop();
        EXPECT_EQ(client.Socket(), ws::INVALID_SOCKET);
    }
    ws::closesocket(listener);
}

TEST(VersionNumberTest, DigitsAtTheStart) {
    // Turns the returned end pointer into the number of digits read, or -1 for null.
    const auto parse = [](const std::string& text, int64_t* value) {
        const char* end = ParseVersionNumber(text.data(), text.data() + text.size(), value);
        return end ? int(end - text.data()) : -1;
    };
    int64_t value = 0;
    EXPECT_EQ(parse("2.0", &value), 1);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(parse("199", &value), 3);
    EXPECT_EQ(value, 199);
    EXPECT_EQ(parse("x1", &value), -1);
    // Fifteen digits are the most that are accepted. The limit is reached well before an int64_t
    // would overflow.
    EXPECT_EQ(parse(std::string(15, '9'), &value), 15);
    EXPECT_EQ(parse(std::string(16, '9'), &value), -1);
}

// The connect thread sends a message to a window of the stopping thread and so waits for it:
// Stop must handle it while it waits, and the thread must end before anything is freed.
std::atomic<bool> g_inSentEvent = false;
// Belongs to the thread that runs the test, so a message sent from the connect thread is handled
// only when the test's thread lets sent messages in.
HWND g_window = nullptr;
std::atomic<int> g_handled = 0;

LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        ++g_handled;
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int32_t SendToWindow(int32_t code, intptr_t argument, intptr_t) {
    if (code == LINKEVT_CONNECT && argument == LINKCONNECT_CONNECTED) {
        // Set before the send, because SendMessageW does not return until the window has answered;
        // the test needs to know that the thread is about to block.
        g_inSentEvent = true;
        SendMessageW(g_window, WM_APP, 0, 0);
    }
    return 0;
}

// If Stop only waited for the thread, each would wait for the other: the thread for the window's
// answer, the window's owner for the thread's end.
TEST(ClientStopTest, StopWhileTheThreadIsInASentEvent) {
    platform::testing::TestDevice device([](const std::string& failure) { ADD_FAILURE() << failure; });
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CountingProc;
    windowClass.lpszClassName = u"TransportStopProbe";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    g_window =
        CreateWindowExW(0, u"TransportStopProbe", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(g_window, nullptr);
    ws::WSADATA data;
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    ws::SOCKET listener = net_test::Listener();
    {
        // The options and the client are on the heap so that they can be freed right after Stop,
        // where a late access by the thread would be detected.
        auto options = std::make_unique<IDvSSH::OPT_LINK>();
        options->host.Assign("127.0.0.1", -1);
        options->port = net_test::PortOf(listener);
        options->callback = SendToWindow;
        auto client = std::make_unique<IDvSshClient>();
        client->SetOptions(options.get());
        ASSERT_TRUE(client->StartThread());
        while (!g_inSentEvent) std::this_thread::yield();
        client->Stop();
        // The message was handled exactly once, and inside Stop, since this thread handles no
        // messages between starting the client and here.
        EXPECT_EQ(g_handled.load(), 1);
        // The thread has ended: freeing the client and its options now is safe (ASan checks).
        client.reset();
        options.reset();
    }
    ws::closesocket(listener);
    DestroyWindow(g_window);
    ws::WSACleanup();
}

}  // namespace
