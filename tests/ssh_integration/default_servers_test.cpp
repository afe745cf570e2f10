// Password logins with the client's default method lists to SSH servers on their own defaults,
// which put curves and key types the client lacks first and SHA-1 last or nowhere: Python's
// asyncssh (tests/peers/asyncssh.sh --defaults) and Dropbear (tests/peers/dropbear.sh). The
// transport must settle on a SHA-2 key exchange and an rsa-sha2 host-key signature.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "tests/peers/peer.h"
#include "tests/ssh_integration/ssh_auth_peer.h"

namespace {

using auth_peer::DeviceRoot;
using auth_peer::LogIn;
using auth_peer::Negotiated;
using auth_peer::SetMethodOrder;
using auth_test::ScriptedOwner;

std::string PeerLog(const peers::Peer& server) {
    std::ifstream log(server.Folder() + "/peer.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(log), {});
}

bool PasswordLogIn(const peers::Peer& server, const std::string& user, const std::string& password,
                   Negotiated* negotiated) {
    ScriptedOwner owner;
    IDvSSH::OPT_LINK options;
    options.userName.Assign(user.c_str(), -1);
    options.password.Assign(password.c_str(), -1);
    SetMethodOrder(options, {"password"});
    const bool accepted = LogIn(options, owner, server.Port(), negotiated);
    EXPECT_TRUE(owner.Prompts().empty());
    return accepted;
}

TEST(DefaultServersTest, AsyncsshAgreesOnGroupExchangeSha256AndRsaSha2_512) {
    std::string error;
    const peers::Peer* server =
        peers::Shared("asyncssh.sh", {"--defaults", "--password", "carol:c0mmon"}, &error);
    ASSERT_NE(server, nullptr) << error;
    DeviceRoot root;
    Negotiated negotiated;
    EXPECT_TRUE(PasswordLogIn(*server, "carol", "c0mmon", &negotiated));
    EXPECT_EQ(negotiated.hostKey, "rsa-sha2-512");
    EXPECT_EQ(negotiated.exchangeHashBytes, 32);
    // The server logs each group that group exchange sends: one, of the size asked for.
    std::smatch group;
    const std::string log = PeerLog(*server);
    ASSERT_TRUE(std::regex_search(log, group, std::regex("gex group: (\\d+) bits"))) << log;
    EXPECT_GE(std::stoi(group[1]), 2048);
}

TEST(DefaultServersTest, DropbearAgreesOnGroup14Sha256AndRsaSha2_256) {
    std::string error;
    peers::TestAccount account;
    ASSERT_TRUE(peers::EnsureTestAccount(&account, &error)) << error;
    const peers::Peer* server = peers::Shared("dropbear.sh", {}, &error);
    ASSERT_NE(server, nullptr) << error;
    DeviceRoot root;
    Negotiated negotiated;
    EXPECT_TRUE(PasswordLogIn(*server, account.user, account.password, &negotiated));
    // Dropbear signs RSA host keys with rsa-sha2-256 or ssh-rsa and has no group exchange.
    EXPECT_EQ(negotiated.hostKey, "rsa-sha2-256");
    EXPECT_EQ(negotiated.exchangeHashBytes, 32);
    const std::string log = PeerLog(*server);
    EXPECT_NE(log.find("Password auth succeeded for '" + account.user + "'"), std::string::npos) << log;
}

}  // namespace
