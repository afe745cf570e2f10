// The client driver and the SSH2 transport against Debian's OpenSSH server (tests/peers/sshd.sh):
// every key exchange, host-key type, cipher and MAC both support, through the version exchange,
// the key exchange, the known-hosts check and the "ssh-userauth" service; and re-keys the
// server starts (RekeyLimit) after a password login of the test account.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/big_endian.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "ssh/crypto/ssh_host_key.h"
#include "ssh/options/method_names.h"
#include "ssh/ssh_client.h"
#include "tests/peers/peer.h"
#include "tests/ssh_integration/transport_peer.h"

namespace {

using namespace transport_peer;

// IGNORE data is sent until the re-keys asked for have been installed, and past the server's
// 64 KB RekeyLimit a thousand times at most: how far the server lags behind the sends depends
// on the machine's load, so the count of data ends the loop, never a time.
constexpr int kMaxIgnoreMessages = 64000;
constexpr size_t kIgnoreBytes = 1024;
constexpr int kIgnoresPerRequest = 16;

const char* const kKex[] = {"diffie-hellman-group1-sha1", "diffie-hellman-group14-sha1",
                            "diffie-hellman-group-exchange-sha1"};
const char* const kHostKeys[] = {"ssh-rsa", "ssh-dss"};
// What sshd 9.2 still offers of the client's tables.
const char* const kCiphers[] = {"aes128-cbc", "aes128-ctr", "3des-cbc",  "aes192-ctr",
                                "aes256-ctr", "aes192-cbc", "aes256-cbc"};
const char* const kMacs[] = {"hmac-sha1", "hmac-sha1-96", "hmac-md5", "hmac-md5-96"};

// The transport with a password login (RFC 4252 §8) of the test account, or none at all.
class SshdSession final : public IDvSsh2Session {
  public:
    static inline Progress* progress = nullptr;
    static inline bool logIn = false;

  protected:
    bool RunUserAuth() override {
        if (logIn && !IDvSsh2Session::RunUserAuth()) return false;
        progress->Set(&Progress::ready);
        return true;
    }
};

std::unique_ptr<IDvSsh2Session> MakeSession(IDvSshClient&) {
    return std::make_unique<SshdSession>();
}

bool SendGlobalRequest(IDvSsh2Session& session) {
    static constexpr char kName[] = "ping@pelican.test";
    IDvPacketBuffer payload;
    payload.PutByte(80);  // SSH_MSG_GLOBAL_REQUEST
    payload.PutUint32(sizeof kName - 1);
    payload.PutBytes(kName, sizeof kName - 1);
    payload.PutByte(1);  // want reply
    IDvSshPacket packet;
    packet.size = kPacketHeaderBytes + payload.length;
    packet.payloadLength = payload.length;
    std::memcpy(packet.ReserveSsh2Payload(), payload.data, size_t(payload.length));
    return session.SendMessage(packet);
}

struct Case {
    const char* kex;
    const char* hostKey;
    const char* cipher;
    const char* mac;
};

std::string Name(const Case& c) {
    return std::string(c.kex) + " " + c.hostKey + " " + c.cipher + " " + c.mac;
}

class SshdTransportTest : public SshdTest {
  protected:
    // Connects with only the case's methods; with rekeys > 0 logs in and sends IGNORE data
    // until the server has re-keyed that often. The session's exchange count, or -1.
    int Run(const Case& c, uint32_t rekeys) {
        Progress progress;
        SshdSession::progress = &progress;
        SshdSession::logIn = rekeys > 0;
        IDvSSH::OPT_LINK options;
        options.host.Assign("127.0.0.1", -1);
        options.port = sshd_->Port();
        options.userName.Assign(account_.user.c_str(), -1);
        options.password.Assign(account_.password.c_str(), -1);
        options.callback = OnEvent;
        options.userData = intptr_t(&progress);
        OnlyMethod(options.ssh2Methods + kSsh2KexOffset, kSsh2KexSlots, IndexOf(kSsh2KexNames, c.kex));
        // Without a host-key type: the default order, every type.
        if (c.hostKey)
            OnlyMethod(options.ssh2Methods + kSsh2HostKeyOffset, kSsh2HostKeySlots,
                       IndexOf(kSsh2HostKeyNames, c.hostKey));
        OnlyMethod(options.ssh2Methods + kSsh2CipherOffset, kSsh2CipherSlots,
                   IndexOf(kSsh2CipherNames, c.cipher));
        OnlyMethod(options.ssh2Methods + kSsh2MacOffset, kSsh2MacSlots, IndexOf(kSsh2MacNames, c.mac));
        IDvSshClient client;
        client.SetOptions(&options);
        client.SetDataFolder(u"\\ssh");
        client.SetSsh2SessionFactory(MakeSession);
        if (!client.StartThread()) return -1;
        int exchanges = -1;
        if (progress.WaitReady()) {
            IDvSsh2Session* session = client.Ssh2Session();
            EXPECT_STREQ(session->OutgoingCipher()->Name(), c.cipher);
            EXPECT_STREQ(session->IncomingMac()->Name(), c.mac);
            // Twice the bits of the cipher key, and never under 256.
            EXPECT_GE(session->SecretExponentBits(), 256);
            EXPECT_GE(session->SecretExponentBits(), 16 * session->OutgoingCipher()->KeyLength());
            // sshd looks at its RekeyLimit when it sends: a global request now and then makes
            // it answer (REQUEST_FAILURE), and so re-key once enough data has passed.
            IDvSshPacket packet;
            for (int i = 0; i < kMaxIgnoreMessages && session->KeyExchangeCount() < 1 + rekeys; ++i) {
                if (i % kIgnoresPerRequest == 0 && !SendGlobalRequest(*session)) break;
                packet.size = kPacketHeaderBytes + 5 + int32_t(kIgnoreBytes);
                packet.payloadLength = 5 + int32_t(kIgnoreBytes);
                uint8_t* p = packet.ReserveSsh2Payload();
                std::memset(p, 0, 5 + kIgnoreBytes);
                p[0] = 2;  // SSH_MSG_IGNORE, string data
                StoreUint32(p + 1, uint32_t(kIgnoreBytes));
                if (!session->SendMessage(packet)) break;
            }
            exchanges = int(session->KeyExchangeCount());
            hostKey_ = session->HostKey()->Name();
            EXPECT_FALSE(session->IsClosed());
            client.Disconnect(0);
        }
        EXPECT_TRUE(progress.WaitClosed());
        client.Stop();
        EXPECT_EQ(std::string(options.serverVersion.Text()).rfind("SSH-2.0-OpenSSH_", 0), 0u);
        EXPECT_EQ(std::string(options.clientVersion.Text()), kSsh2ClientVersion);
        EXPECT_TRUE(progress.errors.empty()) << progress.errors.front();
        questions_ = progress.questions;
        return exchanges;
    }

