// User authentication against a scripted server on a loopback pair, for what a real server
// will not do on demand: odd method lists, hostile INFO_REQUESTs, the cache paths of passwords
// and keyboard-interactive answers, and the key scan's choice of files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ssh/crypto/ssh_reader.h"
#include "ssh/ssh2/ssh2_session.h"
#include "ssh/ssh2/ssh_auth_method.h"
#include "tests/ssh/keys/key_tools.h"
#include "tests/ssh/ssh2/ssh_auth_owner.h"
#include "tests/ssh/ssh2/transport_fixture.h"

namespace {

using auth_test::ScriptedOwner;
using transport_test::Bytes;
using transport_test::FakeServer;
using transport_test::PutString;
using transport_test::PutU32;

// The user-auth request the server read: user, method and the rest of the fields.
struct Request {
    std::string user;
    std::string method;
    // Starts right after the method name: for password and publickey that is the boolean, for
    // hostbased the algorithm name.
    Bytes rest;
};

// Reads the fields in the order of RFC 4252: message number, user, service, method. The results
// are copies, so they do not depend on the payload afterwards.
Request ParseRequest(const Bytes& payload) {
    SshReader reader(payload.data(), payload.size());
    reader.Byte();
    const auto text = [](std::span<const uint8_t> s) { return std::string(s.begin(), s.end()); };
    Request request;
    request.user = text(reader.String());
    reader.String();  // service
    request.method = text(reader.String());
    const auto rest = reader.Rest();
    request.rest.assign(rest.begin(), rest.end());
    return request;
}

// The closing zero is the partial success flag, false: the request just made did not count towards
// the login.
Bytes Failure(const std::string& methods) {
    Bytes reply{SSH_MSG_USERAUTH_FAILURE};
    PutString(reply, methods);
    reply.push_back(0);
    return reply;
}

// The count is given apart from the prompts so that a test can send a false one. The three empty
// strings are name, instruction and language tag.
Bytes InfoRequest(const std::vector<std::pair<std::string, bool>>& prompts, uint32_t count) {
    Bytes reply{SSH_MSG_USERAUTH_INFO_REQUEST};
    PutString(reply, "");
    PutString(reply, "");
    PutString(reply, "");
    PutU32(reply, count);
    for (const auto& [prompt, echo] : prompts) {
        PutString(reply, prompt);
        reply.push_back(echo ? 1 : 0);
    }
    return reply;
}

// The answers of an INFO_RESPONSE.
std::vector<std::string> Responses(const Bytes& payload) {
    SshReader reader(payload.data(), payload.size());
    reader.Byte();
    std::vector<std::string> out;
    // The count comes from the payload, so the loop also stops once the reader has run out of
    // data.
    for (uint32_t n = reader.Uint32(); n > 0 && reader.Ok(); --n) {
        const auto s = reader.String();
        out.emplace_back(s.begin(), s.end());
    }
    return out;
}

// Joins a real client session to the scripted server over the socket pair. A test sets the method
// order, the passwords and the owner's answers first, then calls `Run` once with the server's
// script and checks what was collected. The client runs on the test's thread and the script on its
// own thread.
class UserAuthTest : public transport_test::ScriptedServerTest {
  protected:
    void SetUp() override {
        // A fatal failure in the base class only leaves that function; the wrapper stops this one
        // too, before it uses a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(ScriptedServerTest::SetUp());
        std::filesystem::create_directories(root_ + "/ssh/keys");
        options_.host.Assign("fixture", -1);
        options_.address.Assign("10.0.0.7", -1);
        options_.userName.Assign("zoe", -1);
        owner_.Attach(options_);
        session_ = std::make_unique<IDvSsh2Session>();
        session_->Attach(pair_.client, options_.ssh2Methods, &options_);
        session_->SetDataFolder(u"\\ssh");
        session_->SetKeyFileOptions(&options_);
    }
    void TearDown() override {
        EndServer();
        // The session was attached to the pair's client socket, so it goes before the base class
        // is torn down.
        session_.reset();
        ScriptedServerTest::TearDown();
    }

