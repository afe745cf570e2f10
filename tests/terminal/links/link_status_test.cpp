// The link base: status texts, the order in which events and their status lines reach the
// sink, the host/port description, and waiting for a link thread that sends to the window.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/link_events.h"
#include "platform/shell.h"
#include "terminal/links/link.h"
#include "terminal/links/link_status.h"
#include "tests/terminal/screen/interpreter_window_fixture.h"

namespace {

// A sink that records what a link hands it, in order.
class RecordingSink : public IDvScreenProcessor {
  public:
    // The flags become part of the recorded string, so comparing calls also checks them. A null
    // text is recorded like an empty one: both give "text[]3" when the flags are 3.
    void ShowLocalText(const char* text, int length, unsigned flags) override {
        calls.push_back("text[" + std::string(text == nullptr ? "" : std::string(text, size_t(length))) +
                        "]" + std::to_string(flags));
    }
    // Events go into the same list as the texts, which is what lets a test compare their relative
    // order.
    int OnLinkEvent(int code, LPARAM detail, bool post) override {
        calls.push_back("event " + std::to_string(code) + "/" + std::to_string(detail) +
                        (post ? " posted" : " sent"));
        // A value other than 0, so that a caller can tell the sink's own result from the 0 that a
        // stopped link returns.
        return 7;
    }
    std::vector<std::string> calls;
};

// The using-declaration lets the tests call ReportEvent directly, so no socket or link thread is
// needed to produce an event.
class TestLink : public IDvLink {
  public:
    using IDvLink::ReportEvent;
};

// Formats one event and returns its text. Each call also checks that the returned flag agrees with
// the text: true exactly when something was written.
std::string Status(int code, LPARAM detail, const char* host = "gw", const char* address = "10.1.2.3",
                   unsigned port = 22) {
    IDvByteString text;
    bool any = FormatLinkStatusText(&text, code, detail, host, address, port);
    EXPECT_EQ(any, text.length > 0);
    // Built from the stored length rather than up to the terminator, so a length that does not
    // match the characters shows up in the comparison.
    return std::string(text.Text(), size_t(text.length));
}

TEST(LinkStatusTest, EveryEventHasItsText) {
    // For the text events the detail is a pointer to a terminated string, cast to LPARAM. The
    // string has to stay alive while the event is formatted.
    const char* server = "server says hi";
    struct Case {
        int code;
        LPARAM detail;
        std::string text;
    };
    // An empty expected text marks an event that has no status line, such as LINKSTATE_CONNECTED;
    // for those the formatter must also return false. The SSH events take the protocol number from
    // the detail: 2 gives "SSH2", 1 gives "SSH1".
    const Case cases[] = {
        {LINKEVT_STATE, LINKSTATE_CLOSED, "Session closed."},
        {LINKEVT_STATE, LINKSTATE_CONNECTED, ""},
        {LINKEVT_CONNECT, LINKCONNECT_TRYING, "Trying 10.1.2.3 (PORT: 22)..."},
        {LINKEVT_CONNECT, LINKCONNECT_CONNECTED, "Connected to 10.1.2.3."},
        {LINKEVT_CONNECT, LINKCONNECT_FAILED, "Connection failed!"},
        {LINKEVT_RESOLVE, LINKRESOLVE_RESOLVING, "Resolving gw..."},
        {LINKEVT_RESOLVE, LINKRESOLVE_FOUND, "Found IP address for gw."},
        {LINKEVT_RESOLVE, LINKRESOLVE_NOT_FOUND, "Cannot find IP address for gw."},
        {LINKEVT_RESOLVE, LINKRESOLVE_INVALID, "Cannot find IP address for gw."},
        {LINKEVT_SSH_REQUESTED, 2, "Requesting SSH2 session..."},
        {LINKEVT_SSH_STARTED, 1, "SSH1 session started."},
        {LINKEVT_SSH_DENIED, 2, "SSH2 session denied."},
        {LINKEVT_X11_FORWARDING, 0, "X11 forwarding request denied."},
        {LINKEVT_X11_FORWARDING, 1, "X11 forwarding enabled."},
        {LINKEVT_AGENT_FORWARDING, 0, "Auth. agent forwarding request denied."},
        {LINKEVT_AGENT_FORWARDING, 1, "Auth. agent forwarding enabled."},
        {LINKEVT_NETWORK_PATH, LINKPATH_CHECKING, "Checking network path for gw..."},
        {LINKEVT_NETWORK_PATH, LINKPATH_NOT_AVAILABLE, "Network path not available!"},
        {LINKEVT_TEXT, reinterpret_cast<LPARAM>(server), "server says hi"},
        {LINKEVT_ERROR_TEXT, reinterpret_cast<LPARAM>(server), "[ ERROR   ] server says hi"},
        {LINKEVT_WARNING_TEXT, reinterpret_cast<LPARAM>(server), "[ WARNING ] server says hi"},
        {LINKEVT_PROMPT, 0, ""},
        {LINKEVT_SSH_READY, 2, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Status(c.code, c.detail), c.text) << c.code << "/" << c.detail;
    // With an empty host the whole " for gw" part goes, not just the name.
    EXPECT_EQ(Status(LINKEVT_NETWORK_PATH, LINKPATH_CHECKING, ""), "Checking network path...");
    // An empty server text counts as no line at all, so the formatter returns false here too.
    EXPECT_EQ(Status(LINKEVT_TEXT, reinterpret_cast<LPARAM>("")), "");
}

TEST(LinkStatusTest, LongServerTextsAndHostNamesPrintInFull) {
    // Both lengths are far beyond an ordinary line, so a cut at some fixed size would make the
    // comparison fail.
    std::string server(1000, 's');
    EXPECT_EQ(Status(LINKEVT_TEXT, reinterpret_cast<LPARAM>(server.c_str())), server);
    EXPECT_EQ(Status(LINKEVT_ERROR_TEXT, reinterpret_cast<LPARAM>(server.c_str())), "[ ERROR   ] " + server);
    std::string host(300, 'h');
    EXPECT_EQ(Status(LINKEVT_RESOLVE, LINKRESOLVE_RESOLVING, host.c_str()), "Resolving " + host + "...");
}

TEST(LinkStatusTest, EventsReachTheSinkInOrderWithTheirLines) {
    RecordingSink sink;
    TestLink link;
    link.sink = &sink;
    // A closed session gives two events around its lines: 100/11 is sent, an empty line and the
    // closed line follow, and 100/12 is posted last. Whoever sees 100/12 can therefore rely on the
    // lines having been shown. The 7 is the sink's result handed back.
    EXPECT_EQ(link.ReportEvent(LINK_TELNET, LINKEVT_STATE, LINKSTATE_CLOSED, "gw", "10.1.2.3", 23), 7);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"event 100/11 sent", "text[]3", "text[Session closed.]3",
                                                    "event 100/12 posted"}));

    sink.calls.clear();
    // Here the order is reversed: the line and an empty line come first, then the event.
    link.ReportEvent(LINK_SSH, LINKEVT_SSH_STARTED, 2, "gw", "", 22);
    EXPECT_EQ(sink.calls,
              (std::vector<std::string>{"text[SSH2 session started.]3", "text[]3", "event 252/2 sent"}));

    sink.calls.clear();
    // An empty text produces no line, but the event still goes out with its pointer unchanged as
    // the detail.
    link.ReportEvent(LINK_TCPDIRECT, LINKEVT_TEXT, reinterpret_cast<LPARAM>(""), "gw", "", 7);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"event 550/" +
                                                    std::to_string(reinterpret_cast<LPARAM>("")) + " sent"}));

    sink.calls.clear();
    // A serial port has its own wording, built from the host argument, and needs no address: null
    // is passed. Only the connected line is followed by an empty one. The same connected event on
    // a LINK_TAPI link prints nothing and just reaches the sink.
    link.ReportEvent(LINK_COMPORT, LINKEVT_CONNECT, LINKCONNECT_CONNECTED, "COM1:", nullptr, 0);
    link.ReportEvent(LINK_COMPORT, LINKEVT_CONNECT, LINKCONNECT_FAILED, "COM1:", nullptr, 0);
    link.ReportEvent(LINK_TAPI, LINKEVT_CONNECT, LINKCONNECT_CONNECTED, "modem", nullptr, 0);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"text[Connected to COM1:.]3", "text[]3",
                                                    "event 150/11 sent", "text[Opening COM1: failed!]3",
                                                    "event 150/12 sent", "event 150/11 sent"}));

    // A closed or dying link reports nothing.
    sink.calls.clear();
    link.stopFlag = 1;
    // The result is 0 and not the sink's 7, which shows that the sink was not asked.
    EXPECT_EQ(link.ReportEvent(LINK_TELNET, LINKEVT_STATE, LINKSTATE_CLOSED, "gw", "", 23), 0);
    EXPECT_TRUE(sink.calls.empty());
}

