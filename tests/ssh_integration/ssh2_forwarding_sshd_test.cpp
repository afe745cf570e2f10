// X11 and agent forwarding against Debian's OpenSSH server (tests/peers/sshd.sh with X11
// forwarding on and xauth installed): X programs in the remote shell reach a local Xvfb
// (tests/peers/xvfb.sh) through the session, a connection that presents another cookie never
// reaches the display, and the login agent, loaded from RSA and DSA key files, logs in, lists
// its keys to ssh-add in the remote shell and logs an ssh from there in through the forwarded
// agent.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/peer.h"
#include "tests/ssh/keys/key_tools.h"
#include "tests/ssh_integration/key_folder.h"
#include "tests/ssh_integration/ssh2_terminal_peer.h"
#include "tools/agent/agent_key_loader.h"
#include "tools/agent/agent_requests.h"

namespace {

namespace fs = std::filesystem;
using terminal_peer::Output;

constexpr char kPassphrase[] = "agent words";

const char kMakeKeys[] = R"(set -e
cd "$1"
ssh-keygen -q -t rsa -b 2048 -m PEM -N "$2" -C rsa-comment -f rsa_key
ssh-keygen -q -t dsa -m PEM -N '' -C dsa-comment -f dsa_key
cat rsa_key.pub dsa_key.pub > authorized_keys
chmod 755 .; chmod 644 authorized_keys
)";

// "SHA256:..." of a public key file, as ssh-add prints it.
std::string Fingerprint(const std::string& publicFile) {
    const std::string line = ToolOutput("ssh-keygen -l -f '" + publicFile + "'");
    const size_t begin = line.find("SHA256:");
    return begin == std::string::npos ? std::string() : line.substr(begin, line.find(' ', begin) - begin);
}

// A stand-in display: accepts connections and counts the bytes each brings before it ends.
class DisplayListener {
  public:
    DisplayListener() {
        socket_ = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
        ws::sockaddr_in address{};
        address.sin_family = ws::AF_INET;
        address.sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
        ws::bind(socket_, reinterpret_cast<const ws::sockaddr*>(&address), sizeof address);
        ws::listen(socket_, 4);
        int length = int(sizeof address);
        ws::getsockname(socket_, reinterpret_cast<ws::sockaddr*>(&address), &length);
        port_ = ws::ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const ws::SOCKET client = ws::accept(socket_, nullptr, nullptr);
                if (client == ws::INVALID_SOCKET) return;
                std::string bytes;
                char chunk[256];
                int n;
                // The setup header is all a check needs; the client then gets its end.
                while (bytes.size() < 12 && (n = ws::recv(client, chunk, int(sizeof chunk), 0)) > 0)
                    bytes.append(chunk, size_t(n));
                {
                    // Kept before the client sees its end: the shell's next line may follow that.
                    std::lock_guard guard(lock_);
                    connections_.push_back(bytes);
                }
                ws::closesocket(client);
            }
        });
    }
    ~DisplayListener() {
        ws::shutdown(socket_, ws::SD_BOTH);
        ws::closesocket(socket_);
        thread_.join();
    }
    int Display() const { return port_ - kX11BasePort; }
    std::vector<std::string> Connections() {
        std::lock_guard guard(lock_);
        return connections_;
    }

  private:
    ws::SOCKET socket_;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> connections_;
};

class SshdForwardingTest : public terminal_peer::TerminalRunTest {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(MakeKeyFolder("/tmp/ssh-forwarding-XXXXXX", kMakeKeys, kPassphrase, &keys_));
        std::string error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
        server_ = peers::Shared(
            "sshd.sh",
            {"X11Forwarding=yes", "X11UseLocalhost=yes", "AllowAgentForwarding=yes",
             "AuthorizedKeysFile=" + keys_ + "/authorized_keys", "PubkeyAcceptedAlgorithms=+ssh-rsa,ssh-dss"},
            &error);
        ASSERT_NE(server_, nullptr) << error;
        display_ = peers::Shared("xvfb.sh", {}, &error);
        ASSERT_NE(display_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(keys_, ignored);
    }