    // The server's side after the handshake; then the whole transport start on this thread.
    bool Run(std::function<void(FakeServer&)> script) {
        // The script may hold references to the test's locals: the thread is joined before `Run`
        // returns, so they outlive it, and the test reads them without a lock afterwards. If the
        // handshake fails the script is not run at all.
        serverThread_ = std::thread([this, script] {
            if (server_->Handshake(kex_)) script(*server_);
        });
        // The identification lines, as the driver would exchange them.
        const std::string line = std::string(kClientVersion) + "\r\n";
        ws::send(pair_.client, line.data(), int(line.size()), 0);
        char c = 0;
        // Reads one byte at a time and stops at the line feed, because the server's first binary
        // packet may follow directly and belongs to the session.
        while (ws::recv(pair_.client, &c, 1, 0) == 1 && c != '\n') {
        }
        // Both identification strings enter the exchange hash without their CR LF, so they are set
        // before the transport starts, and the client's must equal the line sent above.
        options_.clientVersion.Assign(kClientVersion, -1);
        options_.serverVersion.Assign(server_->serverVersion.c_str(), -1);
        const bool started = session_->StartTransport();
        // Ends the scripts that read until the connection closes. Without it such a script would
        // wait for another packet and the join below would never return.
        ws::shutdown(pair_.client, ws::SD_BOTH);
        serverThread_.join();
        // Checked after each run: the return value and the authenticated flag must agree, and the
        // running flag must be cleared on success and on failure alike.
        EXPECT_EQ(started, (session_->Flags() & kSsh2Authenticated) != 0);
        EXPECT_FALSE(session_->Flags() & kSsh2AuthRunning);
        return started;
    }

    // The login agent's key for this user and the fixture's host key, with the extra bytes.
    static std::string CacheKey(const Bytes& extra) {
        // MD5 over the user name, the host key blob and the extra bytes, giving 16 raw bytes.
        // Passwords use no extra bytes; keyboard-interactive answers add the 16-byte digest of the
        // INFO_REQUEST, so that each request has its own entry.
        Bytes data{'z', 'o', 'e'};
        const Bytes blob = transport_test::HostKeyBlob(transport_test::HostKey(0));
        data.insert(data.end(), blob.begin(), blob.end());
        data.insert(data.end(), extra.begin(), extra.end());
        Bytes digest(16);
        unsigned int n = 0;
        EVP_Digest(data.data(), data.size(), digest.data(), &n, EVP_md5(), nullptr);
        return std::string(digest.begin(), digest.end());
    }

    // Gives an empty request when the connection ends first, so a comparison with an expected
    // method then fails instead of blocking.
    static Request Next(FakeServer& server) {
        Bytes payload;
        if (!server.ReadUntil(SSH_MSG_USERAUTH_REQUEST, &payload)) return {};
        return ParseRequest(payload);
    }

    // The indices stand for 0 password, 1 keyboard-interactive, 2 publickey and 3 hostbased. Slots
    // not given are set to `kNoMethod`, so no default order is left behind them. The copy is not
    // bounded: pass at most `kSsh2UserAuthSlots` indices.
    void SetOrder(std::initializer_list<uint8_t> indices) {
        uint8_t* slots = options_.ssh2Methods + kSsh2UserAuthOffset;
        std::fill(slots, slots + kSsh2UserAuthSlots, kNoMethod);
        std::copy(indices.begin(), indices.end(), slots);
    }

