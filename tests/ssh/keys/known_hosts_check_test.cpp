// The host-key check as a session runs it: a first-time host is asked about and stored only
// on Yes, a changed key closes the session and shows the warning, an unreadable file closes it
// without the question.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "ssh/crypto/ssh_bignum.h"
#include "ssh/keys/known_host_check.h"
#include "ssh/keys/known_hosts.h"
#include "tests/common/temp_device_root.h"

namespace {

// Runs the SSH-2 and SSH-1 host-key checks against real known-hosts files and judges them by the
// returned bool, by what the owner was asked or told, and by the bytes left in the file. The
// fixture hands its scripted owner to the check, which calls back to ask a question or to close
// the session. The owner records both kinds of call, so a test can also prove that no question
// came. Script and records share one object, so a test that counts anew replaces it first.
struct Question {
    std::string message, title;
    uint32_t style;
    int32_t preset;
};

// The owner's side: answers questions from a script (the preset when the script is empty,
// as for an owner that cannot answer) and records what it was shown.
class ScriptedOwner : public IDvKnownHostOwner {
  public:
    std::vector<int32_t> answers;
    std::vector<Question> questions;
    std::vector<std::string> closes;

    int32_t AskOwner(const char* message, const char* title, uint32_t style, int32_t preset) override {
        questions.push_back({message, title, style, preset});
        if (answers.empty()) return preset;
        const int32_t answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    void CloseSession(const char* text) override { closes.push_back(text); }
};

// The values Win32 message boxes return for the Yes and No buttons.
constexpr int32_t kYes = 6, kNo = 7;
const BYTE kBlob[] = {0, 0, 0, 7, 's',  's', 'h', '-', 'r', 's',  'a',
                      0, 0, 0, 1, 0x23, 0,   0,   0,   2,   0x0f, 0xf1};
// base64 of kBlob: 22 bytes, one past a whole group, so two "=" of padding.
constexpr char kBlobText[] = "AAAAB3NzaC1yc2EAAAABIwAAAAIP8Q==";

class KnownHostCheck : public TempDeviceRoot {
  protected:
    void SetUp() override {
        TempDeviceRoot::SetUp();
        std::filesystem::create_directories(Host("\\ssh"));
    }
    bool Check(const char* host, int32_t port, const BYTE* blob = kBlob, size_t length = sizeof kBlob,
               const char* type = "ssh-rsa") {
        // The host text serves both as the name looked up and, in the last field, as the name the
        // question shows; the SSH-1 test below gives the two different texts.
        const KnownHostTarget target = {u"\\ssh", host, int32_t(std::strlen(host)), port, host};
        return VerifySsh2KnownHost(target, blob, int32_t(length), type, owner);
    }
    std::string File() { return ReadHostFile("\\ssh\\known_hosts2"); }
    ScriptedOwner owner;
};

TEST_F(KnownHostCheck, AFirstTimeHostIsAskedAboutAndStoredOnYes) {
    owner.answers = {kYes};
    ASSERT_TRUE(Check("Srv", 2222));
    ASSERT_EQ(owner.questions.size(), 1u);
    const Question& q = owner.questions[0];
    // The expected fingerprint is worked out here with OpenSSL: MD5 over the whole 22-byte blob,
    // key type and length fields included.
    BYTE digest[16];
    EVP_Digest(kBlob, sizeof kBlob, digest, nullptr, EVP_md5(), nullptr);
    char fingerprint[kFingerprintTextBytes];
    FormatFingerprint(fingerprint, digest);
    EXPECT_EQ(q.message,
              std::string("The authenticity of host 'Srv' can't be established. The fingerprint for the "
                          "ssh-rsa key sent by the remote host is :\n\n") +
                  fingerprint +
                  "\n\nAre you sure you want to continue connecting and add the fingerprint to the "
                  "known host list?");
    EXPECT_EQ(q.title, "Confirm | SSH2");
    EXPECT_EQ(q.style, 0x34u);
    EXPECT_EQ(q.preset, kNo);
    // A port other than 22 is part of the stored host field, so this entry does not cover the same
    // host on port 22.
    EXPECT_EQ(File(), std::string("[Srv]:2222 ssh-rsa ") + kBlobText + "\n");
    EXPECT_TRUE(owner.closes.empty());

    // Known from now on, without a question; the same server entered as "srv" is not.
    EXPECT_TRUE(Check("Srv", 2222));
    // The script is empty now: a second question would get the preset No, fail the check and raise
    // the count.
    EXPECT_EQ(owner.questions.size(), 1u);
    owner.answers = {kYes};
    EXPECT_TRUE(Check("srv", 2222));
    EXPECT_EQ(owner.questions.size(), 2u);
}

TEST_F(KnownHostCheck, OnlyAnExplicitYesTrustsAKey) {
    for (const std::vector<int32_t>& answers : {std::vector<int32_t>{kNo}, std::vector<int32_t>{}}) {
        // A new owner drops the question and close of the pass before, so the count of one below
        // belongs to this pass.
        owner = ScriptedOwner();
        owner.answers = answers;  // empty: nobody answers, the preset stands
        EXPECT_FALSE(Check("srv", 22));
        ASSERT_EQ(owner.closes.size(), 1u);
        EXPECT_EQ(owner.closes[0], "Host key verification failed.");
        EXPECT_FALSE(std::filesystem::exists(Host("\\ssh\\known_hosts2")));
    }
}

TEST_F(KnownHostCheck, AChangedKeyClosesTheSessionAndWarns) {
    // Two entries for srv with the same key type: the first differs from the sent key by one
    // base64 character, the second matches it. The first entry decides, so the matching line below
    // it must not rescue the check.
    const std::string stored =
        "srv ssh-rsa AAAAB3NzaC1yc2EAAAABIwAAAAIP8A==\nsrv ssh-rsa " + std::string(kBlobText) + "\n";
    WriteHostFile("\\ssh\\known_hosts2", stored);
    owner.answers = {kYes};  // whatever the owner answers
    EXPECT_FALSE(Check("srv", 22));
    ASSERT_EQ(owner.closes.size(), 1u);
    ASSERT_EQ(owner.questions.size(), 1u);
    const Question& q = owner.questions[0];
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // message begins with this text.
    EXPECT_EQ(
        q.message.rfind("WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!\n\nSomeone could be eavesdropping "
                        "on you right now (man-in-the-middle attack)! It is also possible that the ssh-rsa "
                        "host key has just been changed. The fingerprint for the ssh-rsa key sent by the "
                        "remote host is :\n\n",
                        0),
        0u);
    EXPECT_NE(
        q.message.find("\n\nPlease contact your system administrator and confirm the change!\n\n(If you "
                       "wish to replace the stored fingerprint for the remote host, please first go to [ "
                       "Tools ] -> [ SSH Known Hosts ] and remove the assigned data.)"),
        std::string::npos);
    EXPECT_EQ(q.title, "Host Key | SSH2");
    EXPECT_EQ(q.style, 0x10u);
    EXPECT_EQ(q.preset, 2);
    EXPECT_EQ(File(), stored);

    // Another key type for the same host is a first-time key and is added.
    owner = ScriptedOwner();
    owner.answers = {kYes};
    BYTE dss[sizeof kBlob];
    std::memcpy(dss, kBlob, sizeof kBlob);
    // The new name has 7 letters too, so writing it after the four length bytes keeps the blob's
    // length field right.
    std::memcpy(dss + 4, "ssh-dss", 7);
    EXPECT_TRUE(Check("srv", 22, dss, sizeof dss, "ssh-dss"));
    EXPECT_EQ(owner.questions.size(), 1u);
    EXPECT_EQ(File().rfind(stored, 0), 0u);
}

TEST_F(KnownHostCheck, AnUnreadableFileIsNeverAFirstTimeHost) {
    WriteHostFile("\\ssh\\known_hosts2", "srv ssh-rsa AAAAB3NzaC1yc2EAAAABIwAAAAIP8A==\n");
    // Share mode 0 refuses other opens while this handle lives, so the check meets a file it
    // cannot read, not a missing one.
    HANDLE holder = CreateFileW(u"\\ssh\\known_hosts2", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    owner.answers = {kYes};
    EXPECT_FALSE(Check("srv", 22));
    // Released before the assertions, since a failing ASSERT leaves the test at once.
    CloseHandle(holder);
    EXPECT_TRUE(owner.questions.empty());
    ASSERT_EQ(owner.closes.size(), 1u);
    EXPECT_EQ(owner.closes[0], "Host key verification failed.");
}

TEST_F(KnownHostCheck, AHostTextThatWouldWriteOtherLinesIsRefused) {
    const std::string stored = "a ssh-rsa AAAA\n";
    WriteHostFile("\\ssh\\known_hosts2", stored);
    owner.answers = {kYes};
    // Written as it stands, this text would end its line early and add an entry for a host named
    // evil; the space in the next one would shift the fields.
    EXPECT_FALSE(Check("x\nevil ssh-rsa AAAA", 22));
    EXPECT_FALSE(Check("x y", 22));
    EXPECT_TRUE(owner.questions.empty());
    EXPECT_EQ(owner.closes.size(), 2u);
    EXPECT_EQ(File(), stored);
    // Nothing to check against: fails without a message.
    EXPECT_FALSE(Check("", 22));
    EXPECT_FALSE(Check("srv", 22, kBlob, 0));
    EXPECT_EQ(owner.closes.size(), 2u);
}

TEST_F(KnownHostCheck, Ssh1KeysAreStoredAsDecimalNumbers) {
    const Bignum n(BN_new()), e(BN_new());
    BN_set_word(n.get(), 1000000007);
    BN_set_word(e.get(), 35);
    const KnownHostTarget target = {u"\\ssh", "srv", 3, 2222, "srv (10.0.0.1)"};
    owner.answers = {kYes};
    ASSERT_TRUE(VerifySsh1KnownHost(target, n.get(), e.get(), owner));
    ASSERT_EQ(owner.questions.size(), 1u);
    EXPECT_EQ(owner.questions[0].title, "Confirm | SSH1");
    EXPECT_NE(owner.questions[0].message.find("host 'srv (10.0.0.1)'"), std::string::npos);
    EXPECT_NE(owner.questions[0].message.find("the ssh-rsa1 key"), std::string::npos);
    // 1000000007 lies between 2^29 and 2^30, which gives the 30 that stands before e and n.
    EXPECT_EQ(ReadHostFile("\\ssh\\known_hosts"), "[srv]:2222 30 35 1000000007\n");
    EXPECT_TRUE(VerifySsh1KnownHost(target, n.get(), e.get(), owner));

    // Another modulus for the host: changed, whatever its size.
    BN_set_word(n.get(), 1000000009);
    // 1000000009 also has 30 bits, so only the modulus text tells the two keys apart.
    EXPECT_FALSE(VerifySsh1KnownHost(target, n.get(), e.get(), owner));
    EXPECT_EQ(owner.questions.back().title, "Host Key | SSH1");
    // A zero exponent closes at once.
    BN_zero(e.get());
    owner = ScriptedOwner();
    EXPECT_FALSE(VerifySsh1KnownHost(target, n.get(), e.get(), owner));
    EXPECT_TRUE(owner.questions.empty());
    EXPECT_EQ(owner.closes.size(), 1u);
}

}  // namespace
