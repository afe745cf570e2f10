// User authentication against Python's asyncssh as a scripted server (tests/peers/asyncssh.sh):
// password logins, the expired-password change, keyboard-interactive with several prompts, and
// a refused login, each as the owner sees it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ssh/crypto/ssh_limits.h"
#include "tests/peers/peer.h"
#include "tests/ssh_integration/ssh_auth_peer.h"

namespace {

using auth_peer::DeviceRoot;
using auth_peer::LogIn;
using auth_peer::SetMethodOrder;
using auth_test::ScriptedOwner;

// Returns null after recording a non-fatal failure, because gtest's ASSERT macros need a function
// that returns void. Each test therefore repeats the null check with ASSERT_NE before it uses the
// port.
const peers::Peer* Server(const std::vector<std::string>& options) {
    std::string error;
    const peers::Peer* server = peers::Shared("asyncssh.sh", options, &error);
    EXPECT_NE(server, nullptr) << error;
    return server;
}

// Reads the whole log as it stands at the call, so the tests call it after LogIn has returned. A
// log that can't be opened gives an empty string, which then fails the caller's search or count.
std::string PeerLog(const peers::Peer& server) {
    std::ifstream log(server.Folder() + "/peer.log");
    return std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
}

TEST(AsyncsshAuthTest, PasswordFromOptionsThenPromptThenAgent) {
    const peers::Peer* server =
        Server({"--password", "alice:wonder land", "--banner", "Welcome, tester.\r\n"});
    ASSERT_NE(server, nullptr);
    // Has to exist before LogIn, which names \ssh as the client's data folder. Both logins below
    // share this root, while each block has an owner of its own.
    DeviceRoot root;
    {
        // The configured password logs in; the server's banner reaches the owner.
        ScriptedOwner owner;
        IDvSSH::OPT_LINK options;
        options.userName.Assign("alice", -1);
        options.password.Assign("wonder land", -1);
        // The slots not named here are set to kNoMethod, so no other method can log in and hide a
        // password failure. A name missing from the method table would be dropped without an
        // error.
        SetMethodOrder(options, {"password"});
        EXPECT_TRUE(LogIn(options, owner, server->Port()));
        EXPECT_TRUE(owner.Prompts().empty());
        EXPECT_TRUE(owner.HasLine(LINKEVT_TEXT, "Trying 'password' user auth. method..."));
        EXPECT_TRUE(owner.HasLine(LINKEVT_TEXT, "'password' user auth. method succeeded!"));
        ASSERT_EQ(owner.Banners().size(), 1u);
        EXPECT_EQ(owner.Banners()[0], u"Welcome, tester.\r\n");
        EXPECT_EQ(owner.AgentValue("ssh-password"), "wonder land");
    }
    {
        // A wrong configured password, then a wrong typed one, then the right one; the typed
        // password that worked is what the agent keeps.
        ScriptedOwner owner;
        // The script runs in order: "stale" from the options is refused, the first prompt gets
        // "wrong", and the second gets the right password. That makes two prompts for three
        // attempts.
        owner.Answer("wrong");
        owner.Answer("wonder land");
        IDvSSH::OPT_LINK options;
        options.userName.Assign("alice", -1);
        options.password.Assign("stale", -1);
        SetMethodOrder(options, {"password"});
        EXPECT_TRUE(LogIn(options, owner, server->Port()));
        const auto prompts = owner.Prompts();
        ASSERT_EQ(prompts.size(), 2u);
        // Each prompt after a refusal says so.
        for (const auto& prompt : prompts) {
            EXPECT_EQ(prompt.message,
                      "The password was refused.\nEnter login password for 'alice@127.0.0.1'.");
            EXPECT_EQ(prompt.title, "User Auth. | SSH2");
            EXPECT_TRUE(prompt.hidden);
        }
        // Three passwords were tried but there is one store, so the refused ones never went to the
        // agent.
        EXPECT_EQ(owner.AgentRequests(),
                  (std::vector<std::string>{"get ssh-password", "store ssh-password"}));
        EXPECT_EQ(owner.AgentValue("ssh-password"), "wonder land");
        // Looking for the first word alone also catches a password that was cut short or split at
        // its space.
        EXPECT_EQ(owner.Everything().find("wonder"), std::string::npos);
    }
}

TEST(AsyncsshAuthTest, ExpiredPasswordIsChanged) {
    // An empty change prompt: the built-in text with the host.
    const peers::Peer* server = Server({"--password", "bob:old-secret", "--expire-password", "new-secret"});
    ASSERT_NE(server, nullptr);
    DeviceRoot root;
    ScriptedOwner owner;
    // One answer is enough: the old password comes from the options, so the change request is the
    // single prompt, and the new password is not asked for twice.
    owner.Answer("new-secret");
    IDvSSH::OPT_LINK options;
    options.userName.Assign("bob", -1);
    options.password.Assign("old-secret", -1);
    SetMethodOrder(options, {"password"});
    EXPECT_TRUE(LogIn(options, owner, server->Port()));
    const auto prompts = owner.Prompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].message,
              "Your current password is expired!\nPlease enter a new password for\n127.0.0.1");
    EXPECT_TRUE(prompts[0].hidden);
    // The server's own log shows that the change reached it; the login result alone would not tell
    // a change from a plain acceptance.
    EXPECT_NE(PeerLog(*server).find("password changed"), std::string::npos);
    // The new password is what the agent keeps.
    EXPECT_EQ(owner.AgentValue("ssh-password"), "new-secret");
}