    IDvSSH::OPT_LINK options_;
    ScriptedOwner owner_;
    // Handed to the server's handshake inside `Run`, so changes must be made before that call.
    transport_test::KexScript kex_;
    std::unique_ptr<IDvSsh2Session> session_;
};

// The client opens with the method "none". A success there ends the login before any configured
// method is tried, which is why no "Trying" line appears.
TEST_F(UserAuthTest, NoneSuccessLogsInWithoutMethods) {
    EXPECT_TRUE(Run([](FakeServer& s) {
        EXPECT_EQ(Next(s).method, "none");
        s.SendPayload({SSH_MSG_USERAUTH_SUCCESS});
    }));
    EXPECT_TRUE(owner_.Lines().empty());
}

TEST_F(UserAuthTest, ConfiguredOrderAndServerNamesPickTheMethods) {
    // password, keyboard-interactive, publickey configured; the server names publickey and
    // "Password" (case ignored) and " keyboard-interactive" (a blank: no match).
    SetOrder({0, 1, 2});
    // One cancel, for the password prompt. The queue is empty after it, so any further prompt
    // would be cancelled as well and show up in the count below.
    owner_.Cancel();
    std::vector<std::string> methods;
    EXPECT_FALSE(Run([&](FakeServer& s) {
        const Request none = Next(s);
        EXPECT_EQ(none.user, "zoe");
        EXPECT_EQ(none.method, "none");
        s.SendPayload(Failure("publickey,Password, keyboard-interactive"));
        // The password prompt is cancelled before anything is sent; the key scan finds no key.
        Bytes payload;
        // Collects what comes after the "none" request until `Run` shuts the socket down. A method
        // that gives up on the client side must leave this list empty.
        while (s.ReadPayload(&payload))
            if (payload[0] == SSH_MSG_USERAUTH_REQUEST) methods.push_back(ParseRequest(payload).method);
    }));
    EXPECT_TRUE(methods.empty());
    // Three methods are configured but two are tried: the blank in front of keyboard-interactive
    // is part of the name, so it does not match. The order is the configured one, password first,
    // although the server names publickey first.
    EXPECT_EQ(owner_.Lines(), (std::vector<std::string>{
                                  "550 Trying 'password' user auth. method...",
                                  "550 'password' user auth. method failed!",
                                  "550 Trying 'publickey' user auth. method...",
                                  "552 Cannot find any key file for SSH2 'publickey' user auth.",
                                  "550 'publickey' user auth. method failed!",
                              }));
    ASSERT_EQ(owner_.Prompts().size(), 1u);
    EXPECT_EQ(owner_.Prompts()[0].message, "Enter login password for 'zoe@fixture(10.0.0.7)'.");
}

// Passwords are tried in the order configured, cached, typed. The failure of the configured one
// leads to the agent's get, the failure of the cached one to its forget and the prompt, and the
// success of the typed one to the store.
TEST_F(UserAuthTest, FailedCachedPasswordIsForgottenAndThePromptedOneStored) {
    SetOrder({0});
    options_.password.Assign("configured", -1);
    // Must equal the key the engine computes; with any other key the get would find nothing and
    // "cached" would not be tried.
    owner_.Remember("ssh-password", CacheKey({}), "cached");
    owner_.Answer("typed");
    std::vector<std::string> tried;
    EXPECT_TRUE(Run([&](FakeServer& s) {
        Next(s);
        s.SendPayload(Failure("password"));
        for (int i = 0; i < 3; ++i) {
            const Request r = Next(s);
            SshReader reader(r.rest.data(), r.rest.size());
            // False marks a plain password request; true would mean a password change, with a
            // second string after the old password.
            EXPECT_FALSE(reader.Bool());
            const auto password = reader.String();
            tried.emplace_back(password.begin(), password.end());
            s.SendPayload(i < 2 ? Failure("password") : Bytes{SSH_MSG_USERAUTH_SUCCESS});
        }
    }));
    EXPECT_EQ(tried, (std::vector<std::string>{"configured", "cached", "typed"}));
    // A single forget, although two passwords failed: the configured one did not come from the
    // agent, so its failure leaves the entry alone.
    EXPECT_EQ(owner_.AgentRequests(),
              (std::vector<std::string>{"get ssh-password", "forget ssh-password", "store ssh-password"}));
    EXPECT_EQ(owner_.AgentValue("ssh-password"), "typed");
}

// The server answers the configured password with a change request whose prompt is empty. The
// client must then ask with its own text and send old and new password together.
TEST_F(UserAuthTest, PasswordChangeWithEmptyPromptUsesTheBuiltInText) {
    SetOrder({0});
    options_.password.Assign("old", -1);
    owner_.Answer("new");
    Bytes change;
    EXPECT_TRUE(Run([&](FakeServer& s) {
        Next(s);
        s.SendPayload(Failure("password"));
        Next(s);
        Bytes request{SSH_MSG_USERAUTH_PASSWD_CHANGEREQ};
        // Prompt and language tag, both empty.
        PutString(request, "");
        PutString(request, "");
        s.SendPayload(request);
        change = Next(s).rest;
        s.SendPayload({SSH_MSG_USERAUTH_SUCCESS});
    }));
    ASSERT_EQ(owner_.Prompts().size(), 1u);
    EXPECT_EQ(owner_.Prompts()[0].message,
              "Your current password is expired!\nPlease enter a new password for\nfixture(10.0.0.7)");
    // The change request in full: the true flag, the old password, then the new one. Comparing all
    // the bytes also shows that nothing follows.
    Bytes expected{1};
    PutString(expected, "old");
    PutString(expected, "new");
    EXPECT_EQ(change, expected);
    // The agent must keep the password that works from now on, not the configured one that has
    // expired.
    EXPECT_EQ(owner_.AgentValue("ssh-password"), "new");
}

// Three prompts in one request, then a request without prompts. Each prompt goes to the owner by
// itself, yet the answers travel back in one response, in the order asked.
TEST_F(UserAuthTest, InfoRequestPromptsCountStepsAndEcho) {
    SetOrder({1});
    owner_.Answer("a1");
    owner_.Answer("a2");
    owner_.Answer("a3");
    std::vector<std::string> first, second;
    EXPECT_TRUE(Run([&](FakeServer& s) {
        Next(s);
        s.SendPayload(Failure("keyboard-interactive"));
        Next(s);
        // The first prompt has a line break inside, the second asks for echo and the third is
        // empty, to cover how each is laid out.
        s.SendPayload(InfoRequest({{"One\r\nTwo", false}, {"Three:", true}, {"", false}}, 3));
        Bytes response;
        ASSERT_TRUE(s.ReadUntil(SSH_MSG_USERAUTH_INFO_RESPONSE, &response));
        first = Responses(response);
        // No prompts: answered at once with no responses.
        s.SendPayload(InfoRequest({}, 0));
        ASSERT_TRUE(s.ReadUntil(SSH_MSG_USERAUTH_INFO_RESPONSE, &response));
        second = Responses(response);
        // Five bytes: the message number and a count of zero. The response has to be sent even
        // though there is nothing to ask, since the server waits for it.
        EXPECT_EQ(response, (Bytes{SSH_MSG_USERAUTH_INFO_RESPONSE, 0, 0, 0, 0}));
        s.SendPayload({SSH_MSG_USERAUTH_SUCCESS});
    }));
    EXPECT_EQ(first, (std::vector<std::string>{"a1", "a2", "a3"}));
    EXPECT_TRUE(second.empty());
    const auto prompts = owner_.Prompts();
    ASSERT_EQ(prompts.size(), 3u);
    const std::string header = "Keyboard-Interactive User Auth.\r\nfor zoe@10.0.0.7";
    // Each line of the server's text gets its own "> ", so it cannot pass for the client's own
    // words below it. An empty prompt gets no such mark but still counts as a step.
    EXPECT_EQ(prompts[0].message, "> One\r\n> Two\r\n\r\n(Step 1 of 3)\r\n" + header);
    EXPECT_EQ(prompts[1].message, "> Three:\r\n\r\n(Step 2 of 3)\r\n" + header);
    EXPECT_EQ(prompts[2].message, "\r\n\r\n(Step 3 of 3)\r\n" + header);
    EXPECT_TRUE(prompts[0].hidden);
    EXPECT_FALSE(prompts[1].hidden);
    // Both typed responses are kept, each under its own request.
    EXPECT_EQ(owner_.AgentEntries("ssh-kbdint"), 2u);
}

// The count must be checked against the prompts really present before the owner is asked: were
// they shown while parsing, P1 and P2 would appear before the error was found.
TEST_F(UserAuthTest, InfoRequestCountingAbsentPromptsFailsTheMethod) {
    SetOrder({1});
    int requests = 0;
    EXPECT_FALSE(Run([&](FakeServer& s) {
        Next(s);
        s.SendPayload(Failure("keyboard-interactive"));
        Next(s);
        ++requests;
        // Two prompts present, a count of 1000.
        s.SendPayload(InfoRequest({{"P1", false}, {"P2", false}}, 1000));
        Bytes payload;
        while (s.ReadPayload(&payload)) requests += payload[0] == SSH_MSG_USERAUTH_REQUEST;
    }));
    // Had any prompt come up it would have been recorded here, even with no answer queued.
    EXPECT_TRUE(owner_.Prompts().empty());
    EXPECT_EQ(requests, 1);  // no second run
    EXPECT_TRUE(owner_.HasLine(LINKEVT_TEXT, "'keyboard-interactive' user auth. method failed!"));
}

// The counterpart of the test with cached answers: a second run makes sense when the first used a
// stale answer. Here the server refuses before it asks anything, so no cached answer was involved
// and the method must not start again.
TEST_F(UserAuthTest, KeyboardInteractiveRefusedBeforeAnyRequestRunsOnce) {
    SetOrder({1});
    int requests = 0;
    EXPECT_FALSE(Run([&](FakeServer& s) {
        Next(s);
        s.SendPayload(Failure("keyboard-interactive"));
        Next(s);
        ++requests;
        s.SendPayload(Failure("keyboard-interactive"));
        Bytes payload;
        while (s.ReadPayload(&payload)) requests += payload[0] == SSH_MSG_USERAUTH_REQUEST;
    }));
    // The "none" request was read before counting began, so one means a single
    // keyboard-interactive request.
    EXPECT_EQ(requests, 1);
}

// In the first run the stale answer comes from the agent and fails, so it is forgotten and the
// method starts again. In the second run the same request goes to the user, and the answer that
// works is stored.
TEST_F(UserAuthTest, CachedAnswersThatFailAreForgottenAndTheUserAsked) {
    SetOrder({1});
    const Bytes request = InfoRequest({{"Code:", false}}, 1);
    Bytes digest(16);
    unsigned int n = 0;
    // The digest covers the whole payload with its message number, and goes into the cache key as
    // the extra bytes.
    EVP_Digest(request.data(), request.size(), digest.data(), &n, EVP_md5(), nullptr);
    // The agent holds the complete INFO_RESPONSE payload, not the bare answers: message number, a
    // count of 1, then the string.
    Bytes cached{SSH_MSG_USERAUTH_INFO_RESPONSE};
    PutU32(cached, 1);
    PutString(cached, "stale");
    owner_.Remember("ssh-kbdint", CacheKey(digest), std::string(cached.begin(), cached.end()));
    owner_.Answer("fresh");
    std::vector<std::vector<std::string>> answers;
    EXPECT_TRUE(Run([&](FakeServer& s) {
        Next(s);
        s.SendPayload(Failure("keyboard-interactive"));
        for (int run = 0; run < 2; ++run) {
            Next(s);
            s.SendPayload(request);
            Bytes response;
            ASSERT_TRUE(s.ReadUntil(SSH_MSG_USERAUTH_INFO_RESPONSE, &response));
            answers.push_back(Responses(response));
            s.SendPayload(run == 0 ? Failure("keyboard-interactive") : Bytes{SSH_MSG_USERAUTH_SUCCESS});
        }
    }));
    EXPECT_EQ(answers, (std::vector<std::vector<std::string>>{{"stale"}, {"fresh"}}));
    // One get for two runs: the second run does not look in the agent again but goes straight to
    // the prompt.
    EXPECT_EQ(owner_.AgentRequests(),
              (std::vector<std::string>{"get ssh-kbdint", "forget ssh-kbdint", "store ssh-kbdint"}));
    EXPECT_EQ(owner_.Prompts().size(), 1u);
}

// A private key is not needed to ask whether the server would take its public half, so an
// encrypted key that is refused there must cost the user no prompt.
TEST_F(UserAuthTest, KeyScanTakesOnlyPairsAndRejectionNeedsNoPassphrase) {
    // a.pub with a (encrypted), b.pub without b, c.txt: only a is offered; the server refuses
    // it at the query, so its passphrase is never asked for.
    const std::string keys = root_ + "/ssh/keys";
    // Copying a.pub gives b.pub valid contents, so b can be left out for no other reason than its
    // missing private file.
    ASSERT_TRUE(RunTool("cd " + keys +
                        " && ssh-keygen -q -t rsa -b 1024 -m PEM -N secret -f a && cp a.pub b.pub"
                        " && touch c.txt"));
    SetOrder({2});
    std::vector<std::string> offered;
    EXPECT_FALSE(Run([&](FakeServer& s) {
        Next(s);
        s.SendPayload(Failure("publickey"));
        Bytes payload;
        while (s.ReadPayload(&payload)) {
            if (payload[0] != SSH_MSG_USERAUTH_REQUEST) continue;
            // Each request is refused, so two entries mean two algorithms tried for the one key.
            // Had b.pub been offered there would be more.
            offered.push_back(ParseRequest(payload).method);
            s.SendPayload(Failure("publickey"));
        }
    }));
    // Without server-sig-algs the RSA key is queried as rsa-sha2-256, then as ssh-rsa.
    EXPECT_EQ(offered, (std::vector<std::string>{"publickey", "publickey"}));
    EXPECT_TRUE(owner_.Prompts().empty());
    EXPECT_TRUE(owner_.HasLine(LINKEVT_WARNING_TEXT, "Server rejected 'a' for SSH2 'publickey' user auth."));
}

// The server accepts every key at the query (PK_OK) and the first signed request; whether that
// request carried a signature and nothing after it is collected.
void AcceptKeys(FakeServer& s, std::vector<bool>* signedFlags) {
    // Reads and drops the "none" request, so that the loop below sees the publickey requests
    // alone.
    Bytes none;
    s.ReadUntil(SSH_MSG_USERAUTH_REQUEST, &none);
    s.SendPayload(Failure("publickey"));
    Bytes payload;
    while (s.ReadPayload(&payload)) {
        if (payload[0] != SSH_MSG_USERAUTH_REQUEST) continue;
        const Request r = ParseRequest(payload);
        SshReader reader(r.rest.data(), r.rest.size());
        const bool hasSignature = reader.Bool();
        const auto type = reader.String();
        const auto blob = reader.String();
        if (!hasSignature) {
            // PK_OK repeats the algorithm and the key blob from the query, which is how the client
            // can tell which key was accepted.
            Bytes ok{SSH_MSG_USERAUTH_PK_OK};
            PutString(ok, type.data(), type.size());
            PutString(ok, blob.data(), blob.size());
            s.SendPayload(ok);
            continue;
        }
        // Evaluated from left to right: the signature is read first, and after it nothing may be
        // left in the request.
        signedFlags->push_back(reader.String().size() > 0 && reader.Remaining() == 0);
        s.SendPayload({SSH_MSG_USERAUTH_SUCCESS});
        return;
    }
}

TEST_F(UserAuthTest, RsaKeySignsWithTheAlgorithmTheServerAccepts) {
    // A SHA-256 exchange: the signed data starts with a 32-byte session identifier.
    kex_.kexList = "diffie-hellman-group14-sha256";
    // One connection per row. In the first row the odd capitals must still match, and rsa-sha2-512
    // is taken before 256. In the third, rsa-sha2-5120 must not match by its beginning, which
    // leaves ssh-rsa. Rows without extension info start at rsa-sha2-256 and fall back to ssh-rsa.
    const struct {
        bool extInfo;
        const char* serverSigAlgs;
        const char* accepted;  // the one algorithm the server takes
        // The algorithms in the order the server sees them: publickey queries by bare name,
        // hostbased requests with the method in front.
        std::vector<std::string> queried;
    } cases[] = {
        {true, "ssh-ed25519,rsa-sha2-256,RSA-SHA2-512", "rsa-sha2-512", {"rsa-sha2-512"}},
        {true, "rsa-sha2-256,ssh-rsa", "rsa-sha2-256", {"rsa-sha2-256"}},
        {true, "ssh-rsa,rsa-sha2-5120", "ssh-rsa", {"ssh-rsa"}},
        {false, "", "rsa-sha2-256", {"rsa-sha2-256"}},
        {false, "", "ssh-rsa", {"rsa-sha2-256", "ssh-rsa"}},
        // hostbased has no query: each algorithm signs a request in turn.
        {false, "", "none", {"rsa-sha2-256", "ssh-rsa", "hostbased rsa-sha2-256", "hostbased ssh-rsa"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.serverSigAlgs) + " " + c.accepted);
        ASSERT_TRUE(RunTool("cd " + root_ + "/ssh/keys && ssh-keygen -q -t rsa -b 1024 -m PEM -N '' -f k"));
        SetOrder({2, 3});
        kex_.extInfo = c.extInfo;
        kex_.serverSigAlgs = c.serverSigAlgs;
        std::vector<std::string> queried;
        bool verified = false;
        const bool accepted = Run([&](FakeServer& s) {
            Next(s);
            s.SendPayload(Failure("publickey,hostbased"));
            Bytes payload;
            while (s.ReadPayload(&payload)) {
                if (payload[0] != SSH_MSG_USERAUTH_REQUEST) continue;
                const Request r = ParseRequest(payload);
                SshReader reader(r.rest.data(), r.rest.size());
                const bool hostBased = r.method == "hostbased";
                // A hostbased request has no such boolean and is signed each time. The order
                // matters: `||` skips the read for hostbased, which would otherwise eat the first
                // byte of the algorithm name.
                const bool hasSignature = hostBased || reader.Bool();
                const auto algorithm = reader.String();
                const std::string name(algorithm.begin(), algorithm.end());
                const auto blob = reader.String();
                if (hostBased) {
                    reader.String();  // client host
                    reader.String();  // client user
                }
                // A signed publickey request is not added, so an accepted algorithm is listed
                // once, for its query.
                if (!hasSignature || hostBased) queried.push_back(hostBased ? "hostbased " + name : name);
                if (name != c.accepted) {
                    s.SendPayload(Failure("publickey,hostbased"));
                    continue;
                }
                if (!hasSignature) {
                    Bytes ok{SSH_MSG_USERAUTH_PK_OK};
                    PutString(ok, algorithm.data(), algorithm.size());
                    PutString(ok, blob.data(), blob.size());
                    s.SendPayload(ok);
                    continue;
                }
                // The signature checked as a host key of that method would be: string(session
                // identifier) and the request up to the signature (RFC 4252 §7).
                const size_t signatureAt = payload.size() - reader.Remaining();
                // Must be read after the offset is taken, since reading moves the reader on. The
                // reader runs over `rest`, which is the tail of the payload, so what remains in it
                // counts back from the end of the payload too. The offset points at the
                // signature's length field, which is not part of the signed data.
                const auto signature = reader.String();
                Bytes data;
                // The session identifier goes in as an SSH string, with its length in front, while
                // the request bytes follow bare.
                PutString(data, s.sessionId.data(), s.sessionId.size());
                data.insert(data.end(), payload.begin(), payload.begin() + std::ptrdiff_t(signatureAt));
                auto key = CreateHostKeyMethod(name.c_str());
                // A null method, a key that does not parse and a bad signature all leave
                // `verified` false, which the check after the run catches.
                verified = key && key->ParsePublicKey(blob.data(), blob.size()) &&
                           key->VerifySignature(signature.data(), signature.size(), data.data(), data.size());
                s.SendPayload({SSH_MSG_USERAUTH_SUCCESS});
                return;
            }
        });
        EXPECT_EQ(queried, c.queried);
        EXPECT_EQ(accepted, std::string(c.accepted) != "none");
        // A login must rest on a signature that verified, and a refused one must not have set the
        // flag.
        EXPECT_EQ(verified, accepted);
        EndServer();
        // Each row needs a new connection and session, so the fixture is rebuilt by hand. After
        // the last row it is left set up for the framework's own `TearDown`.
        ASSERT_NO_FATAL_FAILURE(TearDown());
        ASSERT_NO_FATAL_FAILURE(SetUp());
    }
}

// Three keys in turn, of which the first two fail on the client's side. Neither failure may end
// the method, or c would not be reached.
TEST_F(UserAuthTest, WrongPassphraseThenCancelReportsTheKeyAndGoesOn) {
    // a: encrypted, the passphrase typed wrong and Retry refused; b: a key that cannot sign
    // ssh-dss (its q has 224 bits); c: a plain key the server takes.
    const std::string keys = root_ + "/ssh/keys";
    // The public half of b is derived with `ssh-keygen -y`, because the scan passes over a private
    // key that has no .pub beside it.
    ASSERT_TRUE(RunTool("cd " + keys +
                        " && ssh-keygen -q -t rsa -b 1024 -m PEM -N right -f a"
                        " && openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024"
                        "    -pkeyopt dsa_paramgen_q_bits:224 -out params"
                        " && openssl genpkey -paramfile params -out b8 && openssl dsa -in b8 -out b"
                        " && ssh-keygen -y -f b > b.pub && rm b8 params"
                        " && ssh-keygen -q -t rsa -b 1024 -m PEM -N '' -f c"));
    SetOrder({2});
    // One answer for one prompt. The question that follows the wrong passphrase is a message box,
    // and the owner's reply to it is 2, Cancel, so no second prompt comes.
    owner_.Answer("wrong");
    std::vector<bool> signedRequests;
    EXPECT_TRUE(Run([&](FakeServer& s) { AcceptKeys(s, &signedRequests); }));
    // The server said yes to b at the query as well, so a single signed request shows that b was
    // dropped when signing failed and that c alone signed.
    EXPECT_EQ(signedRequests, (std::vector<bool>{true}));
    EXPECT_EQ(owner_.Lines(), (std::vector<std::string>{
                                  "550 Trying 'publickey' user auth. method...",
                                  "553 'a' private key decryption cancelled.",
                                  "553 Server rejected 'b' for SSH2 'publickey' user auth.",
                                  "550 Server accepted 'c' for SSH2 'publickey' user auth.",
                                  "550 'publickey' user auth. method succeeded!",
                              }));
    // The loader's question reached the owner with the protocol in its title.
    EXPECT_EQ(owner_.BoxTitles().back(), "Private Key | SSH2");
    ASSERT_EQ(owner_.Prompts().size(), 1u);
    EXPECT_EQ(owner_.Prompts()[0].title, "Private Key | SSH2");
    // Two RSA keys were in the folder, a and c, but one entry is left.
    EXPECT_EQ(owner_.AgentEntries("ssh-rsa"), 1u);
}

// With a key file configured by name the error must name that file, not give the general "Cannot
// find any key file" of the folder scan.
TEST_F(UserAuthTest, NamedKeyFileThatIsMissingIsNamedInTheError) {
    SetOrder({2});
    options_.ssh2PublickeyKeyFile.Reset(u"k");
    EXPECT_FALSE(Run([](FakeServer& s) {
        Next(s);
        s.SendPayload(Failure("publickey"));
        Bytes payload;
        // Nothing to collect; the loop keeps the server's side open until the client has given up.
        while (s.ReadPayload(&payload)) {
        }
    }));
    EXPECT_TRUE(owner_.HasLine(LINKEVT_ERROR_TEXT, "Cannot find 'k' for SSH2 'publickey' user auth."));
}

// Names are matched without regard to case. "none" gives null like an unknown name, since it is
// the opening request and not a method to configure, and a null name is accepted as input.
TEST(UserAuthMethods, CreateAuthMethodKnowsTheFourNames) {
    for (const char* name : {"password", "KEYBOARD-INTERACTIVE", "PublicKey", "hostbased"}) {
        const auto method = CreateAuthMethod(name);
        ASSERT_NE(method, nullptr) << name;
        EXPECT_TRUE(
            EqualsIgnoringCase({reinterpret_cast<const uint8_t*>(name), std::strlen(name)}, method->Name()));
    }
    EXPECT_EQ(CreateAuthMethod("none"), nullptr);
    EXPECT_EQ(CreateAuthMethod(nullptr), nullptr);
}

}  // namespace