TEST(LinkStatusTest, DestroyedLinkStopsTheSound) {
    // The sound log outlives a single test, so it is emptied first; the count below then covers
    // this link alone. The link gets its own block so that its destructor has run before the log
    // is read.
    platform::ClearSoundLog();
    { TestLink link; }
    std::vector<platform::SoundEvent> log = platform::SoundLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].stop);
}

TEST(LinkStatusTest, HostPortDescription) {
    struct Case {
        const char* host;
        const char* address;
        unsigned port;
        unsigned defaultPort;
        std::u16string text;
    };
    // The port is added only when it differs from the default: 2222 against 22 gives ":2222", 22
    // against 22 gives nothing. The address is left out when it is empty or equal to the host, and
    // that comparison is case-sensitive, so "GW" and "gw" are both printed. Without a host the
    // result is empty, whatever the address and port are.
    const Case cases[] = {
        {"gw", "10.1.2.3", 2222, 22, u"gw/10.1.2.3:2222"},
        {"gw", "10.1.2.3", 22, 22, u"gw/10.1.2.3"},
        {"10.1.2.3", "10.1.2.3", 23, 23, u"10.1.2.3"},
        {"GW", "gw", 23, 23, u"GW/gw"},
        {"gw", "", 7, 0, u"gw:7"},
        {"", "10.1.2.3", 2222, 22, u""},
        {nullptr, nullptr, 2222, 22, u""},
    };
    for (const Case& c : cases) {
        // Starts with old content to prove that the text is replaced, which matters most for the
        // cases that expect an empty result.
        IDvWideString text(u"old");
        FormatHostPort(&text, c.host, c.address, c.port, c.defaultPort);
        // A null char pointer must not be streamed into the message, hence the substitute.
        EXPECT_EQ(std::u16string(text.Text()), c.text) << (c.host == nullptr ? "(null)" : c.host);
    }
}

