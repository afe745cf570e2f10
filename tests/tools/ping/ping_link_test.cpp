// The ping link against loopback (127.0.0.1 and an address nobody listens on both answer) and
// against scripted echo answers: the lines it prints, the BEL of audio feedback, the counts
// and times of the statistics, error answers and time-outs, Stop at any moment, trace route,
// names that do not resolve, and a link deleted while its worker reports to the UI thread.
#include "tools/ping/ping_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "net/link_events.h"
#include "platform/connmgr.h"
#include "platform/net/connmgr_script.h"
#include "platform/net/icmp_script.h"
#include "platform/testing/device.h"
#include "platform/testing/message_pump.h"
#include "platform/user.h"

namespace {

using namespace std::chrono_literals;
namespace script = platform::icmp_script;

// Stands in for the terminal and records what the link sends it. The link's worker calls it while
// the test thread reads, so the records are guarded by one lock and handed out as copies.
class RecordingSink : public IDvScreenProcessor {
  public:
    void OnReceive(const char* bytes, int length) override {
        std::lock_guard<std::mutex> hold(lock_);
        received_.append(bytes, size_t(length));
    }
    void ShowLocalText(const char* text, int length, unsigned flags) override {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.emplace_back(text, size_t(length));
        // The XOR leaves 0 only when the flags are exactly 3, and the OR keeps any deviation from
        // any line until TearDown looks at it.
        flags_ |= flags ^ 3;  // every line is a line of its own
    }
    int OnLinkEvent(int code, LPARAM detail, bool post) override {
        // Runs before the lock is taken, so a hook that blocks does not also block the test's own
        // reads of the records.
        if (beforeEvent) beforeEvent(code, detail);
        std::lock_guard<std::mutex> hold(lock_);
        // The sign keeps how the event was delivered next to its value, so one comparison checks
        // both: state 12 posted is stored as -12.
        if (code == LINKEVT_STATE) states_.push_back(int(detail) * (post ? -1 : 1));
        return 0;
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    std::string Received() const {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }
    // LINKEVT_STATE details in order; a posted one negative.
    std::vector<int> States() const {
        std::lock_guard<std::mutex> hold(lock_);
        return states_;
    }
    // Holds only when the last state is a posted LINKSTATE_CLOSED; a closed state that was sent
    // directly would not count.
    bool Closed() const {
        const std::vector<int> states = States();
        return !states.empty() && states.back() == -int(LINKSTATE_CLOSED);
    }
    bool Printed(const std::string& line) const {
        for (const std::string& l : Lines())
            if (l == line) return true;
        return false;
    }
    // Reads without the lock, so it is meant for when the link is gone, as in TearDown.
    unsigned BadFlags() const { return flags_; }
    // Leaves the flags alone on purpose of the final check: a wrong flag from an earlier round of
    // a loop must still fail the test.
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.clear();
        received_.clear();
        states_.clear();
    }

    // Set it before the link is started, as the worker reads it without the lock. Whatever it
    // captures must live until the link is deleted.
    std::function<void(int code, LPARAM detail)> beforeEvent;

  private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    std::string received_;
    std::vector<int> states_;
    unsigned flags_ = 0;
};

class PingLinkTest : public ::testing::Test {
  protected:
    void SetUp() override { script::Reset(); }
    // The link goes first, so that its worker has finished with the script and the sink before
    // they are checked. Every test thereby also checks that no ICMP handle stays open.
    void TearDown() override {
        link_.reset();
        script::Reset();
        EXPECT_EQ(script::OpenHandles(), 0u);
        EXPECT_EQ(sink_.BadFlags(), 0u);
    }
    // With `open` false the link is created but not started, which lets a test stop it beforehand.
    // The ASSERTs leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    void Start(const std::string& host, bool trace = false, int32_t size = 32, bool open = true,
               bool connectionManager = false) {
        IDvPingRequest request;
        request.targetHost.Assign(host.data(), int32_t(host.size()));
        request.traceRoute = trace;
        request.packetSize = size;
        link_ = std::make_unique<IDvPingLink>(request, connectionManager);
        // The sink is set before Create and Open, so it is in place before the worker can report
        // anything.
        link_->sink = &sink_;
        ASSERT_TRUE(link_->Create());
        if (open) {
            ASSERT_TRUE(link_->Open(nullptr));
        }
    }
    // Waits (the device clock moving on, so the pauses between echoes pass) until it holds.
    bool Until(const std::function<bool()>& done) {
        // The limit is in real time, separate from the device clock. Each round sleeps about 2 ms
        // and moves the device clock on by 10, so the pauses between echoes pass faster than they
        // would in real time.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            device_.AdvanceClock(10);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Waits for one exact line, not for a part of it.
    bool Until(const std::string& line) {
        return Until([&] { return sink_.Printed(line); });
    }
    static script::Answer Reply(ULONG ms) {
        script::Answer a;
        a.roundTripMs = ms;
        return a;
    }
    // Sets `error`, which makes the echo call itself fail. An answer that arrives but carries bad
    // news sets `status` instead, as the unreachable host below does.
    static script::Answer Failure(DWORD error) {
        script::Answer a;
        a.error = error;
        return a;
    }
    // The statistics block's lines from "> Packets" on.
    std::vector<std::string> Statistics() const {
        const std::vector<std::string> lines = sink_.Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind("> Packets", 0) == 0) return {lines.begin() + long(i), lines.end()};
        return {};
    }