TEST(AsyncsshAuthTest, ExpiredPasswordChangeCancelledEndsTheMethod) {
    const peers::Peer* server = Server(
        {"--password", "carl:old", "--expire-password", "new", "--change-prompt", "Choose a new password:"});
    ASSERT_NE(server, nullptr);
    DeviceRoot root;
    ScriptedOwner owner;
    owner.Cancel();
    IDvSSH::OPT_LINK options;
    options.userName.Assign("carl", -1);
    options.password.Assign("old", -1);
    SetMethodOrder(options, {"password"});
    EXPECT_FALSE(LogIn(options, owner, server->Port()));
    const auto prompts = owner.Prompts();
    ASSERT_EQ(prompts.size(), 1u);
    // Text supplied by the server replaces the built-in wording that the previous test expects.
    EXPECT_EQ(prompts[0].message, "Choose a new password:");
    EXPECT_TRUE(owner.HasLine(LINKEVT_TEXT, "'password' user auth. method failed!"));
    // Neither the expired password, although the server recognised it, nor a new one may be stored
    // after a cancel.
    EXPECT_EQ(owner.AgentEntries("ssh-password"), 0u);
}

TEST(AsyncsshAuthTest, KeyboardInteractiveAsksEveryPromptThenAnswersFromTheAgent) {
    // Each prompt takes three values: its text, an echo flag and the expected answer. Flag "0"
    // must give a hidden prompt and "1" a visible one, as the checks on the prompts' hidden fields
    // show.
    const peers::Peer* server =
        Server({"--kbdint-prompt", "Password: ", "0", "one", "--kbdint-prompt", "Token\nnumber: ", "1", "two",
                "--kbdint-prompt", "PIN: ", "0", "three", "--kbdint-instruction", "Three steps."});
    ASSERT_NE(server, nullptr);
    DeviceRoot root;
    ScriptedOwner owner;
    owner.Answer("one");
    owner.Answer("two");
    owner.Answer("three");
    IDvSSH::OPT_LINK options;
    options.userName.Assign("dora", -1);
    SetMethodOrder(options, {"keyboard-interactive"});
    EXPECT_TRUE(LogIn(options, owner, server->Port()));
    const auto prompts = owner.Prompts();
    ASSERT_EQ(prompts.size(), 3u);
    // The part shared by all three messages. Before it, each line of the server's prompt gets its
    // own "> ", so "Token\nnumber: " becomes "> Token\r\n> number: ", followed by the step count.
    const std::string tail = "[*] Three steps.\r\n\r\nKeyboard-Interactive User Auth.\r\nfor dora@127.0.0.1";
    EXPECT_EQ(prompts[0].message, "> Password: \r\n\r\n(Step 1 of 3)\r\n" + tail);
    EXPECT_EQ(prompts[1].message, "> Token\r\n> number: \r\n\r\n(Step 2 of 3)\r\n" + tail);
    EXPECT_EQ(prompts[2].message, "> PIN: \r\n\r\n(Step 3 of 3)\r\n" + tail);
    EXPECT_TRUE(prompts[0].hidden);
    EXPECT_FALSE(prompts[1].hidden);
    EXPECT_TRUE(prompts[2].hidden);
    // The three answers are kept together as one entry, not one per prompt.
    EXPECT_EQ(owner.AgentEntries("ssh-kbdint"), 1u);

    // The next login of the same user to the same server answers from the agent.
    IDvSSH::OPT_LINK again;
    again.userName.Assign("dora", -1);
    SetMethodOrder(again, {"keyboard-interactive"});
    // The same owner is passed again on purpose, since its agent holds the stored answers. Its
    // prompt list keeps growing across logins, so a total still at 3 means that this login asked
    // nothing.
    EXPECT_TRUE(LogIn(again, owner, server->Port()));
    EXPECT_EQ(owner.Prompts().size(), 3u);
    // The search is case-sensitive, so the instruction "Three steps." can't match the secret
    // answer "three".
    EXPECT_EQ(owner.Everything().find("three"), std::string::npos);
}