    // Of the latest Run: the host-key method chosen and the questions asked.
    std::string hostKey_;
    int questions_ = 0;
};

TEST_F(SshdTransportTest, EveryCommonMethodCombinationStartsTheTransport) {
    for (const char* kex : kKex)
        for (const char* hostKey : kHostKeys)
            for (const char* cipher : kCiphers)
                for (const char* mac : kMacs) {
                    const Case c{kex, hostKey, cipher, mac};
                    SCOPED_TRACE(Name(c));
                    EXPECT_EQ(Run(c, 0), 1);
                }
    // The first connection stored each host key; later ones found them known.
    const std::string known = ReadHostFile("\\ssh\\known_hosts2");
    const std::string prefix = "[127.0.0.1]:" + std::to_string(sshd_->Port());
    EXPECT_EQ(known, prefix + " ssh-rsa " + sshd_->Value("rsa_key") + "\n" + prefix + " ssh-dss " +
                         sshd_->Value("dsa_key") + "\n");
}

TEST_F(SshdTransportTest, HostKeyTypeStoredForTheHostIsOfferedFirst) {
    // The server has keys of both types; the client's order puts the RSA methods first.
    const std::string prefix = "[127.0.0.1]:" + std::to_string(sshd_->Port());
    for (const char* stored : {"ssh-dss", "ssh-rsa"}) {
        SCOPED_TRACE(stored);
        const std::string entry = prefix + " " + stored + " " +
                                  sshd_->Value(std::string(stored) == "ssh-dss" ? "dsa_key" : "rsa_key");
        // Another host's entry of the other type does not count.
        WriteHostFile("\\ssh\\known_hosts2", "otherhost ssh-rsa AAAA\n" + entry + "\n");
        EXPECT_EQ(Run({"diffie-hellman-group14-sha1", nullptr, "aes128-ctr", "hmac-sha1"}, 0), 1);
        // An RSA key stored as "ssh-rsa" is checked whichever RSA signature method signs.
        EXPECT_STREQ(HostKeyTypeOfMethod(hostKey_.c_str()), stored);
        EXPECT_EQ(questions_, 0);
    }
}

TEST_F(SshdTransportTest, ServerRekeysKeepTheSessionRunning) {
    // Each method of each kind in at least one re-keyed session.
    for (size_t i = 0; i < std::size(kCiphers); ++i) {
        const Case c{kKex[i % std::size(kKex)], kHostKeys[i % std::size(kHostKeys)], kCiphers[i],
                     kMacs[i % std::size(kMacs)]};
        SCOPED_TRACE(Name(c));
        EXPECT_GE(Run(c, 2), 3);
    }
}

}  // namespace