    // Members are destroyed in reverse order, so the device and the sink outlive the link that
    // uses them.
    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    RecordingSink sink_;
    std::unique_ptr<IDvPingLink> link_;
};

TEST_F(PingLinkTest, LoopbackAddressesAnswerWithTimesUntilStop) {
    for (const auto& [host, size] :
         {std::pair{"127.0.0.1", 32}, std::pair{"127.0.0.2", 4}, std::pair{"127.9.8.7", 1024}}) {
        SCOPED_TRACE(host);
        // One sink serves all rounds, so the lines and states of the previous address must go
        // first.
        sink_.Clear();
        ASSERT_NO_FATAL_FAILURE(Start(host, false, size));
        // The start of the third reply's line is enough to wait for; its time differs from run to
        // run.
        ASSERT_TRUE(Until([&] {
            for (const std::string& line : sink_.Lines())
                if (line.rfind("SEQ= 3,", 0) == 0) return true;
            return false;
        }));
        link_->Close(0);
        ASSERT_TRUE(Until([&] { return sink_.Closed(); }));
        const std::vector<std::string> lines = sink_.Lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], std::string("PING ") + host);
        EXPECT_EQ(lines[1], std::to_string(size) + " bytes of data.");
        EXPECT_EQ(lines[2], "");
        EXPECT_EQ(lines[3], std::to_string(size) + " bytes from " + host + ":");
        // Times under 10 ms are printed as "<10", which is what loopback normally gives.
        EXPECT_TRUE(
            std::regex_match(lines[4], std::regex("SEQ= 1,  TIME= (<10|[0-9]+) ms,  TTL= [1-9][0-9]*")))
            << lines[4];
        const std::vector<std::string> statistics = Statistics();
        ASSERT_GE(statistics.size(), 10u);
        EXPECT_EQ(statistics[0], "> Packets (0% Packet Loss)");
        // More echoes may be answered between the third reply and Stop, so the expected counts
        // come from the printed lines and not from a fixed 3.
        const long replies = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find(" bytes from ") != std::string::npos;
        });
        EXPECT_GE(replies, 3);
        EXPECT_EQ(statistics[2], "  - Sent     = " + std::to_string(replies));
        EXPECT_EQ(statistics[3], "  - Received = " + std::to_string(replies));
        EXPECT_EQ(statistics[4], "  - Lost     = 0");
        EXPECT_EQ(statistics[6], "> Approximate Round Trip Times");
        EXPECT_EQ(lines.back(), "Session closed.");
        // Audio feedback sends one BEL per reply through OnReceive, apart from the text lines.
        EXPECT_EQ(sink_.Received(), std::string(size_t(replies), '\a'));  // every reply came back whole
        // The first two states are sent and the closing one is posted, hence its minus sign.
        EXPECT_EQ(sink_.States(), (std::vector<int>{10, 11, -12}));
        link_.reset();
    }
}

