// User authentication against Debian's OpenSSH server (tests/peers/sshd.sh): public-key logins
// with RSA and DSA keys in every private-key file form this client reads, as three independent
// tools write them, with one-line and RFC 4716 public key files; a host-based login; and the
// server's banner. The keys are made once per program run.
#include <gtest/gtest.h>
#include <pwd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/peers/peer.h"
#include "tests/ssh_integration/key_folder.h"
#include "tests/ssh_integration/ssh_auth_peer.h"

namespace {

using auth_peer::DeviceRoot;
using auth_peer::LogIn;
using auth_peer::SetMethodOrder;
using auth_test::ScriptedOwner;
namespace fs = std::filesystem;

constexpr char kPassphrase[] = "Tricky pass 1";
constexpr char kBanner[] = "Authorised testers only.\n";

// The key files: name, passphrase needed. Each name has its .pub beside it.
struct KeyCase {
    const char* name;
    bool encrypted;
};
const KeyCase kKeys[] = {
    {"rsa_openssl_plain", false}, {"rsa_openssl_3des", true},  {"rsa_openssl_aes", true},
    {"dsa_openssl_plain", false}, {"dsa_openssl_3des", true},  {"dsa_openssl_aes", true},
    {"rsa_keygen_plain", false},  {"rsa_keygen_aes", true},    {"dsa_keygen_plain", false},
    {"dsa_keygen_aes", true},     {"rsa_sshcom_plain", false}, {"rsa_sshcom_3des", true},
    {"dsa_sshcom_plain", false},  {"dsa_sshcom_3des", true},
};

// openssl writes the PEM forms from one plain key of each type, ssh-keygen its own keys
// (AES-128-CBC when encrypted), puttygen the commercial form from the openssl keys. Public
// files are one-line, except the commercial keys', which are RFC 4716 blocks.
const char kMakeKeys[] = R"(set -e
cd "$1"; P="$2"
printf '%s' "$P" > passphrase
openssl genrsa -traditional -out rsa_openssl_plain 2048 2>/dev/null
# ssh-dss signatures hold 160-bit r and s (RFC 4253 §6.6): q must have 160 bits, which
# OpenSSL 3 no longer picks by itself for 1024-bit keys.
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -pkeyopt dsa_paramgen_q_bits:160 \
  -out dsa_parameters 2>/dev/null
openssl genpkey -paramfile dsa_parameters -out dsa_pkcs8 2>/dev/null
openssl dsa -in dsa_pkcs8 -out dsa_openssl_plain 2>/dev/null
for t in rsa dsa; do
  # "openssl rsa" writes PKCS #8 unless told otherwise; "openssl dsa" writes the PEM form.
  form=; [ $t = rsa ] && form=-traditional
  openssl $t -in ${t}_openssl_plain $form -des3 -passout pass:"$P" -out ${t}_openssl_3des 2>/dev/null
  openssl $t -in ${t}_openssl_plain $form -aes128 -passout pass:"$P" -out ${t}_openssl_aes 2>/dev/null
  ssh-keygen -q -t $t -m PEM -N '' -f ${t}_keygen_plain
  ssh-keygen -q -t $t -m PEM -N "$P" -f ${t}_keygen_aes
  puttygen ${t}_openssl_plain -O private-sshcom -o ${t}_sshcom_plain
  puttygen ${t}_openssl_plain -O private-sshcom --new-passphrase passphrase -o ${t}_sshcom_3des
  chmod 600 ${t}_*
  ssh-keygen -y -f ${t}_openssl_plain > ${t}_openssl_plain.pub
  cp ${t}_openssl_plain.pub ${t}_openssl_3des.pub
  cp ${t}_openssl_plain.pub ${t}_openssl_aes.pub
  ssh-keygen -e -f ${t}_openssl_plain.pub > ${t}_sshcom_plain.pub
  cp ${t}_sshcom_plain.pub ${t}_sshcom_3des.pub
done
ssh-keygen -q -t rsa -b 1024 -m PEM -N '' -f stranger
cat *_openssl_plain.pub *_keygen_plain.pub *_keygen_aes.pub > authorized_keys
# sshd reads the file as the test account.
chmod 755 .; chmod 644 authorized_keys
)";

class SshdAuthTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(MakeKeyFolder("/tmp/ssh-auth-keys-XXXXXX", kMakeKeys, kPassphrase, &keys_));
        std::ofstream(keys_ + "/banner") << kBanner;
        std::string error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
        const passwd* user = getpwnam(account_.user.c_str());
        ASSERT_NE(user, nullptr);
        home_ = user->pw_dir;
        server_ = peers::Shared(
            "sshd.sh",
            {"AuthorizedKeysFile=" + keys_ + "/authorized_keys", "PubkeyAcceptedAlgorithms=+ssh-rsa,ssh-dss",
             "HostbasedAcceptedAlgorithms=+ssh-rsa,ssh-dss", "HostbasedAuthentication=yes", "IgnoreRhosts=no",
             "IgnoreUserKnownHosts=no", "Banner=" + keys_ + "/banner"},
            &error);
        ASSERT_NE(server_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(keys_, ignored);
    }

    // The pair named, copied into the ssh\keys folder.
    static void InstallKey(const DeviceRoot& root, const std::string& name, const std::string& as) {
        fs::copy_file(keys_ + "/" + name, root.Keys() + "/" + as, fs::copy_options::overwrite_existing);
        fs::copy_file(keys_ + "/" + name + ".pub", root.Keys() + "/" + as + ".pub",
                      fs::copy_options::overwrite_existing);
    }

    static inline std::string keys_;
    static inline std::string home_;
    static inline peers::TestAccount account_;
    static inline const peers::Peer* server_ = nullptr;
};

