// The agent requests a server forwards, cut from a channel's byte stream and answered from an
// owner that holds one SSH2 key blob (with a value that is no key), can list keys, and may
// hold a real RSA key that signs.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/link_events.h"
#include "ssh/agent/agent_protocol.h"
#include "ssh/options/ssh_options.h"
#include "tests/ssh/agent/rsa_agent_key.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutU32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void PutString(Bytes& out, const std::string& s) {
    PutU32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}
Bytes Framed(const Bytes& message) {
    Bytes out;
    PutU32(out, uint32_t(message.size()));
    out.insert(out.end(), message.begin(), message.end());
    return out;
}
const Bytes kFailure = {0, 0, 0, 1, 5};

struct Owner {
    std::string heldBlob;    // the one key whose GET finds a value
    std::string listedBlob;  // listed for SSH2 identities when not empty
    std::string signingBlob;  // a key whose GET finds signingValue
    Bytes signingValue;
    std::vector<std::string> gets;

    static int32_t Callback(int32_t code, intptr_t argument, intptr_t user) {
        auto& owner = *reinterpret_cast<Owner*>(user);
        if (code == LINKEVT_AGENT_GET) {
            auto& record = *reinterpret_cast<IDvSshAgentRecord*>(argument);
            const std::string key(reinterpret_cast<const char*>(record.key), size_t(record.keyLength));
            owner.gets.push_back(std::string(record.kind) + ":" + key);
            if (!owner.heldBlob.empty() && key == owner.heldBlob) {
                // A kind byte and numbers that make no key.
                record.value = static_cast<uint8_t*>(std::malloc(3));
                std::memcpy(record.value, "\x01\x00\x00", 3);
                record.valueLength = 3;
            }
            if (!owner.signingBlob.empty() && key == owner.signingBlob) {
                record.value = static_cast<uint8_t*>(std::malloc(owner.signingValue.size()));
                std::memcpy(record.value, owner.signingValue.data(), owner.signingValue.size());
                record.valueLength = int32_t(owner.signingValue.size());
            }
        }
        if (code == LINKEVT_AGENT_LIST_SSH2_KEYS && !owner.listedBlob.empty()) {
            auto& out = *reinterpret_cast<IDvPacketBuffer*>(argument);
            out.PutUint32(1);
            out.PutUint32(uint32_t(owner.listedBlob.size()));
            out.PutBytes(owner.listedBlob.data(), int32_t(owner.listedBlob.size()));
            out.PutUint32(0);
        }
        return 0;
    }
};

class AgentProtocolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        options_.callback = Owner::Callback;
        options_.userData = intptr_t(&owner_);
    }
    // Every answer the pieces produce, in order.
    Bytes Feed(IDvAgentRequestReader& reader, const std::vector<Bytes>& pieces) {
        Bytes all;
        for (const Bytes& piece : pieces) {
            IDvPacketBuffer answers;
            EXPECT_TRUE(reader.Take(piece.data(), int32_t(piece.size()), answers, &options_));
            all.insert(all.end(), answers.data, answers.data + answers.length);
        }
        return all;
    }
    Bytes Feed(const std::vector<Bytes>& pieces) {
        IDvAgentRequestReader reader;
        return Feed(reader, pieces);
    }

    Owner owner_;
    IDvSSH::OPT_LINK options_;
};

Bytes SignRequest(const Bytes& blob, const std::string& data, uint32_t flags) {
    Bytes m = {13};
    PutU32(m, uint32_t(blob.size()));
    m.insert(m.end(), blob.begin(), blob.end());
    PutString(m, data);
    PutU32(m, flags);
    return m;
}

Bytes KeyBlob(const std::string& type, const std::string& rest) {
    Bytes blob;
    PutString(blob, type);
    blob.insert(blob.end(), rest.begin(), rest.end());
    return blob;
}