TEST_F(PingLinkTest, ThreeRepliesAndATimeOutStoppedCountFourSentAndAQuarterLost) {
    // The time-out counts as sent and lost but has no time: 1 of 4 lost is 25%, and the average is
    // (0 + 12 + 30) / 3 = 14 ms. The minimum of 0 is shown as "<10".
    script::Queue(Reply(0));
    script::Queue(Reply(12));
    script::Queue(Failure(IP_REQ_TIMED_OUT));
    script::Queue(Reply(30));
    script::Answer hang;  // should the pause end before Stop, the fifth echo waits for it
    hang.untilClosed = true;
    script::Queue(hang);
    ASSERT_NO_FATAL_FAILURE(Start("127.0.0.1"));
    ASSERT_TRUE(Until("SEQ= 4,  TIME= 30 ms,  TTL= 64"));
    link_->Close(0);  // during the pause after the fourth echo
    ASSERT_TRUE(Until([&] { return sink_.Closed(); }));
    EXPECT_TRUE(sink_.Printed("SEQ= 1,  TIME= <10 ms,  TTL= 64"));
    EXPECT_TRUE(sink_.Printed("SEQ= 3,  Request timed out."));
    EXPECT_EQ(Statistics(), (std::vector<std::string>{
                                "> Packets (25% Packet Loss)", "", "  - Sent     = 4", "  - Received = 3",
                                "  - Lost     = 1", "", "> Approximate Round Trip Times", "",
                                "  - Minimum  = <10 ms", "  - Maximum  = 30 ms", "  - Average  = 14 ms",
                                "---------------------------", "", "Session closed."}));
    // Four echoes were answered; a fifth may have been started if the pause ran out before Stop.
    EXPECT_LE(script::Requests().size(), 5u);
}

TEST_F(PingLinkTest, AnErrorAnswerIsNotCountedAndEndsThePing) {
    script::Answer unreachable;
    // The status is 11003, the 0x00002afb in the message expected below.
    unreachable.status = IP_DEST_HOST_UNREACHABLE;
    script::Queue(unreachable);
    ASSERT_NO_FATAL_FAILURE(Start("127.0.0.1"));
    ASSERT_TRUE(Until([&] { return sink_.Closed(); }));
    const std::vector<std::string> lines = sink_.Lines();
    ASSERT_GE(lines.size(), 6u);
    // Skips the three heading lines, so these are the first lines after the ping has started.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 6),
              (std::vector<std::string>{"", "Sending ICMP packet failed. (0x00002afb)",
                                        "PING operation aborted."}));
    // The failed echo still appears as sent and lost, giving 100%. With no reply there are no
    // times, so the round trip block is left out.
    EXPECT_EQ(Statistics(), (std::vector<std::string>{"> Packets (100% Packet Loss)", "", "  - Sent     = 1",
                                                      "  - Received = 0", "  - Lost     = 1",
                                                      "---------------------------", "", "Session closed."}));
    EXPECT_EQ(sink_.Received(), "");
}

TEST_F(PingLinkTest, StopBeforeTheFirstEchoSendsNoneAndPrintsTheStatistics) {
    // Close comes before Open here. Open must still succeed, and the worker must then end by
    // itself with the usual closing lines.
    ASSERT_NO_FATAL_FAILURE(Start("127.0.0.1", false, 32, false));
    link_->Close(0);
    ASSERT_TRUE(link_->Open(nullptr));
    ASSERT_TRUE(Until([&] { return sink_.Closed(); }));
    EXPECT_TRUE(script::Requests().empty());
    // Nothing sent is reported as 0% lost, so the percentage must not be worked out by dividing by
    // the number sent.
    EXPECT_EQ(Statistics().front(), "> Packets (0% Packet Loss)");
    EXPECT_TRUE(sink_.Printed("  - Sent     = 0"));
}

TEST_F(PingLinkTest, StopWhileTheNameStillResolvesSendsNoEcho) {
    // The data connection never comes up: resolving waits in "Checking network path" until Stop.
    platform::connmgr_script::Reset();
    // The only status queued is "waiting", which keeps the worker in the resolving step until Stop
    // reaches it.
    platform::connmgr_script::QueueStatuses({CONNMGR_STATUS_WAITINGCONNECTION});
    ASSERT_NO_FATAL_FAILURE(Start("ping.localhost", false, 32, true, true));
    ASSERT_TRUE(Until("Checking network path for ping.localhost..."));
    link_->Close(0);
    ASSERT_TRUE(Until([&] { return sink_.Closed(); }));
    EXPECT_TRUE(script::Requests().empty());
    // The name is still resolved and its line printed after Stop; only the echoes are left out.
    EXPECT_TRUE(sink_.Printed("Found IP address for ping.localhost (127.0.0.1)."));
    EXPECT_TRUE(sink_.Printed("  - Sent     = 0"));
    EXPECT_EQ(Statistics().front(), "> Packets (0% Packet Loss)");
    // The link is deleted before the count, since it may hold its connection until then.
    link_.reset();
    EXPECT_EQ(platform::connmgr_script::LiveConnections(), 0u);
    platform::connmgr_script::Reset();
}