TEST_F(SshdAuthTest, PublicKeyLoginWithEveryKeyFileForm) {
    ASSERT_NE(server_, nullptr);
    for (const KeyCase& key : kKeys) {
        SCOPED_TRACE(key.name);
        DeviceRoot root;
        InstallKey(root, key.name, key.name);
        ScriptedOwner owner;
        if (key.encrypted) owner.Answer(kPassphrase);
        IDvSSH::OPT_LINK options;
        options.userName.Assign(account_.user.c_str(), -1);
        SetMethodOrder(options, {"publickey"});
        EXPECT_TRUE(LogIn(options, owner, server_->Port())) << ::testing::PrintToString(owner.Lines());
        const auto prompts = owner.Prompts();
        ASSERT_EQ(prompts.size(), key.encrypted ? 1u : 0u);
        if (key.encrypted) {
            EXPECT_EQ(prompts[0].message,
                      std::string("Please enter the password for the following private key file:\r\n\r\n> ") +
                          key.name);
            EXPECT_EQ(prompts[0].title, "Private Key | SSH2");
            EXPECT_TRUE(prompts[0].hidden);
        }
        EXPECT_TRUE(owner.HasLine(
            LINKEVT_TEXT, std::string("Server accepted '") + key.name + "' for SSH2 'publickey' user auth."));
        // The key went to the agent, under its public blob, labelled with the file name.
        EXPECT_EQ(owner.AgentEntries(std::string(key.name).substr(0, 3) == "rsa" ? "ssh-rsa" : "ssh-dss"),
                  1u);
        EXPECT_EQ(owner.Everything().find(kPassphrase), std::string::npos);
        // The banner reaches the owner.
        ASSERT_EQ(owner.Banners().size(), 1u);
        EXPECT_EQ(owner.Banners()[0], u"Authorised testers only.\n");
    }
}

TEST_F(SshdAuthTest, KeyFromTheAgentNeedsNoPassphrase) {
    ASSERT_NE(server_, nullptr);
    DeviceRoot root;
    InstallKey(root, "dsa_sshcom_3des", "mine");
    ScriptedOwner owner;
    owner.Answer(kPassphrase);
    for (int login = 0; login < 2; ++login) {
        SCOPED_TRACE(login);
        IDvSSH::OPT_LINK options;
        options.userName.Assign(account_.user.c_str(), -1);
        SetMethodOrder(options, {"publickey"});
        EXPECT_TRUE(LogIn(options, owner, server_->Port()));
        // Only the first login asks: the second signs with the key the agent kept.
        EXPECT_EQ(owner.Prompts().size(), 1u);
    }
    EXPECT_EQ(owner.AgentRequests(),
              (std::vector<std::string>{"get ssh-dss", "store ssh-dss", "get ssh-dss", "store ssh-dss"}));
}

TEST_F(SshdAuthTest, KeyScanSkipsUnpairedAndRejectedKeys) {
    ASSERT_NE(server_, nullptr);
    DeviceRoot root;
    // "a" is not authorised, "b" has no private key, "c" is; the scan goes a, c in name order.
    InstallKey(root, "stranger", "a");
    fs::copy_file(keys_ + "/dsa_openssl_plain.pub", root.Keys() + "/b.pub");
    InstallKey(root, "rsa_keygen_plain", "c");
    ScriptedOwner owner;
    IDvSSH::OPT_LINK options;
    options.userName.Assign(account_.user.c_str(), -1);
    SetMethodOrder(options, {"publickey"});
    EXPECT_TRUE(LogIn(options, owner, server_->Port()));
    EXPECT_EQ(owner.Lines(),
              (std::vector<std::string>{"550 Trying 'publickey' user auth. method...",
                                        "553 Server rejected 'a' for SSH2 'publickey' user auth.",
                                        "550 Server accepted 'c' for SSH2 'publickey' user auth.",
                                        "550 'publickey' user auth. method succeeded!"}));
}

TEST_F(SshdAuthTest, HostBasedLogin) {
    ASSERT_NE(server_, nullptr);
    // sshd checks the client host key against the user's known_hosts and the user's .shosts
    // names the client host; without DNS it knows the client as its address.
    const std::string knownHosts = home_ + "/.ssh/known_hosts";
    const std::string shosts = home_ + "/.shosts";
    fs::create_directories(home_ + "/.ssh");
    std::ifstream publicKey(keys_ + "/rsa_keygen_plain.pub");
    std::string line;
    std::getline(publicKey, line);
    std::ofstream(knownHosts) << "127.0.0.1,localhost " << line << "\n";
    std::ofstream(shosts) << "127.0.0.1 " << account_.user << "\nlocalhost " << account_.user << "\n";

    DeviceRoot root;
    InstallKey(root, "rsa_keygen_plain", "host_key");
    ScriptedOwner owner;
    IDvSSH::OPT_LINK options;
    options.userName.Assign(account_.user.c_str(), -1);
    options.ssh2HostbasedKeyFile.Reset(u"host_key");
    SetMethodOrder(options, {"hostbased"});
    EXPECT_TRUE(LogIn(options, owner, server_->Port()));
    EXPECT_TRUE(owner.HasLine(LINKEVT_TEXT, "Server accepted 'host_key' for SSH2 'hostbased' user auth."));
    std::error_code ignored;
    fs::remove(knownHosts, ignored);
    fs::remove(shosts, ignored);
}

}  // namespace
