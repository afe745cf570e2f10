// The client driver and the SSH2 transport against Python's asyncssh (tests/peers/asyncssh.sh),
// for the methods current OpenSSH servers no longer have: the Blowfish, CAST-128 and RC4
// ciphers, "zlib" compression from the first NEWKEYS (RFC 4253 §6.2), and group exchange
// answered with a 1024-bit group; each through key exchange and the "ssh-userauth" service.
// The same server scripted to misbehave in its key exchange: a group of a size the client did
// not ask for, a weak RSA host key, an overlong DSS signature.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "ssh/options/method_names.h"
#include "ssh/ssh_client.h"
#include "tests/peers/peer.h"
#include "tests/ssh_integration/transport_peer.h"

namespace {

using namespace transport_peer;

const char* const kKex[] = {"diffie-hellman-group1-sha1", "diffie-hellman-group14-sha1",
                            "diffie-hellman-group-exchange-sha1"};
const char* const kHostKeys[] = {"ssh-rsa", "ssh-dss"};
// What asyncssh 2.10 still offers of the client's tables that sshd 9.2 does not.
const char* const kLegacyCiphers[] = {"blowfish-cbc", "cast128-cbc", "arcfour"};
const char* const kMacs[] = {"hmac-sha1", "hmac-sha1-96", "hmac-md5", "hmac-md5-96"};
const char* const kCompressions[] = {"none", "zlib"};

// The transport only: up once the server accepted "ssh-userauth".
class ServiceOnlySession final : public IDvSsh2Session {
  public:
    static inline Progress* progress = nullptr;

  protected:
    bool RunUserAuth() override {
        progress->Set(&Progress::ready);
        return true;
    }
};

std::unique_ptr<IDvSsh2Session> MakeSession(IDvSshClient&) {
    return std::make_unique<ServiceOnlySession>();
}

struct Case {
    const char* kex;
    const char* hostKey;
    const char* cipher;
    const char* mac;
    const char* compression;
};

class AsyncsshTransportTest : public DataFolderTest {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        server_ = peers::Shared("asyncssh.sh", {}, &error);
        ASSERT_NE(server_, nullptr) << error;
    }
    void SetUp() override {
        ASSERT_NE(server_, nullptr);
        DataFolderTest::SetUp();
    }

    // Connects with only the case's methods; true when the transport came up with them.
    bool Run(const Case& c) { return Run(c, *server_); }
    bool Run(const Case& c, const peers::Peer& server) {
        Progress progress;
        ServiceOnlySession::progress = &progress;
        IDvSSH::OPT_LINK options;
        options.host.Assign("127.0.0.1", -1);
        options.port = server.Port();
        options.callback = OnEvent;
        options.userData = intptr_t(&progress);
        OnlyMethod(options.ssh2Methods + kSsh2KexOffset, kSsh2KexSlots, IndexOf(kSsh2KexNames, c.kex));
        OnlyMethod(options.ssh2Methods + kSsh2HostKeyOffset, kSsh2HostKeySlots,
                   IndexOf(kSsh2HostKeyNames, c.hostKey));
        OnlyMethod(options.ssh2Methods + kSsh2CipherOffset, kSsh2CipherSlots,
                   IndexOf(kSsh2CipherNames, c.cipher));
        OnlyMethod(options.ssh2Methods + kSsh2MacOffset, kSsh2MacSlots, IndexOf(kSsh2MacNames, c.mac));
        OnlyMethod(options.ssh2Methods + kSsh2CompressionOffset, kSsh2CompressionSlots,
                   IndexOf(kSsh2CompressionNames, c.compression));
        IDvSshClient client;
        client.SetOptions(&options);
        client.SetDataFolder(u"\\ssh");
        client.SetSsh2SessionFactory(MakeSession);
        if (!client.StartThread()) return false;
        const bool ready = progress.WaitReady();
        if (ready) {
            IDvSsh2Session* session = client.Ssh2Session();
            EXPECT_STREQ(session->OutgoingCipher()->Name(), c.cipher);
            EXPECT_STREQ(session->IncomingCipher()->Name(), c.cipher);
            EXPECT_STREQ(session->OutgoingMac()->Name(), c.mac);
            EXPECT_STREQ(session->IncomingMac()->Name(), c.mac);
            const bool zlib = std::string(c.compression) == "zlib";
            EXPECT_EQ(session->Compressor() != nullptr, zlib);
            EXPECT_EQ(session->Decompressor() != nullptr, zlib);
            EXPECT_EQ(session->KeyExchangeCount(), 1u);
            EXPECT_FALSE(session->IsClosed());
            client.Disconnect(0);
        }
        EXPECT_TRUE(progress.WaitClosed());
        client.Stop();
        EXPECT_EQ(std::string(options.serverVersion.Text()).rfind("SSH-2.0-AsyncSSH_", 0), 0u);
        EXPECT_TRUE(progress.errors.empty()) << progress.errors.front();
        return ready;
    }

