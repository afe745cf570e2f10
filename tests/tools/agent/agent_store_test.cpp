// The login agent's store as the SSH engine reaches it through the agent codes, and keys loaded
// into it from key files: an SSH1 key made by puttygen answers the RSA challenge of the agent
// protocol from the store alone.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/link_events.h"
#include "ssh/agent/agent_protocol.h"
#include "ssh/keys/ssh1_private_key.h"
#include "ssh/keys/ssh1_rsa.h"
#include "ssh/options/ssh_options.h"
#include "tests/common/temp_device_root.h"
#include "tools/agent/agent_key_loader.h"
#include "tools/agent/agent_requests.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The key and value must outlive the record.
IDvSshAgentRecord Record(const char* kind, const std::string& key, const char* value = nullptr) {
    IDvSshAgentRecord record;
    record.kind = kind;
    record.key = reinterpret_cast<const uint8_t*>(key.data());
    record.keyLength = int32_t(key.size());
    record.value = reinterpret_cast<uint8_t*>(const_cast<char*>(value));
    record.valueLength = value ? int32_t(std::strlen(value)) : 0;
    return record;
}

// What a get hands the engine: its own copy, or nothing.
std::string Get(std::unique_ptr<IDvAgentList>& list, bool enabled, const char* kind, const std::string& key) {
    IDvSshAgentRecord record = Record(kind, key);
    EXPECT_TRUE(HandleAgentRequest(list, enabled, LINKEVT_AGENT_GET, intptr_t(&record)));
    std::string value;
    if (record.value) value.assign(reinterpret_cast<char*>(record.value), size_t(record.valueLength));
    std::free(record.value);
    return value;
}

TEST(AgentStoreTest, StoreGetForgetThroughTheAgentCodes) {
    std::unique_ptr<IDvAgentList> list;
    const std::string key(16, 'k');
    IDvSshAgentRecord store = Record("ssh-password", key, "first");
    // Disabled, nothing is stored and nothing found.
    HandleAgentRequest(list, false, LINKEVT_AGENT_STORE, intptr_t(&store));
    EXPECT_EQ(list, nullptr);
    HandleAgentRequest(list, true, LINKEVT_AGENT_STORE, intptr_t(&store));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Get(list, false, "ssh-password", key), "");
    // A second store for the same kind and key keeps the first value; another kind is its own.
    IDvSshAgentRecord again = Record("ssh-password", key, "second");
    HandleAgentRequest(list, true, LINKEVT_AGENT_STORE, intptr_t(&again));
    IDvSshAgentRecord other = Record("ssh-kbdint", key, "answer");
    HandleAgentRequest(list, true, LINKEVT_AGENT_STORE, intptr_t(&other));
    EXPECT_EQ(Get(list, true, "ssh-password", key), "first");
    EXPECT_EQ(Get(list, true, "ssh-kbdint", key), "answer");
    EXPECT_EQ(Get(list, true, "ssh-password", std::string(15, 'k')), "");

    // The engine reads a got value after the entry is forgotten: it holds its own copy.
    IDvSshAgentRecord got = Record("ssh-password", key);
    HandleAgentRequest(list, true, LINKEVT_AGENT_GET, intptr_t(&got));
    const uint32_t serial = list->Find("ssh-password", {got.key, size_t(got.keyLength)})->serial;
    IDvSshAgentRecord forget = Record("ssh-password", key);
    HandleAgentRequest(list, true, LINKEVT_AGENT_FORGET, intptr_t(&forget));
    ASSERT_NE(got.value, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got.value), size_t(got.valueLength)), "first");
    std::free(got.value);
    EXPECT_EQ(list->FindSerial(serial), nullptr);
    EXPECT_EQ(Get(list, true, "ssh-password", key), "");
    // Records with a part missing are not stored; other codes are not the agent's.
    const std::string x = "x";
    IDvSshAgentRecord empty = Record("ssh-password", x);
    HandleAgentRequest(list, true, LINKEVT_AGENT_STORE, intptr_t(&empty));
    EXPECT_EQ(list->Find("ssh-password", {reinterpret_cast<const uint8_t*>("x"), 1}), nullptr);
    EXPECT_FALSE(HandleAgentRequest(list, true, LINKEVT_STATE, 0));
}