    // The owner: the terminal size and host-key answers, and the login agent.
    static int32_t OnEvent(int32_t code, intptr_t argument, intptr_t user) {
        auto& test = *reinterpret_cast<SshdForwardingTest*>(user);
        if (HandleAgentRequest(test.agent_, true, code, argument)) {
            if (code == LINKEVT_AGENT_GET) ++test.agentGets_;
            return 0;
        }
        return terminal_peer::OnEvent(code, argument, 0);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TerminalRunTest::SetUp());
        callback_ = OnEvent;
        userData_ = intptr_t(this);
    }
    void StartShell() {
        ASSERT_NE(server_, nullptr);
        Start(server_->Port(), account_.user, account_.password);
        ASSERT_TRUE(WaitLoop());
        ASSERT_TRUE(session_->Flags() & kSsh2TerminalGranted);
    }
    void ExitShell() {
        EXPECT_TRUE(Type("exit\n"));
        EXPECT_TRUE(WaitRun());
    }
    // The RSA and DSA keys loaded into the agent from the key files (the RSA one asks for its
    // passphrase).
    void LoadAgent() {
        fs::create_directories(host_ / "ssh" / "keys");
        for (const char* name : {"rsa_key", "dsa_key"})
            for (const std::string suffix : {"", ".pub"})
                fs::copy_file(keys_ + "/" + name + suffix, host_ / "ssh" / "keys" / (name + suffix));
        agent_ = std::make_unique<IDvAgentList>();
        auto ask = [](IDvByteString& out, LPCWSTR, void*) {
            out.Assign(kPassphrase, -1);
            return true;
        };
        for (LPCWSTR path : {u"\\ssh\\keys\\rsa_key", u"\\ssh\\keys\\dsa_key"})
            ASSERT_EQ(LoadKeyIntoAgent(*agent_, path, ask, nullptr, nullptr, nullptr), AgentKeyLoad::Added);
        // Loaded twice, a key is held once.
        EXPECT_EQ(LoadKeyIntoAgent(*agent_, u"\\ssh\\keys\\dsa_key", ask, nullptr, nullptr, nullptr),
                  AgentKeyLoad::AlreadyHeld);
    }

    static inline std::string keys_;
    static inline peers::TestAccount account_;
    static inline const peers::Peer* server_ = nullptr;
    static inline const peers::Peer* display_ = nullptr;
    std::unique_ptr<IDvAgentList> agent_;
    std::atomic<int> agentGets_ = 0;
};

TEST_F(SshdForwardingTest, RemoteXProgramsReachTheLocalDisplay) {
    ASSERT_NE(display_, nullptr);
    const std::string display = "127.0.0.1:" + std::to_string(display_->Port() - kX11BasePort);
    beforeRun_ = [&] { options_.SetString(kSshKeyX11Display, display.c_str()); };
    StartShell();
    EXPECT_TRUE(session_->X11Granted());
    EXPECT_TRUE(Type("xdpyinfo | grep dimensions; xdotool getdisplaygeometry; echo x''-done\n"));
    EXPECT_TRUE(terminal_.WaitFor("800x600 pixels"));
    EXPECT_TRUE(terminal_.WaitFor("800 600"));
    EXPECT_TRUE(terminal_.WaitFor("x-done"));
    ExitShell();
}

TEST_F(SshdForwardingTest, AConnectionWithAnotherCookieNeverReachesTheDisplay) {
    DisplayListener listener;
    const std::string display = "127.0.0.1:" + std::to_string(listener.Display());
    beforeRun_ = [&] { options_.SetString(kSshKeyX11Display, display.c_str()); };
    StartShell();
    ASSERT_TRUE(session_->X11Granted());
    // No cookie, then a cookie of another value; then the one sshd was given.
    EXPECT_TRUE(Type("XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1; echo none''-done\n"));
    EXPECT_TRUE(terminal_.WaitFor("none-done"));
    EXPECT_TRUE(
        Type("f=$(mktemp); xauth -f $f add $DISPLAY MIT-MAGIC-COOKIE-1 00112233445566778899aabbccddeeff;"
             " XAUTHORITY=$f xdpyinfo >/dev/null 2>&1; rm -f $f; echo other''-done\n"));
    EXPECT_TRUE(terminal_.WaitFor("other-done"));
    EXPECT_TRUE(Type("xdpyinfo >/dev/null 2>&1; echo right''-done\n"));
    EXPECT_TRUE(terminal_.WaitFor("right-done"));
    // The display is reached only once a setup has checked out: the right one alone, with the
    // fake authorisation taken out.
    const std::vector<std::string> connections = listener.Connections();
    ASSERT_EQ(connections.size(), 1u);
    ASSERT_GE(connections[0].size(), 12u);
    EXPECT_TRUE(connections[0][0] == 'l' || connections[0][0] == 'B');
    EXPECT_EQ(connections[0].substr(6, 4), std::string(4, '\0'));
    ExitShell();
}

