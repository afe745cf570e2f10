// The Telnet protocol layer: received bytes in, answers sent and bytes for the sink out, with
// every case also split at every offset; window size, binary mode, sending, the bounded
// subnegotiation and the urgent-data synch.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "terminal/links/link_telnet_protocol.h"

namespace {

using namespace telnet;

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

const std::string kOfferNaws = B({IAC, WILL, OPT_NAWS});
const std::string kSize80x24 = B({IAC, SB, OPT_NAWS, 0, 80, 0, 24, IAC, SE});

class RecordingPeer : public IDvTelnetPeer {
  public:
    bool SendToHost(const BYTE* data, int length) override {
        std::lock_guard guard(lock);
        sends.emplace_back(reinterpret_cast<const char*>(data), size_t(length));
        changed.notify_all();
        return sendsSucceed;
    }
    void DeliverData(const char* data, int length) override { sink.append(data, size_t(length)); }
    void SetLocalEcho(bool on) override { echo += on ? "on;" : "off;"; }

    std::string AllSent() {
        std::lock_guard guard(lock);
        std::string all;
        for (const std::string& s : sends) all += s;
        return all;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> sends;
    std::string sink;
    std::string echo;
    bool sendsSucceed = true;
};

struct Fixture {
    RecordingPeer peer;
    IDvTelnetProtocol protocol{peer};
    Fixture() { protocol.Reset("xterm", 5); }
    void Feed(const std::string& bytes) {
        protocol.Receive(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
    }
};

struct Case {
    const char* name;
    std::string input;
    std::string sent;
    std::string sink;
    std::string echo;
};

std::vector<Case> Cases() {
    return {
        {"plain data", "hello", "", "hello", ""},
        {"IAC IAC is one data byte", "a" + B({IAC, IAC}) + "b", kOfferNaws,
         "a\xFF"
         "b",
         ""},
        {"WILL ECHO", B({IAC, WILL, OPT_ECHO}), B({IAC, DO, OPT_ECHO}) + kOfferNaws, "", "off;"},
        {"WILL SGA", B({IAC, WILL, OPT_SGA}), B({IAC, DO, OPT_SGA}) + kOfferNaws, "", ""},
        {"WILL other", B({IAC, WILL, 5}), B({IAC, DONT, 5}) + kOfferNaws, "", ""},
        {"WILL BINARY", B({IAC, WILL, OPT_BINARY}), B({IAC, DO, OPT_BINARY}) + kOfferNaws, "", ""},
        {"WONT ECHO", B({IAC, WONT, OPT_ECHO}), kOfferNaws, "", "on;"},
        {"WONT other", B({IAC, WONT, 7}), kOfferNaws, "", ""},
        {"DO TTYPE", B({IAC, DO, OPT_TTYPE}), B({IAC, WILL, OPT_TTYPE}) + kOfferNaws, "", ""},
        {"DO ECHO", B({IAC, DO, OPT_ECHO}), B({IAC, WILL, OPT_ECHO}) + kOfferNaws, "", "on;"},
        {"DO other", B({IAC, DO, 99}), B({IAC, WONT, 99}) + kOfferNaws, "", ""},
        {"DONT ECHO", B({IAC, DONT, OPT_ECHO}), kOfferNaws, "", "off;"},
        // Asked before the offer went out: answered, the size follows, no offer any more.
        {"DO NAWS first", B({IAC, DO, OPT_NAWS}), B({IAC, WILL, OPT_NAWS}) + kSize80x24, "", ""},
        // After the offer the server's DO is its answer: only the size is sent.
        {"DO NAWS after the offer", B({IAC, DO, OPT_SGA, IAC, DO, OPT_NAWS}),
         B({IAC, WILL, OPT_SGA}) + kOfferNaws + kSize80x24, "", ""},
        {"NOP and GA are ignored", "x" + B({IAC, 241, IAC, 249}) + "y", kOfferNaws, "xy", ""},
        {"TTYPE SEND", B({IAC, SB, OPT_TTYPE, TTYPE_SEND, IAC, SE}),
         B({IAC, SB, OPT_TTYPE, TTYPE_IS}) + "xterm" + B({IAC, SE}) + kOfferNaws, "", ""},
        {"AUTHENTICATION", B({IAC, SB, OPT_AUTHENTICATION, 1, 0, IAC, SE}),
         B({IAC, WONT, OPT_AUTHENTICATION}) + kOfferNaws, "", ""},
        // Inside a subnegotiation IAC WILL x is skipped whole and IAC IAC is one 0xFF, so the
        // sub-command read is the byte after them.
        {"subnegotiation escapes", B({IAC, SB, OPT_TTYPE, IAC, WILL, 9, TTYPE_SEND, IAC, SE}),
         B({IAC, SB, OPT_TTYPE, TTYPE_IS}) + "xterm" + B({IAC, SE}) + kOfferNaws, "", ""},
        {"IAC IAC inside a subnegotiation", B({IAC, SB, OPT_TTYPE, IAC, IAC, TTYPE_SEND, IAC, SE}),
         kOfferNaws, "", ""},
        {"empty subnegotiation", B({IAC, SB, IAC, SE}) + "z", kOfferNaws, "z", ""},
        {"data around commands", "ab" + B({IAC, DO, OPT_SGA}) + "cd" + B({IAC, WILL, OPT_ECHO}) + "ef",
         B({IAC, WILL, OPT_SGA}) + kOfferNaws + B({IAC, DO, OPT_ECHO}), "abcdef", "off;"},
    };
}

TEST(TelnetProtocolTest, AnswersAndSinkBytesWholeAndSplitAtEveryOffset) {
    for (const Case& c : Cases()) {
        for (size_t split = 0; split <= c.input.size(); ++split) {
            Fixture f;
            f.Feed(c.input.substr(0, split));
            f.Feed(c.input.substr(split));
            EXPECT_EQ(f.peer.AllSent(), c.sent) << c.name << " split at " << split;
            EXPECT_EQ(f.peer.sink, c.sink) << c.name << " split at " << split;
            EXPECT_EQ(f.peer.echo, c.echo) << c.name << " split at " << split;
        }
        Fixture f;
        for (char byte : c.input) f.Feed(std::string(1, byte));
        EXPECT_EQ(f.peer.AllSent(), c.sent) << c.name << " byte by byte";
        EXPECT_EQ(f.peer.sink, c.sink) << c.name << " byte by byte";
    }
}

TEST(TelnetProtocolTest, EveryAnswerIsOneSend) {
    Fixture f;
    f.Feed(B({IAC, DO, OPT_TTYPE, IAC, WILL, OPT_ECHO, IAC, DO, OPT_NAWS}));
    EXPECT_EQ(f.peer.sends, (std::vector<std::string>{B({IAC, WILL, OPT_TTYPE}), kOfferNaws,
                                                      B({IAC, DO, OPT_ECHO}), kSize80x24}));
}

TEST(TelnetProtocolTest, WindowSizeIsSentOnceAgreedAndOnlyWhenChanged) {
    Fixture f;
    f.protocol.SetWindowSize(100, 30);
    EXPECT_TRUE(f.peer.sends.empty());  // not agreed yet: kept for later
    f.Feed(B({IAC, DO, OPT_NAWS}));
    EXPECT_EQ(f.peer.AllSent(), B({IAC, WILL, OPT_NAWS, IAC, SB, OPT_NAWS, 0, 100, 0, 30, IAC, SE}));
    f.peer.sends.clear();
    f.protocol.SetWindowSize(100, 30);
    EXPECT_TRUE(f.peer.sends.empty());
    // Over 255 reports 255, which goes out doubled (RFC 1073).
    f.protocol.SetWindowSize(300, 255);
    EXPECT_EQ(f.peer.AllSent(), B({IAC, SB, OPT_NAWS, 0, 255, 255, 0, 255, 255, IAC, SE}));
    f.protocol.SetWindowSize(500, 999);  // the same once capped
    EXPECT_EQ(f.peer.sends.size(), 1u);
    // DONT NAWS withdraws the agreement.
    f.Feed(B({IAC, DONT, OPT_NAWS}));
    f.protocol.SetWindowSize(40, 10);
    EXPECT_EQ(f.peer.sends.size(), 1u);
}

TEST(TelnetProtocolTest, BinaryModeRequestsAreNotAnsweredAgain) {
    Fixture f;
    f.Feed(B({IAC, 241}));  // the offer goes out first
    f.peer.sends.clear();
    f.protocol.SetBinaryMode(true);
    EXPECT_TRUE(f.protocol.IsBinaryMode());
    EXPECT_EQ(f.peer.AllSent(), B({IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY}));
    f.Feed(B({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY}));
    EXPECT_EQ(f.peer.sends.size(), 2u);
    EXPECT_TRUE(f.protocol.IsBinaryMode());
    // A later unsolicited request is answered again.
    f.Feed(B({IAC, DO, OPT_BINARY}));
    EXPECT_EQ(f.peer.sends.back(), B({IAC, WILL, OPT_BINARY}));

    f.peer.sends.clear();
    f.protocol.SetBinaryMode(false);
    EXPECT_FALSE(f.protocol.IsBinaryMode());
    EXPECT_EQ(f.peer.AllSent(), B({IAC, WONT, OPT_BINARY, IAC, DONT, OPT_BINARY}));
    f.Feed(B({IAC, DONT, OPT_BINARY, IAC, WONT, OPT_BINARY}));
    EXPECT_EQ(f.peer.sends.size(), 2u);
    EXPECT_FALSE(f.protocol.IsBinaryMode());
}

TEST(TelnetProtocolTest, SentDataDoublesEveryIacAndNeverSplitsAPair) {
    Fixture f;
    std::string data;
    for (int i = 0; i < 3 * int(kTelnetSendBlock); ++i) data += char(i % 3 == 0 ? 0xFF : 'a' + i % 26);
    data += std::string(kTelnetSendBlock + 1, '\xFF');
    std::string expected;
    for (char c : data) expected += c == '\xFF' ? std::string("\xFF\xFF") : std::string(1, c);
    EXPECT_EQ(f.protocol.SendData(reinterpret_cast<const BYTE*>(data.data()), int(data.size())),
              int(data.size()));
    EXPECT_EQ(f.peer.AllSent(), expected);
    for (const std::string& block : f.peer.sends) {
        EXPECT_LE(block.size(), kTelnetSendBlock);
        // Every run of 0xFF in one send has an even length.
        size_t run = 0;
        bool even = true;
        for (char c : block) {
            if (c == '\xFF') {
                ++run;
                continue;
            }
            even = even && run % 2 == 0;
            run = 0;
        }
        EXPECT_TRUE(even && run % 2 == 0);
    }
    f.peer.sendsSucceed = false;
    EXPECT_EQ(f.protocol.SendData(reinterpret_cast<const BYTE*>("x"), 1), -1);
}

TEST(TelnetProtocolTest, AnEndlessSubnegotiationIsHeldAtItsCap) {
    Fixture f;
    f.Feed(B({IAC, SB, OPT_TTYPE}));
    const std::string junk(1 << 20, 'j');
    f.Feed(junk);
    EXPECT_EQ(f.protocol.SubnegotiationHeld(), kTelnetSubnegotiationKeep);
    f.Feed(B({IAC, SE}));
    EXPECT_EQ(f.protocol.SubnegotiationHeld(), 0u);
    f.peer.sends.clear();
    f.Feed(B({IAC, SB, OPT_TTYPE, TTYPE_SEND, IAC, SE}) + "after");
    EXPECT_EQ(f.peer.AllSent(), B({IAC, SB, OPT_TTYPE, TTYPE_IS}) + "xterm" + B({IAC, SE}));
    EXPECT_EQ(f.peer.sink, "after");
}

TEST(TelnetProtocolTest, TerminalTypeAnswerDoublesIacAndMayBeEmpty) {
    RecordingPeer peer;
    IDvTelnetProtocol protocol(peer);
    protocol.Reset("a\xFF", 2);
    const std::string request = B({IAC, SB, OPT_TTYPE, TTYPE_SEND, IAC, SE});
    protocol.Receive(reinterpret_cast<const BYTE*>(request.data()), int(request.size()));
    EXPECT_EQ(peer.sends.front(), B({IAC, SB, OPT_TTYPE, TTYPE_IS, 'a', IAC, IAC, IAC, SE}));
    protocol.Reset(nullptr, 0);
    peer.sends.clear();
    protocol.Receive(reinterpret_cast<const BYTE*>(request.data()), int(request.size()));
    EXPECT_EQ(peer.sends.front(), B({IAC, SB, OPT_TTYPE, TTYPE_IS, IAC, SE}));
}

TEST(TelnetProtocolTest, UrgentDataDropsTheDataBeforeTheDataMark) {
    const std::string urgentMark = B({DM});
    const auto urgent = [](Fixture& f, const std::string& bytes) {
        f.protocol.UrgentDataRead(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
    };
    {
        // Urgent data without the mark: the stream is searched for it.
        Fixture f;
        urgent(f, "u");
        f.Feed("stale output");  // no mark yet: dropped
        f.Feed("more" + B({DM}) + "fresh");
        f.Feed(" kept");
        EXPECT_EQ(f.peer.sink, "fresh kept");
        // A read of a single byte ends the synch and is kept.
        urgent(f, "u");
        f.Feed("!");
        EXPECT_EQ(f.peer.sink, "fresh kept!");
    }
    {
        // The mark came out of band: the next read ends at it with the mark's IAC. Its data goes,
        // its commands are still answered.
        Fixture f;
        urgent(f, urgentMark);
        f.Feed("stale" + B({IAC, DO, OPT_SGA}) + "more" + B({IAC}));
        f.Feed("fresh");
        EXPECT_EQ(f.peer.sink, "fresh");
        EXPECT_EQ(f.peer.AllSent(), B({IAC, WILL, OPT_SGA}) + kOfferNaws);
    }
    {
        // The mark's IAC was read before the urgent byte: the synch is complete at once.
        Fixture f;
        f.Feed("shown" + B({IAC}));
        urgent(f, urgentMark);
        f.Feed("fresh");
        EXPECT_EQ(f.peer.sink, "shownfresh");
    }
}

// The UI thread toggles binary mode while the receive thread handles a server that answers
// every request: each request gets one answer and none of the answers is answered again.
TEST(TelnetProtocolTest, BinaryToggleRacesWithNegotiation) {
    Fixture f;
    f.Feed(B({IAC, 241}));
    constexpr int kToggles = 200;
    std::thread server([&] {
        size_t seen = 1;  // the offer
        for (int i = 0; i < 2 * kToggles; ++i) {
            std::string request;
            {
                std::unique_lock guard(f.peer.lock);
                f.peer.changed.wait(guard, [&] { return f.peer.sends.size() >= seen + 2; });
                request = f.peer.sends[seen] + f.peer.sends[seen + 1];
                seen += 2;
            }
            // RFC 1143: the server agrees with each request.
            const bool on = request[1] == char(WILL);
            f.Feed(on ? B({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY})
                      : B({IAC, DONT, OPT_BINARY, IAC, WONT, OPT_BINARY}));
        }
    });
    for (int i = 0; i < kToggles; ++i) {
        f.protocol.SetBinaryMode(true);
        f.protocol.SetBinaryMode(false);
    }
    server.join();
    f.Feed(B({IAC, 241}));
    std::lock_guard guard(f.peer.lock);
    EXPECT_EQ(f.peer.sends.size(), size_t(1 + 4 * kToggles));
}

}  // namespace
