// The SSH link over protocol 1 against the SSH-1 server fixture (tests/peers/ssh1_server.sh,
// itself checked against plink -1): password and RSA logins, a shell with typed input and
// output, window-size changes, each cipher, compression, refused logins, the fixture's hostile
// servers, and a protocol 1 address against Debian's sshd (SSH-2 only).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/xml_document.h"
#include "net/link_events.h"
#include "platform/clock.h"
#include "ssh/options/ssh_options.h"
#include "ssh/x11/x11_display.h"
#include "ssh/x11/x11_limits.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_ssh.h"
#include "tests/peers/peer.h"
#include "tests/ssh/keys/key_tools.h"
#include "tests/ssh_integration/loopback_socket.h"
#include "tests/ssh_integration/transport_peer.h"
#include "tests/terminal/links/tcp_link_sink.h"
#include "tools/agent/agent_key_loader.h"
#include "tools/agent/agent_requests.h"

namespace {

constexpr int32_t kIdYes = 6;
const std::string kConnected = "100/10";
const std::string kClosed = "100/12p";
const std::string kDenied = "253/1";

// Accepts host keys and questions, answers prompts from a list (then cancels), reports 80 x 24.
class Ssh1Sink : public link_test::RecordingSink {
  public:
    int OnLinkEvent(int code, LPARAM detail, bool post) override {
        RecordingSink::OnLinkEvent(code, detail, post);
        if (code == LINKEVT_MESSAGE_BOX) {
            auto* box = reinterpret_cast<IDvSshConfirmPrompt*>(detail);
            box->result = kIdYes;
            if (std::strstr(box->message, "Server Key Size")) {
                questions.push_back(std::string(box->message) + "|" + box->title + "|" +
                                    std::to_string(box->style));
                box->result = sizeAnswer;
            }
        }
        if (code == LINKEVT_PROMPT) {
            auto* prompt = reinterpret_cast<IDvSshTextPrompt*>(detail);
            prompts.emplace_back(prompt->message);
            if (answers.empty()) {
                prompt->cancelled = 1;
            } else {
                prompt->answer.Assign(answers.front().c_str(), -1);
                answers.erase(answers.begin());
            }
        }
        if (code == LINKEVT_GET_TERMINAL_SIZE) {
            auto* size = reinterpret_cast<IDvSshTerminalSize*>(detail);
            size->columns = 80;
            size->rows = 24;
        }
        return 0;
    }
    std::vector<std::string> answers;
    std::vector<std::string> prompts;    // the prompts' texts
    std::vector<std::string> questions;  // the key-size questions asked
    int32_t sizeAnswer = kIdYes;
};

// A local X display that takes every connection and never reads from it.
class SilentDisplay {
  public:
    SilentDisplay() {
        ws::WSADATA data;
        ws::WSAStartup(MAKEWORD(2, 0), &data);
        listener_ = BindLoopback(&port_);
        ws::listen(listener_, ws::SOMAXCONN);
        accepting_ = std::thread([this] {
            for (;;) {
                const ws::SOCKET s = ws::accept(listener_, nullptr, nullptr);
                if (s == ws::INVALID_SOCKET) break;
                std::lock_guard hold(lock_);
                connections_.push_back(s);
            }
        });
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;
    ~SilentDisplay() {
        ws::closesocket(listener_);
        accepting_.join();
        for (const ws::SOCKET s : connections_) ws::closesocket(s);
        ws::WSACleanup();
    }
    // The display name a session gives for it.
    std::string Name() const { return "127.0.0.1:" + std::to_string(port_ - kX11BasePort); }
    size_t Connections() {
        std::lock_guard hold(lock_);
        return connections_.size();
    }
    bool WaitForConnections(size_t count) {
        for (int i = 0; i < 400 && Connections() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Connections() >= count;
    }

  private:
    ws::SOCKET listener_;
    int port_ = 0;
    std::thread accepting_;
    std::mutex lock_;
    std::vector<ws::SOCKET> connections_;
};

// Whether a status line holds the text (errors and warnings come with their tags in front).
bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

class Ssh1FixtureTest : public transport_peer::DataFolderTest {
  protected:
    // \ssh\keys\identity, an SSH1 key under the passphrase "key words", and its public file.
    void MakeIdentity(std::string* key) {
        std::filesystem::create_directories(Host("\\ssh\\keys"));
        *key = Host("\\ssh\\keys\\identity").string();
        WriteWholeFile(*key + ".pass", "key words\n");
        ASSERT_TRUE(RunTool("puttygen -q -t rsa1 -b 1024 -C mine -o '" + *key + "' --new-passphrase '" +
                            *key + ".pass' && puttygen '" + *key + "' --old-passphrase '" + *key +
                            ".pass' -O public -o '" + *key + ".pub'"));
        std::filesystem::remove(*key + ".pass");
    }
    static const peers::Peer* Fixture(const std::vector<std::string>& options) {
        std::string error;
        const peers::Peer* peer = peers::Shared("ssh1_server.sh", options, &error);
        EXPECT_NE(peer, nullptr) << error;
        return peer;
    }
    // The fixture's log from the offset on (a shared fixture's log holds earlier sessions too).
    static std::string FixtureLog(const peers::Peer& peer, size_t from = 0) {
        std::ifstream in(peer.Folder() + "/peer.log");
        std::stringstream text;
        text << in.rdbuf();
        const std::string log = text.str();
        return log.substr(std::min(from, log.size()));
    }

    // True once the fixture's log holds the text past the offset (it logs from threads of its
    // own).
    static bool WaitForLog(const peers::Peer& peer, const std::string& text, size_t from = 0) {
        for (int i = 0; i < 400; ++i) {
            if (FixtureLog(peer, from).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::unique_ptr<IDvLink_SSH> Open(Ssh1Sink& sink, int port, const char* password, uint8_t cipher = 0,
                                      uint8_t compression = 0, uint8_t features = 0,
                                      const char* display = nullptr) {
        auto* options = new IDvLinkOptions_SSH;
        options->host.Assign("127.0.0.1", -1);
        options->port = port;
        options->userName.Assign("tester", -1);
        if (password) options->password.Assign(password, -1);
        options->protocol = kSshPreferSsh1Only;
        if (cipher) options->ssh1Ciphers[0] = cipher;
        options->ssh1CompressionLevel = compression;
        options->features = features;
        options->SetString(kSshKeyX11Display, display);
        return Open(sink, options);
    }
    std::unique_ptr<IDvLink_SSH> Open(Ssh1Sink& sink, IDvLinkOptions_SSH* options) {
        auto link = std::make_unique<IDvLink_SSH>();
        link->sink = &sink;
        link->Client().SetDataFolder(u"\\ssh");
        EXPECT_TRUE(link->Open(options));
        return link;
    }

    static void Type(IDvLink_SSH& link, const std::string& text) {
        EXPECT_EQ(link.Send(reinterpret_cast<const BYTE*>(text.data()), int(text.size())), int(text.size()));
    }

    // Types a command in the shell, waits for its output, then leaves.
    static void RunShell(IDvLink_SSH& link, Ssh1Sink& sink) {
        ASSERT_EQ(sink.WaitForFirstOf({kConnected, kClosed}), kConnected);
        Type(link, "echo mark-$((6*7))\n");
        EXPECT_TRUE(sink.WaitForText("mark-42"));
        Type(link, "exit\n");
        EXPECT_TRUE(sink.WaitForEvent(kClosed));
    }
};

TEST_F(Ssh1FixtureTest, PasswordLoginsRunAShellWithEveryCipher) {
    const struct {
        uint8_t number;
        const char* name;
        uint8_t compression;
    } ciphers[] = {
        {kSsh1CipherBlowfish, "blowfish", 0}, {kSsh1Cipher3Des, "3des", 6}, {kSsh1CipherDes, "des", 0}};
    for (const auto& cipher : ciphers) {
        SCOPED_TRACE(cipher.name);
        const peers::Peer* fixture = Fixture({"--password", "tester:secret", "--ciphers", cipher.name});
        ASSERT_NE(fixture, nullptr);
        Ssh1Sink sink;
        std::unique_ptr<IDvLink_SSH> link =
            Open(sink, fixture->Port(), "secret", cipher.number, cipher.compression);
        ASSERT_EQ(sink.WaitForFirstOf({kConnected, kClosed}), kConnected);
        link->SetWindowSize(120, 50, 960, 750);
        IDvByteString info;
        link->Client().FormatSessionInfo(info);
        const std::string level = cipher.compression ? "6" : "0 (disabled)";
        EXPECT_EQ(std::string(info.Text()), "> Protocol :\nSSH1 (SSH-1.5-TestFixture)\n> Cipher :\n" +
                                                std::string(cipher.name) + "\n> Compression Level :\n" +
                                                level);
        ASSERT_NO_FATAL_FAILURE(RunShell(*link, sink));
        const std::string log = FixtureLog(*fixture);
        EXPECT_NE(log.find(std::string("cipher: ") + cipher.name), std::string::npos) << log;
        EXPECT_NE(log.find(" 24 80 0 0"), std::string::npos) << log;
        EXPECT_NE(log.find("window: 50 120 960 750"), std::string::npos) << log;
        const std::vector<std::string> lines = sink.Lines();
        EXPECT_TRUE(HasLine(lines, "Trying 'password' user auth. method..."));
        EXPECT_TRUE(HasLine(lines, "'password' user auth. method succeeded!"));
    }
}

TEST_F(Ssh1FixtureTest, AnRsaKeyFromTheKeysFolderLogsIn) {
    std::string key;
    ASSERT_NO_FATAL_FAILURE(MakeIdentity(&key));
    const peers::Peer* fixture = Fixture({"--rsa-user", "tester:" + key + ".pub"});
    ASSERT_NE(fixture, nullptr);
    Ssh1Sink sink;
    sink.answers = {"key words"};
    std::unique_ptr<IDvLink_SSH> link = Open(sink, fixture->Port(), nullptr);
    ASSERT_NO_FATAL_FAILURE(RunShell(*link, sink)) << Joined(sink.Lines()) << FixtureLog(*fixture);
    const std::vector<std::string> lines = sink.Lines();
    EXPECT_TRUE(HasLine(lines, "Server accepted 'identity' for SSH1 'publickey' user auth.")) << lines.size();
    EXPECT_TRUE(HasLine(lines, "'publickey' user auth. method succeeded!"));
    EXPECT_NE(FixtureLog(*fixture).find("auth: rsa ok"), std::string::npos);
}

// The owner's login agent beside the sink's answers.
class AgentSink : public Ssh1Sink {
  public:
    int OnLinkEvent(int code, LPARAM detail, bool post) override {
        if (HandleAgentRequest(agent, true, code, detail)) return 0;
        return Ssh1Sink::OnLinkEvent(code, detail, post);
    }
    // \ssh\keys\identity into the agent, its passphrase given here.
    AgentKeyLoad LoadIdentity() {
        auto ask = [](IDvByteString& out, LPCWSTR, void*) {
            out.Assign("key words", -1);
            return true;
        };
        return LoadKeyIntoAgent(*agent, u"\\ssh\\keys\\identity", ask, nullptr, nullptr, nullptr);
    }
    std::unique_ptr<IDvAgentList> agent = std::make_unique<IDvAgentList>();
};

TEST_F(Ssh1FixtureTest, AnRsaKeyHeldByTheLoginAgentLogsInWithoutItsPassphrase) {
    std::string key;
    ASSERT_NO_FATAL_FAILURE(MakeIdentity(&key));
    const peers::Peer* fixture = Fixture({"--rsa-user", "tester:" + key + ".pub"});
    ASSERT_NE(fixture, nullptr);
    AgentSink sink;
    ASSERT_EQ(sink.LoadIdentity(), AgentKeyLoad::Added);
    // No passphrase is offered to the session: the key comes from the agent.
    std::unique_ptr<IDvLink_SSH> link = Open(sink, fixture->Port(), nullptr);
    ASSERT_NO_FATAL_FAILURE(RunShell(*link, sink)) << Joined(sink.Lines()) << FixtureLog(*fixture);
    EXPECT_TRUE(HasLine(sink.Lines(), "Server accepted 'identity' for SSH1 'publickey' user auth."));
    EXPECT_NE(FixtureLog(*fixture).find("auth: rsa ok"), std::string::npos);
    // Still one entry: the login's store found the key held already.
    ASSERT_NE(sink.agent->Head(), nullptr);
    EXPECT_EQ(sink.agent->Head()->next, nullptr);
}

TEST_F(Ssh1FixtureTest, TheForwardedAgentAnswersTheServerFromTheLoginAgent) {
    std::string key;
    ASSERT_NO_FATAL_FAILURE(MakeIdentity(&key));
    const peers::Peer* fixture = Fixture({"--password", "tester:secret", "--agent-probe"});
    ASSERT_NE(fixture, nullptr);
    AgentSink sink;
    ASSERT_EQ(sink.LoadIdentity(), AgentKeyLoad::Added);
    std::unique_ptr<IDvLink_SSH> link = Open(sink, fixture->Port(), "secret", 0, 0, kSshFeatureAgent);
    // Both pipelined requests are answered in order: one identity, then a failure; the
    // identity's challenge is answered from the agent alone.
    for (const char* line : {"agent-forwarding: granted", "open confirmed: 9100", "agent-answer: 2 1",
                             "agent-answer: 5", "agent-challenge: ok", "agent channel closed"})
        EXPECT_TRUE(WaitForLog(*fixture, line)) << line << "\n" << FixtureLog(*fixture);
    ASSERT_NO_FATAL_FAILURE(RunShell(*link, sink));
}

// X11 connections the fixture opens reach a local Xvfb only with the cookie the session gave it,
// and the session report names both forwardings.
TEST_F(Ssh1FixtureTest, X11ChannelsReachTheDisplayOnlyWithTheSessionsCookie) {
    std::string error;
    const peers::Peer* display = peers::Shared("xvfb.sh", {}, &error);
    ASSERT_NE(display, nullptr) << error;
    const std::string name = "127.0.0.1:" + std::to_string(display->Port() - kX11BasePort) + ".0";
    const peers::Peer* fixture = Fixture({"--password", "tester:secret", "--x11-probe", "--agent-probe"});
    ASSERT_NE(fixture, nullptr);
    AgentSink sink;
    std::unique_ptr<IDvLink_SSH> link =
        Open(sink, fixture->Port(), "secret", 0, 0, kSshFeatureAgent, name.c_str());
    ASSERT_EQ(sink.WaitForFirstOf({kConnected, kClosed}), kConnected);
    for (const char* line :
         {"x11-forwarding: MIT-MAGIC-COOKIE-1 32 screen 0", "open confirmed: 9200", "open confirmed: 9201",
          "x11-reply: 9200 01", "x11 closed: 9200", "x11 closed: 9201"})
        EXPECT_TRUE(WaitForLog(*fixture, line)) << line << "\n" << FixtureLog(*fixture);
    // The other cookie got no answer: the display never saw that setup.
    EXPECT_EQ(FixtureLog(*fixture).find("x11-reply: 9201"), std::string::npos);
    IDvByteString info;
    link->Client().FormatSessionInfo(info);
    const std::string report(info.Text(), size_t(info.length));
    const std::string lines = "\n\n[*] X11 forwarding enabled.\n[*] Auth. agent forwarding enabled.";
    ASSERT_GE(report.size(), lines.size());
    EXPECT_EQ(report.substr(report.size() - lines.size()), lines);
    ASSERT_NO_FATAL_FAILURE(RunShell(*link, sink));
}

// The display's connects run beside the session: one that is never answered holds no keystroke,
// and the wrong cookie's channel is closed meanwhile without a connect.
TEST_F(Ssh1FixtureTest, ADisplayThatDropsConnectsLeavesTheTerminalEchoing) {
    const DroppingListener display;
    const std::string name = "127.0.0.1:" + std::to_string(display.Port() - kX11BasePort) + ".0";
    const peers::Peer* fixture = Fixture({"--password", "tester:secret", "--x11-probe"});
    ASSERT_NE(fixture, nullptr);
    const size_t before = FixtureLog(*fixture).size();
    Ssh1Sink sink;
    std::unique_ptr<IDvLink_SSH> link = Open(sink, fixture->Port(), "secret", 0, 0, 0, name.c_str());
    ASSERT_EQ(sink.WaitForFirstOf({kConnected, kClosed}), kConnected);
    ASSERT_TRUE(WaitForLog(*fixture, "x11-forwarding: MIT-MAGIC-COOKIE-1 32 screen 0", before));
    const auto start = std::chrono::steady_clock::now();
    Type(*link, "echo mark-$((6*7))\n");
    EXPECT_TRUE(sink.WaitForText("mark-42"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(WaitForLog(*fixture, "x11 closed: 9201", before)) << FixtureLog(*fixture, before);
    EXPECT_EQ(FixtureLog(*fixture, before).find("x11 closed: 9200"), std::string::npos)
        << FixtureLog(*fixture, before);
    // Ending the session wakes the connects that still wait.
    Type(*link, "exit\n");
    EXPECT_TRUE(sink.WaitForEvent(kClosed));
}

// A fixture that opens X11 channels to a silent display once the shell runs.
class Ssh1X11OpensTest : public Ssh1FixtureTest {
  protected:
    // Opens the session and waits until the fixture's `opens` X11 opens are answered, as many
    // confirmed as `confirmed` says; each confirmed one gets `send` (--x11-send).
    void Start(size_t opens, const char* send, size_t confirmed) {
        fixture_ = Fixture(
            {"--password", "tester:secret", "--x11-opens", std::to_string(opens), "--x11-send", send});
        ASSERT_NE(fixture_, nullptr);
        logStart_ = FixtureLog(*fixture_).size();
        link_ = Open(sink_, fixture_->Port(), "secret", 0, 0, 0, display_.Name().c_str());
        ASSERT_EQ(sink_.WaitForFirstOf({kConnected, kClosed}), kConnected);
        const std::string answers = "x11-opens: " + std::to_string(confirmed) + " confirmed " +
                                    std::to_string(opens - confirmed) + " refused";
        ASSERT_TRUE(WaitForLog(*fixture_, answers, logStart_)) << Log().substr(0, 4000);
    }
    // This session's part of the fixture's log.
    std::string Log() const { return FixtureLog(*fixture_, logStart_); }

    SilentDisplay display_;
    const peers::Peer* fixture_ = nullptr;
    size_t logStart_ = 0;
    Ssh1Sink sink_;
    std::unique_ptr<IDvLink_SSH> link_;
};

// A server that opens 1,000 X11 channels at once: as many as a session holds are confirmed and
// reach the display with their setup, the rest are refused, and the shell goes on.
TEST_F(Ssh1X11OpensTest, OpensPastTheCapAreRefusedAndTheShellGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Start(1000, "setup", kMaxX11Channels));
    EXPECT_TRUE(display_.WaitForConnections(kMaxX11Channels));
    ASSERT_NO_FATAL_FAILURE(RunShell(*link_, sink_));
    EXPECT_EQ(display_.Connections(), kMaxX11Channels);
}

// Setups that never complete hold their channels only until their time is up, and never reach
// the display.
TEST_F(Ssh1X11OpensTest, SetupsThatNeverCompleteAreClosedWhenTheirTimeIsUp) {
    platform::UseManualClock(1000, 0);
    struct RealClockAtEnd {
        ~RealClockAtEnd() { platform::UseRealClock(); }
    } realClockAtEnd;
    ASSERT_NO_FATAL_FAILURE(Start(3, "partial", 3));
    // Nothing but the time ends them: still open once the shell has answered.
    Type(*link_, "echo mark-$((6*7))\n");
    EXPECT_TRUE(sink_.WaitForText("mark-42"));
    EXPECT_EQ(Log().find("x11 closed"), std::string::npos) << Log();
    auto allClosed = [&] {
        const std::string log = Log();
        for (const char* line : {"x11 closed: 20000", "x11 closed: 20001", "x11 closed: 20002"})
            if (log.find(line) == std::string::npos) return false;
        return true;
    };
    for (int i = 0; i < 400 && !allClosed(); ++i) {
        platform::AdvanceManualClock(kX11SetupMilliseconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(allClosed()) << Log();
    EXPECT_EQ(display_.Connections(), 0u);
    Type(*link_, "exit\n");
    EXPECT_TRUE(sink_.WaitForEvent(kClosed));
}

// A display that takes the connection and never reads while the server floods its channel:
// that channel alone is cut off, and the shell answers.
TEST_F(Ssh1X11OpensTest, ADisplayThatNeverReadsHoldsOnlyItsOwnChannel) {
    ASSERT_NO_FATAL_FAILURE(Start(1, "flood", 1));
    EXPECT_TRUE(display_.WaitForConnections(1));
    // Past what the display's socket and the channel's queue hold, the channel is closed.
    EXPECT_TRUE(WaitForLog(*fixture_, "x11 closed: 20000", logStart_)) << Log();
    ASSERT_NO_FATAL_FAILURE(RunShell(*link_, sink_));
}

// Only a session with a display asks the server for X11 forwarding: a grant would give the
// server's programs a way to the local display.
TEST_F(Ssh1FixtureTest, OnlyASessionWithADisplayAsksForX11Forwarding) {
    const peers::Peer* fixture = Fixture({"--password", "tester:secret", "--x11-probe"});
    ASSERT_NE(fixture, nullptr);
    const std::string token =
        "<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP "
        "Address=\"127.0.0.1\"><SSH Port=\"" +
        std::to_string(fixture->Port()) +
        "\" ProtocolPref=\"2\"/></TCPIP></Connection></PelicantermSessionToken>";
    const struct {
        const char* name;
        const char* display;  // null: the options as a token without X11 settings gives them
        bool asks;
    } cases[] = {{"token", nullptr, false}, {"empty display", "", false}, {"display", "127.0.0.1:0.3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* options = new IDvLinkOptions_SSH;
        IDvXmlDocument document;
        ASSERT_TRUE(document.Parse(token.data(), token.size()));
        ASSERT_TRUE(options->Load(document.root, 1252));
        options->userName.Assign("tester", -1);
        options->password.Assign("secret", -1);
        if (c.display) options->SetString(kSshKeyX11Display, c.display);
        const size_t before = FixtureLog(*fixture).size();
        Ssh1Sink sink;
        std::unique_ptr<IDvLink_SSH> link = Open(sink, options);
        ASSERT_NO_FATAL_FAILURE(RunShell(*link, sink));
        const std::string log = FixtureLog(*fixture).substr(before);
        EXPECT_NE(log.find("auth: password ok"), std::string::npos) << log;
        EXPECT_EQ(log.find("x11-forwarding: MIT-MAGIC-COOKIE-1 32 screen 3") != std::string::npos, c.asks)
            << log;
        if (!c.asks) {
            EXPECT_EQ(log.find("x11-forwarding"), std::string::npos) << log;
        }
    }
}

TEST_F(Ssh1FixtureTest, ARefusedLoginIsDenied) {
    const peers::Peer* fixture = Fixture({"--password", "tester:secret"});
    ASSERT_NE(fixture, nullptr);
    Ssh1Sink sink;
    sink.answers = {"also wrong"};
    std::unique_ptr<IDvLink_SSH> link = Open(sink, fixture->Port(), "wrong");
    EXPECT_TRUE(sink.WaitForEvent(kClosed));
    EXPECT_TRUE(sink.WaitForEvent(kDenied));
    const std::vector<std::string> lines = sink.Lines();
    EXPECT_TRUE(HasLine(lines, "'password' user auth. method failed!"));
    // The configured password, the one typed, then the cancelled prompt.
    const std::string log = FixtureLog(*fixture);
    size_t refused = 0;
    for (size_t at = log.find("auth: password refused"); at != std::string::npos;
         at = log.find("auth: password refused", at + 1))
        ++refused;
    EXPECT_EQ(refused, 2u) << log;
    // Both prompts came after a refusal, and say so.
    const std::string again = "The password was refused.\nEnter login password for 'tester@127.0.0.1'.";
    EXPECT_EQ(sink.prompts, (std::vector<std::string>{again, again}));
}

TEST_F(Ssh1FixtureTest, RefusedCompressionLeavesTheSessionUncompressed) {
    const peers::Peer* fixture = Fixture({"--password", "tester:secret", "--no-compression"});
    ASSERT_NE(fixture, nullptr);
    Ssh1Sink sink;
    std::unique_ptr<IDvLink_SSH> link = Open(sink, fixture->Port(), "secret", 0, 6);
    ASSERT_EQ(sink.WaitForFirstOf({kConnected, kClosed}), kConnected);
    IDvByteString info;
    link->Client().FormatSessionInfo(info);
    EXPECT_NE(std::string(info.Text()).find("> Compression Level :\n0 (disabled)"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(RunShell(*link, sink));
    EXPECT_TRUE(HasLine(sink.Lines(), "Packet compression is disabled by the server."));
}

TEST_F(Ssh1FixtureTest, ChannelsTheServerOpensAreRefusedAndTheShellGoesOn) {
    const peers::Peer* fixture = Fixture({"--password", "tester:secret", "--server-opens"});
    ASSERT_NE(fixture, nullptr);
    Ssh1Sink sink;
    std::unique_ptr<IDvLink_SSH> link = Open(sink, fixture->Port(), "secret");
    for (const char* refused : {"open refused: 9001", "open refused: 9002", "open refused: 9003"})
        EXPECT_TRUE(WaitForLog(*fixture, refused)) << refused << "\n" << FixtureLog(*fixture);
    ASSERT_NO_FATAL_FAILURE(RunShell(*link, sink));
    EXPECT_EQ(FixtureLog(*fixture).find("open confirmed"), std::string::npos);
}

TEST_F(Ssh1FixtureTest, HostileServersAreRefusedCleanly) {
    const struct {
        const char* behaviour;
        const char* line;  // shown, or null
    } cases[] = {{"long-length", nullptr},
                 {"short-length", nullptr},
                 {"bad-crc", "Corrupted check bytes on input."},
                 {"short-public-key", nullptr},
                 {"even-modulus", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const peers::Peer* fixture = Fixture({"--password", "tester:secret", "--hostile", c.behaviour});
        ASSERT_NE(fixture, nullptr);
        Ssh1Sink sink;
        std::unique_ptr<IDvLink_SSH> link = Open(sink, fixture->Port(), "secret");
        EXPECT_TRUE(sink.WaitForEvent(kClosed));
        EXPECT_TRUE(sink.WaitForEvent(kDenied));
        EXPECT_FALSE(HasLine(sink.Lines(), "Trying 'password' user auth. method..."));
        if (c.line) {
            EXPECT_TRUE(HasLine(sink.Lines(), c.line));
        }
    }
}

TEST_F(Ssh1FixtureTest, ASmallServerKeyIsAskedAboutBeforeTheSessionKeyAndNoEndsTheSession) {
    const peers::Peer* fixture = Fixture({"--password", "tester:secret", "--server-bits", "384"});
    ASSERT_NE(fixture, nullptr);
    Ssh1Sink sink;
    sink.sizeAnswer = 7;  // No
    std::unique_ptr<IDvLink_SSH> link = Open(sink, fixture->Port(), "secret");
    EXPECT_TRUE(sink.WaitForEvent(kClosed));
    EXPECT_TRUE(sink.WaitForEvent(kDenied));
    ASSERT_EQ(sink.questions.size(), 1u);
    EXPECT_EQ(
        sink.questions[0],
        "> Host Key Size: 1024 bits\n> Server Key Size: 384 bits\n\nThe recommended size of the host key is "
        "1024 bits, and 768 bits for the server key. The minimum size is 512 bits for the smaller "
        "key.\n\nAre "
        "you sure you want to continue connecting?\n|Confirm | SSH1 Server Host Authentication|52");
    EXPECT_TRUE(WaitForLog(
        *fixture,
        "disconnect: Too small server/host key (Host Key Size: 1024 bits, Server Key Size: 384 bits)."))
        << FixtureLog(*fixture);
    // The question came before the session key: none reached the server (it logs the cipher
    // of each key it receives).
    EXPECT_EQ(FixtureLog(*fixture).find("cipher:"), std::string::npos) << FixtureLog(*fixture);
}

class Ssh1AgainstSshdTest : public transport_peer::SshdTest {};

TEST_F(Ssh1AgainstSshdTest, AProtocol1AddressFailsWithTheServersLine) {
    Ssh1Sink sink;
    auto link = std::make_unique<IDvLink_SSH>();
    link->sink = &sink;
    link->Client().SetDataFolder(u"\\ssh");
    auto* options = new IDvLinkOptions_SSH;
    options->host.Assign("127.0.0.1", -1);
    options->port = sshd_->Port();
    options->userName.Assign("nobody", -1);
    options->protocol = kSshPreferSsh1Only;
    ASSERT_TRUE(link->Open(options));
    EXPECT_TRUE(sink.WaitForEvent(kClosed));
    EXPECT_TRUE(
        HasLine(sink.Lines(), "Server does not seem to support SSH1 protocol. (Server Response: SSH-2.0-"))
        << Joined(sink.Lines());
}

}  // namespace