TEST_F(SshdForwardingTest, TheForwardedAgentListsItsKeysAndLogsInOnward) {
    ASSERT_NO_FATAL_FAILURE(LoadAgent());
    // The login takes the RSA key from the agent: its private file is gone.
    std::ofstream(host_ / "ssh" / "keys" / "rsa_key") << "gone\n";
    std::ofstream(host_ / "ssh" / "keys" / "dsa_key") << "gone\n";
    beforeRun_ = [&] {
        uint8_t* slots = options_.ssh2Methods + kSsh2UserAuthOffset;
        for (uint8_t i = 0; kSsh2UserAuthNames[i]; ++i)
            if (std::strcmp(kSsh2UserAuthNames[i], "publickey") == 0) slots[0] = i;
        options_.password.Assign("", 0);
        session_->EnableAgentForwarding();
    };
    StartShell();
    EXPECT_GT(agentGets_.load(), 0);
    ASSERT_TRUE(session_->AgentForwarding());
    EXPECT_TRUE(Type("ssh-add -l; echo list''-done\n"));
    // Newest first.
    EXPECT_TRUE(terminal_.WaitFor(Fingerprint(keys_ + "/dsa_key.pub")));
    EXPECT_TRUE(terminal_.WaitFor(Fingerprint(keys_ + "/rsa_key.pub")));
    EXPECT_TRUE(terminal_.WaitFor("list-done"));
    // Each key signs for the onward login in its turn. Without options the client takes the
    // RSA key only with a SHA-2 signature (its defaults leave out "ssh-rsa" and DSA keys).
    for (const char* algorithm : {"", "rsa-sha2-256", "ssh-rsa", "ssh-dss"}) {
        const std::string only = *algorithm ? std::string(" -o PubkeyAcceptedAlgorithms=") + algorithm : "";
        const std::string mark = std::string("onward-42-") + (*algorithm ? algorithm : "default");
        // -n: the ssh must not read the lines typed after it.
        EXPECT_TRUE(Type(std::string("ssh -n -p ") + std::to_string(server_->Port()) +
                         " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes"
                         " -o PreferredAuthentications=publickey" +
                         only + " " + account_.user + "@127.0.0.1 echo onward-$((6*7))-" +
                         (*algorithm ? algorithm : "default") + " 2>&1; echo ssh''-ended\n"));
        EXPECT_TRUE(terminal_.WaitFor(mark)) << mark;
        EXPECT_TRUE(terminal_.WaitFor("ssh-ended"));
    }
    // Hostile requests through the forwarded socket: a length past any message, an unknown
    // type, and a sign request for a key the agent does not hold each get SSH_AGENT_FAILURE.
    EXPECT_TRUE(
        Type("for r in '\\377\\377\\377\\377' '\\0\\0\\0\\003\\052\\1\\2'"
             " '\\0\\0\\0\\030\\015\\0\\0\\0\\013\\0\\0\\0\\007ssh-rsa\\0\\0\\0\\0\\0\\0\\0\\0'; do"
             " printf \"$r\" | socat -t 2 - UNIX-CONNECT:$SSH_AUTH_SOCK | od -An -tx1 | tr -d ' \\n';"
             " echo ' 'ans''wer; done\n"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(terminal_.WaitFor("0000000105 answer")) << i;
    EXPECT_TRUE(Type("ssh-add -l | wc -l; echo still''-listed\n"));
    EXPECT_TRUE(terminal_.WaitFor("2\r\nstill-listed"));
    ExitShell();
}

TEST_F(SshdForwardingTest, WithoutForwardingTheRemoteShellHasNoAgent) {
    ASSERT_NO_FATAL_FAILURE(LoadAgent());
    StartShell();
    EXPECT_FALSE(session_->AgentForwarding());
    EXPECT_TRUE(Type("ssh-add -l; echo none''-done\n"));
    EXPECT_TRUE(terminal_.WaitFor("Could not open a connection to your authentication agent."));
    EXPECT_TRUE(terminal_.WaitFor("none-done"));
    ExitShell();
}

}  // namespace