TEST_F(AgentProtocolTest, RsaSignsTheDigestTheFlagsAskFor) {
    const RsaAgentKey held(1024);
    ASSERT_NE(held.key, nullptr);
    const Bytes& blob = held.blob;
    owner_.signingBlob.assign(blob.begin(), blob.end());
    owner_.signingValue = held.value;
    const std::string data = "session id and userauth request";
    const struct {
        uint32_t flags;
        const char* name;
        const EVP_MD* digest;
    } cases[] = {
        {0, "ssh-rsa", EVP_sha1()},
        {1, "ssh-rsa", EVP_sha1()},  // the old DSA form leaves RSA as it is
        {2, "rsa-sha2-256", EVP_sha256()},
        {4, "rsa-sha2-512", EVP_sha512()},
        {6, "rsa-sha2-512", EVP_sha512()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const Bytes answer = Feed({Framed(SignRequest(blob, data, c.flags))});
        // uint32 length, byte 14, string (string name, string signature).
        ASSERT_GT(answer.size(), 13u);
        EXPECT_EQ(answer[4], 14);
        const std::string name(c.name);
        const size_t nameAt = 13;
        ASSERT_GE(answer.size(), nameAt + name.size() + 4);
        EXPECT_EQ(std::string(answer.begin() + nameAt, answer.begin() + std::ptrdiff_t(nameAt + name.size())), name);
        const Bytes signature(answer.begin() + std::ptrdiff_t(nameAt + name.size() + 4), answer.end());
        EXPECT_EQ(signature.size(), 128u);
        EVP_MD_CTX* verify = EVP_MD_CTX_new();
        EXPECT_EQ(EVP_DigestVerifyInit(verify, nullptr, c.digest, nullptr, held.key), 1);
        EXPECT_EQ(EVP_DigestVerify(verify, signature.data(), signature.size(),
                                   reinterpret_cast<const unsigned char*>(data.data()), data.size()),
                  1);
        EVP_MD_CTX_free(verify);
    }
}

TEST_F(AgentProtocolTest, IdentitiesWithNoKeysAndWithAListedKey) {
    EXPECT_EQ(Feed({Framed({11})}), (Bytes{0, 0, 0, 5, 12, 0, 0, 0, 0}));
    EXPECT_EQ(Feed({Framed({1})}), (Bytes{0, 0, 0, 5, 2, 0, 0, 0, 0}));
    owner_.listedBlob = "BLOB";
    Bytes expected = {0, 0, 0, 17, 12, 0, 0, 0, 1, 0, 0, 0, 4, 'B', 'L', 'O', 'B', 0, 0, 0, 0};
    EXPECT_EQ(Feed({Framed({11})}), expected);
}

TEST_F(AgentProtocolTest, RequestsInPiecesInterleavedAndPipelined) {
    const Bytes request = Framed({11});
    const Bytes answer = {0, 0, 0, 5, 12, 0, 0, 0, 0};
    // Three pieces, answered once after the third.
    IDvAgentRequestReader one;
    EXPECT_TRUE(Feed(one, {Bytes(request.begin(), request.begin() + 2)}).empty());
    EXPECT_TRUE(Feed(one, {Bytes(request.begin() + 2, request.begin() + 4)}).empty());
    EXPECT_EQ(Feed(one, {Bytes(request.begin() + 4, request.end())}), answer);
    // Two channels whose pieces alternate each answer their own request.
    IDvAgentRequestReader a, b;
    const Bytes unknown = Framed({99, 1, 2});
    EXPECT_TRUE(Feed(a, {Bytes(request.begin(), request.begin() + 3)}).empty());
    EXPECT_TRUE(Feed(b, {Bytes(unknown.begin(), unknown.begin() + 5)}).empty());
    EXPECT_EQ(Feed(a, {Bytes(request.begin() + 3, request.end())}), answer);
    EXPECT_EQ(Feed(b, {Bytes(unknown.begin() + 5, unknown.end())}), kFailure);
    // Two requests and the start of a third in one message: two answers, then the third.
    Bytes three = request;
    three.insert(three.end(), unknown.begin(), unknown.end());
    three.insert(three.end(), request.begin(), request.begin() + 1);
    Bytes two = answer;
    two.insert(two.end(), kFailure.begin(), kFailure.end());
    IDvAgentRequestReader c;
    EXPECT_EQ(Feed(c, {three}), two);
    EXPECT_EQ(Feed(c, {Bytes(request.begin() + 1, request.end())}), answer);
}

TEST_F(AgentProtocolTest, HostileRequestsAreAnsweredWithFailure) {
    const Bytes held = KeyBlob("ssh-rsa", "held");
    owner_.heldBlob = std::string(held.begin(), held.end());
    Bytes blobPastEnd = {13, 0, 0, 1, 0, 'x'};  // a key blob longer than the request
    Bytes dataPastEnd = {13};
    PutString(dataPastEnd, "k");
    PutU32(dataPastEnd, 1000);
    Bytes challengeShort = {3, 0, 0, 0, 8, 0, 2, 3};  // an SSH1 key cut off
    const struct {
        const char* name;
        Bytes message;
    } cases[] = {
        {"empty message", {}},
        {"unknown type", {42, 1, 2, 3}},
        {"key blob past the end", blobPastEnd},
        {"data past the end", dataPastEnd},
        {"sign for a key not held", SignRequest(KeyBlob("ssh-rsa", "other"), "data", 0)},
        {"held key whose value makes no key", SignRequest(held, "data", 0)},
        {"blob whose type runs past it", SignRequest({0, 0, 0, 9, 's'}, "data", 0)},
        {"type with a NUL", SignRequest(KeyBlob(std::string("ssh-rsa\0x", 9), ""), "d", 0)},
        {"challenge with a cut key", challengeShort},
    };
    for (const auto& c : cases) EXPECT_EQ(Feed({Framed(c.message)}), kFailure) << c.name;
    // The requests for keys were put to the owner by kind and whole blob; the cut ones never.
    ASSERT_EQ(owner_.gets.size(), 2u);
    EXPECT_EQ(owner_.gets[0], "ssh-rsa:" + std::string("\0\0\0\x07ssh-rsaother", 16));
}

TEST_F(AgentProtocolTest, OversizedLengthIsRefusedAtOnceAndItsBytesSkipped) {
    IDvAgentRequestReader reader;
    EXPECT_EQ(Feed(reader, {{0xFF, 0xFF, 0xFF, 0xFF}}), kFailure);
    IDvAgentRequestReader limit;
    // Just over the limit: its body is skipped as it comes, and the request after it is served.
    const uint32_t over = kMaxAgentRequestBytes + 1;
    Bytes head;
    PutU32(head, over);
    EXPECT_EQ(Feed(limit, {Bytes(head.begin(), head.begin() + 2), Bytes(head.begin() + 2, head.end())}),
              kFailure);
    Bytes body(over, 11);
    const Bytes request = Framed({11});
    body.insert(body.end(), request.begin(), request.end());
    EXPECT_EQ(Feed(limit, {body}), (Bytes{0, 0, 0, 5, 12, 0, 0, 0, 0}));
}

}  // namespace