TEST_F(PingLinkTest, StopCutsAnEchoInFlightShortAndItIsNotCounted) {
    script::Queue(Reply(5));
    script::Answer hang;
    hang.untilClosed = true;
    script::Queue(hang);
    ASSERT_NO_FATAL_FAILURE(Start("127.0.0.1"));
    // The second request is recorded while its answer still hangs, so Stop is sure to meet an echo
    // in flight. That answer comes only when the handle is closed, so Stop cannot just wait for
    // it.
    ASSERT_TRUE(Until([&] { return script::Requests().size() == 2; }));
    link_->Close(0);
    ASSERT_TRUE(Until([&] { return sink_.Closed(); }));
    // The interrupted echo is in neither count, and it is not reported as a failure either.
    EXPECT_TRUE(sink_.Printed("  - Sent     = 1"));
    EXPECT_TRUE(sink_.Printed("  - Received = 1"));
    EXPECT_FALSE(sink_.Printed("PING operation aborted."));
}

TEST_F(PingLinkTest, TraceRouteToLoopbackEndsInOneHop) {
    ASSERT_NO_FATAL_FAILURE(Start("127.0.0.1", true));
    ASSERT_TRUE(Until([&] { return sink_.Closed(); }));
    const std::vector<std::string> lines = sink_.Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "TRACE ROUTE to 127.0.0.1.");
    // The hop number stands in reverse video, switched on by ESC[7m and off by ESC[0m. The pattern
    // allows a host name with the address in brackets or the bare address, as the reverse lookup
    // depends on the machine.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("\x1b\\[7m   1 \x1b\\[0m RTT= (<10|[0-9]+) ms, "
                                                      "([^ ]+ \\(127\\.0\\.0\\.1\\)|127\\.0\\.0\\.1)")))
        << lines[1];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"", "TRACE ROUTE completed!", "", "Session closed."}));
    // The target answers the first probe, sent with a TTL of 1, so no further probe may follow.
    ASSERT_EQ(script::Requests().size(), 1u);
    EXPECT_EQ(script::Requests()[0].ttl, 1);
    EXPECT_EQ(script::Requests()[0].size, kTraceRouteDataBytes);
}

TEST_F(PingLinkTest, TraceRouteThroughScriptedHops) {
    script::Answer router;
    router.status = IP_TTL_EXPIRED_TRANSIT;
    // The address is in network byte order: on a little-endian machine the lowest byte, 7F, is its
    // first part.
    router.from = 0x0500007F;  // 127.0.0.5
    router.roundTripMs = 3;
    script::Answer other;  // another status: no line
    other.status = IP_DEST_PROT_UNREACHABLE;
    // The four answers belong to hops 1 to 4 in turn: a router, a time-out, a status without a
    // line, and the target, which ends the trace.
    script::Queue(router);
    script::Queue(Failure(IP_REQ_TIMED_OUT));
    script::Queue(other);
    script::Queue(Reply(0));
    ASSERT_NO_FATAL_FAILURE(Start("127.0.0.1", true));
    ASSERT_TRUE(Until([&] { return sink_.Closed(); }));
    const std::vector<std::string> lines = sink_.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex("\x1b\\[7m   1 \x1b\\[0m RTT= 3 ms, (.* \\()?127\\.0\\.0\\.5\\)?")))
        << lines[1];
    EXPECT_EQ(lines[2], "\x1b[7m   2 \x1b[0m Request timed out.");
    // Hop 4 stands directly after hop 2, because hop 3 printed nothing. Only the first 27
    // characters are compared; the name or address after them depends on the machine.
    EXPECT_EQ(lines[3].substr(0, 27), "\x1b[7m   4 \x1b[0m RTT= <10 ms, ");
    EXPECT_TRUE(sink_.Printed("TRACE ROUTE completed!"));
    std::vector<BYTE> ttls;
    for (const script::Request& r : script::Requests()) ttls.push_back(r.ttl);
    // The TTL goes up by one per probe, also after a time-out or an answer without a line, so hop
    // numbers are never used twice.
    EXPECT_EQ(ttls, (std::vector<BYTE>{1, 2, 3, 4}));
}