TEST(AgentStoreTest, KeyListsHoldOnlyTheirProtocolsKeys) {
    std::unique_ptr<IDvAgentList> list = std::make_unique<IDvAgentList>();
    const std::string id = "ID1", blob = "BLOB", cacheKey(16, 'p');
    list->Add(Record("ssh-rsa1", id, "v"));
    list->Add(Record("ssh-rsa", blob, "v"));
    list->Add(Record("ssh-password", cacheKey, "secret"));
    IDvPacketBuffer ssh2;
    HandleAgentRequest(list, true, LINKEVT_AGENT_LIST_SSH2_KEYS, intptr_t(&ssh2));
    EXPECT_EQ(Bytes(ssh2.data, ssh2.data + ssh2.length),
              (Bytes{0, 0, 0, 1, 0, 0, 0, 4, 'B', 'L', 'O', 'B', 0, 0, 0, 0}));
    IDvPacketBuffer ssh1;
    HandleAgentRequest(list, true, LINKEVT_AGENT_LIST_SSH1_KEYS, intptr_t(&ssh1));
    EXPECT_EQ(Bytes(ssh1.data, ssh1.data + ssh1.length), (Bytes{0, 0, 0, 1, 'I', 'D', '1', 0, 0, 0, 0}));
    // Without keys nothing is appended (the engine then answers a count of 0).
    list->RemoveAll();
    IDvPacketBuffer none;
    none.PutByte(12);
    HandleAgentRequest(list, true, LINKEVT_AGENT_LIST_SSH2_KEYS, intptr_t(&none));
    EXPECT_EQ(none.length, 1);
}

class AgentKeyFileTest : public TempDeviceRoot {};

int32_t AgentOwner(int32_t code, intptr_t argument, intptr_t user) {
    HandleAgentRequest(*reinterpret_cast<std::unique_ptr<IDvAgentList>*>(user), true, code, argument);
    return 0;
}

TEST_F(AgentKeyFileTest, AnSsh1KeyAnswersTheRsaChallengeFromTheAgent) {
    std::filesystem::create_directories(Host("\\ssh\\keys"));
    const std::string file = Host("\\ssh\\keys\\identity").string();
    ASSERT_EQ(std::system(("puttygen -q -t rsa1 -b 1024 -C mine -o '" + file +
                           "' --new-passphrase /dev/null >/dev/null 2>&1")
                              .c_str()),
              0);
    std::unique_ptr<IDvAgentList> list = std::make_unique<IDvAgentList>();
    IDvAgentEntry* entry = nullptr;
    ASSERT_EQ(LoadKeyIntoAgent(*list, u"\\ssh\\keys\\identity", nullptr, nullptr, nullptr, &entry),
              AgentKeyLoad::Added);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->kind, "ssh-rsa1");
    const Bytes identity(entry->key, entry->key + entry->keyLength);
    // The file is not needed any more.
    std::filesystem::remove(file);

    // The server's challenge: 32 bytes under the public key, with a session id.
    IDvSsh1PrivateKey publicKey;
    ASSERT_GT(publicKey.ReadPublicPart(identity.data(), int32_t(identity.size())), 0);
    Bytes challenge(32);
    for (size_t i = 0; i < challenge.size(); ++i) challenge[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> cipher;
    ASSERT_TRUE(RsaPublicEncrypt(challenge.data(), challenge.size(), publicKey.Key(), cipher));
    size_t skip = 0;
    while (skip < cipher.size() && cipher[skip] == 0) ++skip;
    const Bytes number(cipher.begin() + std::ptrdiff_t(skip), cipher.end());
    int bits = int(number.size() - 1) * 8;
    for (uint8_t top = number[0]; top; top >>= 1) ++bits;
    const Bytes sessionId(16, 0x5A);
    Bytes message = {SSH_AGENTC_RSA_CHALLENGE};
    message.insert(message.end(), identity.begin(), identity.end());
    message.push_back(uint8_t(bits >> 8));
    message.push_back(uint8_t(bits));
    message.insert(message.end(), number.begin(), number.end());
    message.insert(message.end(), sessionId.begin(), sessionId.end());
    message.insert(message.end(), {0, 0, 0, 1});

    IDvSSH::OPT_LINK options;
    options.callback = AgentOwner;
    options.userData = intptr_t(&list);
    IDvPacketBuffer answer;
    HandleAgentMessage(message.data(), int32_t(message.size()), answer, &options);
    Bytes digestInput = challenge;
    digestInput.insert(digestInput.end(), sessionId.begin(), sessionId.end());
    uint8_t md5[16];
    EVP_Digest(digestInput.data(), digestInput.size(), md5, nullptr, EVP_md5(), nullptr);
    Bytes expected = {0, 0, 0, 17, SSH_AGENT_RSA_RESPONSE};
    expected.insert(expected.end(), md5, md5 + 16);
    EXPECT_EQ(Bytes(answer.data, answer.data + answer.length), expected);

    // Another response type, or the key gone from the agent, is a failure.
    message.back() = 2;
    HandleAgentMessage(message.data(), int32_t(message.size()), answer, &options);
    EXPECT_EQ(Bytes(answer.data, answer.data + answer.length), (Bytes{0, 0, 0, 1, SSH_AGENT_FAILURE}));
    message.back() = 1;
    list->RemoveAll();
    HandleAgentMessage(message.data(), int32_t(message.size()), answer, &options);
    EXPECT_EQ(Bytes(answer.data, answer.data + answer.length), (Bytes{0, 0, 0, 1, SSH_AGENT_FAILURE}));
}

}  // namespace
