// Logins to Debian's OpenSSH server as it is installed (tests/peers/sshd.sh --stock: no legacy
// method turned back on) with the client's default method lists: a password, an RSA key file
// plain and encrypted, and the key the login agent kept. sshd's log tells the methods agreed
// on: a SHA-2 key exchange, an rsa-sha2 host-key signature and, for the keys, the rsa-sha2
// signature that server-sig-algs asked for. With its key exchanges cut down to curves, the
// client names what the server offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/peers/peer.h"
#include "tests/ssh_integration/key_folder.h"
#include "tests/ssh_integration/ssh_auth_peer.h"

namespace {

using auth_peer::DeviceRoot;
using auth_peer::LogIn;
using auth_peer::SetMethodOrder;
using auth_test::ScriptedOwner;
namespace fs = std::filesystem;

constexpr char kPassphrase[] = "stock pass 7";

const char kMakeKeys[] = R"(set -e
cd "$1"
ssh-keygen -q -t rsa -b 3072 -m PEM -N '' -f plain
ssh-keygen -q -t rsa -b 3072 -m PEM -N "$2" -f encrypted
cat plain.pub encrypted.pub > authorized_keys
chmod 755 .; chmod 644 authorized_keys
)";

class StockSshdTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(MakeKeyFolder("/tmp/stock-sshd-keys-XXXXXX", kMakeKeys, kPassphrase, &keys_));
        std::string error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
        server_ =
            peers::Shared("sshd.sh", {"--stock", "AuthorizedKeysFile=" + keys_ + "/authorized_keys"}, &error);
        ASSERT_NE(server_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(keys_, ignored);
    }

    static void InstallKey(const DeviceRoot& root, const std::string& name) {
        for (const std::string& file : {name, name + ".pub"})
            fs::copy_file(keys_ + "/" + file, root.Keys() + "/" + file, fs::copy_options::overwrite_existing);
    }
    // What sshd logged since the last call.
    static std::string NewLog() {
        std::ifstream in(server_->Folder() + "/peer.log", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), {});
        const std::string fresh = all.substr(std::min(logSeen_, all.size()));
        logSeen_ = all.size();
        return fresh;
    }
    static bool Logged(const std::string& log, const std::string& line) {
        return log.find(line) != std::string::npos;
    }
    // The default lists end on a SHA-2 exchange and an rsa-sha2 host-key signature.
    static void ExpectSha2Transport(const std::string& log) {
        EXPECT_TRUE(Logged(log, "kex: algorithm: diffie-hellman-group-exchange-sha256") ||
                    Logged(log, "kex: algorithm: diffie-hellman-group14-sha256"))
            << log;
        EXPECT_TRUE(Logged(log, "kex: host key algorithm: rsa-sha2-512")) << log;
    }

    static inline std::string keys_;
    static inline size_t logSeen_ = 0;
    static inline peers::TestAccount account_;
    static inline const peers::Peer* server_ = nullptr;
};

TEST_F(StockSshdTest, PasswordLogin) {
    ASSERT_NE(server_, nullptr);
    DeviceRoot root;
    ScriptedOwner owner;
    IDvSSH::OPT_LINK options;
    options.userName.Assign(account_.user.c_str(), -1);
    options.password.Assign(account_.password.c_str(), -1);
    NewLog();
    EXPECT_TRUE(LogIn(options, owner, server_->Port())) << ::testing::PrintToString(owner.Lines());
    const std::string log = NewLog();
    ExpectSha2Transport(log);
    EXPECT_TRUE(Logged(log, "Accepted password for " + account_.user)) << log;
    // A new host: asked once, then stored under the key's type.
    EXPECT_EQ(owner.BoxTitles(), (std::vector<std::string>{"Confirm | SSH2"}));
    std::ifstream known(root.Path() + "/ssh/known_hosts2");
    std::string host, type;
    known >> host >> type;
    EXPECT_EQ(type, "ssh-rsa");
}

TEST_F(StockSshdTest, RsaKeyFilesAndTheAgentSignWithRsaSha2) {
    ASSERT_NE(server_, nullptr);
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        DeviceRoot root;
        InstallKey(root, encrypted ? "encrypted" : "plain");
        ScriptedOwner owner;
        if (encrypted) owner.Answer(kPassphrase);
        // The second login takes the key the login agent kept from the first, without a prompt.
        for (const char* from : {"file", "agent"}) {
            SCOPED_TRACE(from);
            IDvSSH::OPT_LINK options;
            options.userName.Assign(account_.user.c_str(), -1);
            SetMethodOrder(options, {"publickey"});
            NewLog();
            EXPECT_TRUE(LogIn(options, owner, server_->Port())) << ::testing::PrintToString(owner.Lines());
            const std::string log = NewLog();
            ExpectSha2Transport(log);
            EXPECT_TRUE(Logged(log, "Accepted publickey for " + account_.user)) << log;
            // sshd names the signature algorithm of the request it verified.
            EXPECT_TRUE(Logged(log, "pkalg rsa-sha2-512")) << log;
            EXPECT_FALSE(Logged(log, "pkalg ssh-rsa")) << log;
            EXPECT_EQ(owner.Prompts().size(), encrypted ? 1u : 0u);
        }
        EXPECT_EQ(owner.AgentRequests(),
                  (std::vector<std::string>{"get ssh-rsa", "store ssh-rsa", "get ssh-rsa", "store ssh-rsa"}));
    }
}

TEST(StockSshdKexTest, AServerOfferingNoneOfTheKeyExchangesIsNamedWithItsOffer) {
    std::string error;
    const peers::Peer* server =
        peers::Shared("sshd.sh", {"--stock", "KexAlgorithms=curve25519-sha256,ecdh-sha2-nistp256"}, &error);
    ASSERT_NE(server, nullptr) << error;
    DeviceRoot root;
    ScriptedOwner owner;
    IDvSSH::OPT_LINK options;
    options.host.Assign("127.0.0.1", -1);
    options.port = server->Port();
    options.userName.Assign("nobody", -1);
    owner.Attach(options);
    IDvSshClient client;
    client.SetOptions(&options);
    client.SetDataFolder(u"\\ssh");
    ASSERT_TRUE(client.StartThread());
    EXPECT_TRUE(owner.WaitClosed(auth_peer::kWaitSeconds));
    client.Stop();
    // sshd's own markers (ext-info-s, strict key exchange) after the methods are not shown.
    const std::string expected = std::to_string(LINKEVT_ERROR_TEXT) +
                                 " No common key exchange method. The server offers: curve25519-sha256, "
                                 "ecdh-sha2-nistp256";
    const std::vector<std::string> lines = owner.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line == expected;
    })) << ::testing::PrintToString(lines);
    EXPECT_TRUE(owner.BoxTitles().empty());  // no host key was ever shown
}

}  // namespace