    // The server's log lines "gex group: N bits": {all of them, those of 1024 bits}.
    static std::pair<int, int> GexGroupLines() {
        std::ifstream log(server_->Folder() + "/peer.log");
        std::pair<int, int> counts;
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("gex group: ", 0) != 0) continue;
            ++counts.first;
            if (line == "gex group: 1024 bits") ++counts.second;
        }
        return counts;
    }

    static inline const peers::Peer* server_ = nullptr;
};

TEST_F(AsyncsshTransportTest, LegacyMethodsStartTheTransport) {
    // Each legacy cipher with each exchange (the group exchange gets only the server's 1024-bit
    // group) and each compression; host keys and MACs take turns.
    const auto gexBefore = GexGroupLines();
    size_t turn = 0;
    int gexCases = 0;
    for (const char* kex : kKex)
        for (const char* cipher : kLegacyCiphers)
            for (const char* compression : kCompressions) {
                const Case c{kex, kHostKeys[turn % std::size(kHostKeys)], cipher,
                             kMacs[turn % std::size(kMacs)], compression};
                ++turn;
                gexCases += std::string(kex) == "diffie-hellman-group-exchange-sha1";
                SCOPED_TRACE(std::string(c.kex) + " " + c.hostKey + " " + c.cipher + " " + c.mac + " " +
                             c.compression);
                EXPECT_TRUE(Run(c));
            }
    const auto gexAfter = GexGroupLines();
    EXPECT_EQ(gexAfter.first - gexBefore.first, gexCases);
    EXPECT_EQ(gexAfter.second - gexBefore.second, gexCases);
    const std::string known = ReadHostFile("\\ssh\\known_hosts2");
    const std::string prefix = "[127.0.0.1]:" + std::to_string(server_->Port());
    EXPECT_EQ(known, prefix + " ssh-rsa " + server_->Value("rsa_key") + "\n" + prefix + " ssh-dss " +
                         server_->Value("dsa_key") + "\n");
}

TEST_F(AsyncsshTransportTest, HostileKeyExchangesEndTheSession) {
    struct Hostile {
        std::vector<std::string> options;
        const char* kex;
        const char* hostKey;
    };
    const Hostile cases[] = {
        // RFC 4419 §3: the client asked for 1024 to 2048 bits.
        {{"--gex-group-bits", "17"}, "diffie-hellman-group-exchange-sha1", "ssh-rsa"},
        {{"--gex-group-bits", "4096"}, "diffie-hellman-group-exchange-sha1", "ssh-rsa"},
        {{"--rsa-bits", "512"}, "diffie-hellman-group14-sha1", "ssh-rsa"},
        // r and s are 20 bytes each (RFC 4253 §6.6): a 41st byte is not ignored.
        {{"--dss-signature-extra", "1"}, "diffie-hellman-group14-sha1", "ssh-dss"},
    };
    for (const Hostile& hostile : cases) {
        SCOPED_TRACE(hostile.options[0] + " " + hostile.options[1]);
        std::string error;
        const peers::Peer* server = peers::Shared("asyncssh.sh", hostile.options, &error);
        ASSERT_NE(server, nullptr) << error;
        EXPECT_FALSE(Run({hostile.kex, hostile.hostKey, "aes128-ctr", "hmac-sha1", "none"}, *server));
        // The exchange failed before the host key was checked: nothing was asked or stored.
        EXPECT_EQ(ReadHostFile("\\ssh\\known_hosts2"), "");
    }
    // The same misbehaving servers with what they got wrong left out of the exchange.
    std::string error;
    const peers::Peer* groups = peers::Shared("asyncssh.sh", {"--gex-group-bits", "2048"}, &error);
    ASSERT_NE(groups, nullptr) << error;
    EXPECT_TRUE(
        Run({"diffie-hellman-group-exchange-sha1", "ssh-rsa", "aes128-ctr", "hmac-sha1", "none"}, *groups));
    const peers::Peer* dss = peers::Shared("asyncssh.sh", {"--dss-signature-extra", "1"}, &error);
    ASSERT_NE(dss, nullptr) << error;
    EXPECT_TRUE(Run({"diffie-hellman-group14-sha1", "ssh-rsa", "aes128-ctr", "hmac-sha1", "none"}, *dss));
}

}  // namespace