TEST_F(PingLinkTest, NamesThatDoNotResolveEndTheToolWithTheirMessage) {
    // One name is malformed and the other is an IPv6 address, for which the link finds no address
    // either. Both end without the statistics block, since no ping was started.
    for (const std::string host : {"bad_host-", "::1"}) {
        sink_.Clear();
        ASSERT_NO_FATAL_FAILURE(Start(host));
        ASSERT_TRUE(Until([&] { return sink_.Closed(); }));
        EXPECT_EQ(sink_.Lines(), (std::vector<std::string>{"Resolving " + host + "...",
                                                           "Cannot find IP address for " + host + ".", "",
                                                           "Session closed."}));
        link_.reset();
    }
    EXPECT_TRUE(script::Requests().empty());
}

TEST_F(PingLinkTest, ANameIsResolvedAndShownWithItsAddress) {
    ASSERT_NO_FATAL_FAILURE(Start("localhost"));
    // The seventh line is the first reply's SEQ line, so waiting for more than six makes sure that
    // all the lines read below exist.
    ASSERT_TRUE(Until([&] { return sink_.Lines().size() > 6; }));
    link_->Close(0);
    ASSERT_TRUE(Until([&] { return sink_.Closed(); }));
    const std::vector<std::string> lines = sink_.Lines();
    EXPECT_EQ(lines[0], "Resolving localhost...");
    EXPECT_EQ(lines[1], "Found IP address for localhost (127.0.0.1).");
    EXPECT_EQ(lines[2], "PING localhost (127.0.0.1)");
    EXPECT_EQ(lines[5], "32 bytes from localhost (127.0.0.1):");
}

TEST_F(PingLinkTest, WithoutAnIcmpSocketTheToolEndsQuietly) {
    script::RefuseHandles(true);
    ASSERT_NO_FATAL_FAILURE(Start("127.0.0.1"));
    ASSERT_TRUE(Until([&] { return sink_.Closed(); }));
    // The tool ends before its heading: no PING line, no error message and no statistics.
    EXPECT_EQ(sink_.Lines(), (std::vector<std::string>{"", "Session closed."}));
}

TEST_F(PingLinkTest, DeletingTheLinkWhileItsWorkerReportsToTheUiThreadReturns) {
    // The report goes to a window of this thread, as the terminal window's does, and this
    // thread deletes the link before it serves anything.
    static const bool registered = [] {
        // Runs once per process through the static, because registering the same class name again
        // would fail.
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"PingReportWindow";
        return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    // The window belongs to this thread, so a message sent to it from the worker waits until this
    // thread handles it.
    HWND window =
        CreateWindowExW(0, u"PingReportWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::atomic<bool> sending{false};
    // Holds the worker inside its report. `sending` is set just before the blocking call, which
    // tells the test thread that it can delete the link now.
    sink_.beforeEvent = [&](int code, LPARAM detail) {
        if (code != LINKEVT_STATE || detail != LINKSTATE_CONNECTED) return;
        sending.store(true);
        SendMessageW(window, WM_NULL, 0, 0);
    };
    // The echo does not end by itself, so only deleting the link can bring the worker to its end.
    script::Answer hang;
    hang.untilClosed = true;
    script::Queue(hang);
    ASSERT_NO_FATAL_FAILURE(Start("127.0.0.1"));
    while (!sending.load()) std::this_thread::sleep_for(1ms);
    // The worker waits for this thread while this thread waits for the worker to end. The deletion
    // must get past that, for example by serving sent messages as it waits; otherwise the test
    // hangs here.
    link_.reset();
    EXPECT_TRUE(sink_.States().size() <= 1u);  // nothing after the report in progress
    DestroyWindow(window);
}

TEST(PingLinkParts, ReplyBuffersAndPrintableNames) {
    // 32 data bytes need 32 + 8 beyond the reply structure, but 4 need 16 and not 12, so small
    // sizes have a lower limit.
    EXPECT_EQ(PingReplyBufferSize(4), sizeof(ICMP_ECHO_REPLY) + 16);
    EXPECT_EQ(PingReplyBufferSize(32), sizeof(ICMP_ECHO_REPLY) + 40);
    // Control characters, DEL and tab are dropped, so a name cannot send the terminal a command:
    // without its ESC, "]0;title" is plain text. Bytes from 0x80 up stay, which keeps UTF-8
    // letters whole.
    const struct {
        const char* name;
        const char* shown;
    } names[] = {{"router.example", "router.example"},
                 {"evil\x1b]0;title\x07.example", "evil]0;title.example"},
                 {"a\x7f\x01\x1f\tb", "ab"},
                 {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}};
    for (const auto& n : names) {
        IDvByteString out;
        AppendPrintableName(out, n.name);
        EXPECT_EQ(std::string(out.Text(), size_t(out.length)), n.shown);
    }
}

}  // namespace