namespace {

TEST(UserAuthMethods, FileNameOfShowsTheNameWithoutItsFolder) {
    const struct {
        const char16_t* path;
        const char16_t* name;
    } cases[] = {{u"\\ssh\\keys\\id_rsa", u"id_rsa"},
                 {u"id_rsa", u"id_rsa"},
                 {u"\\ssh\\keys\\", u"\\ssh\\keys\\"},
                 {u"", u""}};
    // Wrapped in a string so that the characters are compared and not the pointers. A path that
    // ends in its separator has no name after it and comes back whole, as does one without a
    // folder.
    for (const auto& c : cases) EXPECT_EQ(std::u16string(FileNameOf(c.path)), c.name);
}

// First without a callback, then with one attached to the same options. The session was given
// their address, so it sees the callback set later.
TEST(UserAuthMethods, OwnerQuestionsWithoutAndWithACallback) {
    IDvSSH::OPT_LINK options;
    IDvSsh2Session session;
    session.Attach(ws::INVALID_SOCKET, options.ssh2Methods, &options);
    // Nobody to ask: the message box gives Cancel, a prompt an empty answer.
    EXPECT_EQ(ConfirmKeyMessage("m", "Private Key", 0x35, &session), 2);
    IDvByteString answer;
    // Filled beforehand to show that the prompt clears the old contents: the call succeeds and the
    // length is 0, not 3.
    answer.Assign("old", -1);
    EXPECT_TRUE(session.PromptText(answer, "question", false));
    EXPECT_EQ(answer.length, 0);
    IDvByteString passphrase;
    // Unlike the plain prompt, the passphrase prompt reports failure when there is nobody to ask.
    EXPECT_FALSE(PromptKeyPassphrase(passphrase, nullptr, &session));

    ScriptedOwner owner;
    owner.Attach(options);
    ConfirmKeyMessage("m", "Private Key", 0x35, &session);
    ConfirmKeyMessage("m", "Private Key | SSH2", 0x35, &session);
    // The protocol is added to a title that lacks it and not added twice to one that has it, so
    // both calls give the same title.
    EXPECT_EQ(owner.BoxTitles(), (std::vector<std::string>{"Private Key | SSH2", "Private Key | SSH2"}));
    // The owner's text ends at its first NUL; echo shows the input.
    owner.Answer(std::string("abc\0def", 7));
    EXPECT_TRUE(session.PromptText(answer, "question", true));
    // Seven bytes were queued; the three before the zero byte are what the session keeps.
    EXPECT_EQ(std::string(answer.Text(), size_t(answer.length)), "abc");
    EXPECT_FALSE(owner.Prompts().back().hidden);
    EXPECT_EQ(owner.Prompts().back().title, "User Auth. | SSH2");
    owner.Cancel();
    // A cancelled prompt returns false, which sets it apart from the empty answer that counts as
    // success above.
    EXPECT_FALSE(session.PromptText(answer, "question", false));
}

}  // namespace