TEST(AsyncsshAuthTest, EndlessEmptyKeyboardInteractiveRequestsEndTheMethod) {
    // Requests without prompts, each followed by a failure, or by another one for ever.
    for (const char* mode : {"fail", "repeat"}) {
        SCOPED_TRACE(mode);
        const peers::Peer* server = Server({"--kbdint-empty", mode});
        ASSERT_NE(server, nullptr);
        DeviceRoot root;
        ScriptedOwner owner;
        IDvSSH::OPT_LINK options;
        options.userName.Assign("fred", -1);
        SetMethodOrder(options, {"keyboard-interactive"});
        // In "repeat" mode the server never ends the exchange, so LogIn can return false here in
        // good time only if the client gives up by itself.
        EXPECT_FALSE(LogIn(options, owner, server->Port()));
        EXPECT_TRUE(owner.Prompts().empty());
        EXPECT_TRUE(owner.HasLine(LINKEVT_TEXT, "'keyboard-interactive' user auth. method failed!"));
        const std::string log = PeerLog(*server);
        size_t requests = 0;
        for (size_t at = log.find("empty kbdint request"); at != std::string::npos;
             at = log.find("empty kbdint request", at + 1))
            ++requests;
        // The client takes the permitted number of empty requests and stops at the next one: a
        // limit of 3 would give 4 log entries. Both modes must reach the same count, so a failure
        // between requests must not reset it.
        EXPECT_EQ(requests, size_t(kMaxUnpromptedInfoRequests) + 1);
    }
}

TEST(AsyncsshAuthTest, RefusedLoginReportsEachMethod) {
    const peers::Peer* server = Server({"--password", "erin:right"});
    ASSERT_NE(server, nullptr);
    DeviceRoot root;
    ScriptedOwner owner;
    // No password is configured, so the first prompt comes before any refusal and gets "wrong";
    // the second is cancelled. Hence the two prompts expected at the end.
    owner.Answer("wrong");
    owner.Cancel();
    IDvSSH::OPT_LINK options;
    options.userName.Assign("erin", -1);
    SetMethodOrder(options, {"publickey", "password"});
    EXPECT_FALSE(LogIn(options, owner, server->Port()));
    // asyncssh offers no publickey here: only password is tried, and the cancel ends it.
    EXPECT_EQ(owner.Lines(), (std::vector<std::string>{"550 Trying 'password' user auth. method...",
                                                       "550 'password' user auth. method failed!"}));
    EXPECT_EQ(owner.Prompts().size(), 2u);
}

}  // namespace