using LinkThreadWaitTest = TerminalWindowFixture;

// SendMessageW holds the thread until the window's own thread has handled the message, and that
// thread is the one waiting here. A plain wait on the handle would leave both blocked forever, so
// WaitForLinkThread has to serve sent messages while it waits.
TEST_F(LinkThreadWaitTest, WaitServesTheEventTheThreadIsBlockedIn) {
    struct Start {
        HWND window;
        std::atomic<bool> sent{false};
    } start{window};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* s = static_cast<Start*>(p);
            // The text may live on the thread's stack because SendMessageW returns only after the
            // window has handled it.
            const char text[] = "status";
            SendMessageW(s->window, WM_LINK_EVENT, LINKEVT_TEXT, reinterpret_cast<LPARAM>(text));
            // Reached only once the send has returned, so the flag proves that the event was
            // served and not merely abandoned.
            s->sent = true;
            return 0;
        },
        &start, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(WaitForLinkThread(thread, INFINITE));
    EXPECT_TRUE(start.sent);
    CloseHandle(thread);
    std::lock_guard guard(RequestLog::Get().lock);
    // Exactly one entry: the wait delivered the event once and did not repeat it.
    ASSERT_EQ(RequestLog::Get().linkEvents.size(), 1u);
    EXPECT_EQ(RequestLog::Get().linkEvents[0].first, WPARAM(LINKEVT_TEXT));
}

}  // namespace
