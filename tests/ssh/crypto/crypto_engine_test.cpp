// The engine slots: selection and sharing, the provider lists and their probes, the choice
// of CryptoAPI or built-in AES per key length, random bytes and the report lines.
#include <gtest/gtest.h>

#include <string>

#include "ssh/crypto/crypto_engine.h"
#include "ssh/crypto/cryptoapi_cipher_callbacks.h"
#include "ssh/crypto/ssh_cipher.h"
#include "ssh/crypto/ssh_mac.h"
#include "ssh/options/method_names.h"

namespace {

// Fills the global engine slots with CryptoAPI providers and checks what ciphers, MACs, random
// bytes and report lines then do. The slots and the set of installed providers are shared by the
// whole process, so the fixture puts both back after a test. The order of calls matters: a cipher
// settles on its engine when it is created, so a provider has to be in the slot before
// CreateCipher is called for it to be used. Tests that need a provider with gaps install their own
// set first and then select from it.
constexpr char16_t kBase[] = u"Pelican Base Cryptographic Service";
constexpr char16_t kAes[] = u"Pelican AES Cryptographic Service";

// Uses the stored length, not a terminator, so a wrong length shows up as a mismatch.
std::u16string Text(const IDvWideString& s) {
    return std::u16string(s.Text(), size_t(s.length));
}

std::vector<std::u16string> Entries(const IDvStringArray& list) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < list.count; ++i) out.emplace_back(list.items[i]);
    return out;
}

class Engine : public ::testing::Test {
  protected:
    // Runs even when an ASSERT ends a test early, so neither a filled slot nor a replaced provider
    // set reaches the next test.
    void TearDown() override {
        ReleaseEngineProviders();
        platform::SetCryptProviders(platform::DefaultCryptProviders());
    }
};

TEST_F(Engine, OneProviderInAllSlotsIsAcquiredOnceAndShared) {
    for (int slot = 0; slot < kEngineSlotCount; ++slot)
        ASSERT_TRUE(SelectEngineProvider(slot, kAes, PROV_RSA_AES));
    const HCRYPTPROV provider = g_cryptoEngineSlots[0].provider;
    EXPECT_NE(provider, 0u);
    EXPECT_FALSE(g_cryptoEngineSlots[0].shared);
    // The later slots hold the same handle value but are marked shared, which leaves slot 0 as its
    // one owner.
    for (int slot = 1; slot < kEngineSlotCount; ++slot) {
        EXPECT_EQ(g_cryptoEngineSlots[slot].provider, provider);
        EXPECT_TRUE(g_cryptoEngineSlots[slot].shared);
    }
    // Another name, or the same name with another type, is not shared.
    ASSERT_TRUE(SelectEngineProvider(kEngineSlotSha1, kBase, PROV_RSA_FULL));
    EXPECT_FALSE(g_cryptoEngineSlots[kEngineSlotSha1].shared);
    EXPECT_NE(g_cryptoEngineSlots[kEngineSlotSha1].provider, provider);
    // Both handles are kept in locals because the release zeroes the slots and the checks at the
    // end need the old values.
    const HCRYPTPROV base = g_cryptoEngineSlots[kEngineSlotSha1].provider;
    // Releasing frees each handle once: both are gone afterwards.
    ReleaseEngineProviders();
    for (const IDvCryptoEngineSlot& slot : g_cryptoEngineSlots) EXPECT_EQ(slot.provider, 0u);
    // A failing call on the old value shows that the handle itself was released, not just dropped
    // from the table.
    BYTE byte;
    EXPECT_FALSE(CryptGenRandom(provider, 1, &byte));
    EXPECT_FALSE(CryptGenRandom(base, 1, &byte));
}

TEST_F(Engine, AFailedSelectionLeavesTheSlotOnBuiltInCode) {
    ASSERT_TRUE(SelectEngineProvider(kEngineSlotAes, kAes, PROV_RSA_AES));
    // The slot holds a working provider at this point, so a failed selection has to clear it and
    // not keep the old one.
    EXPECT_FALSE(SelectEngineProvider(kEngineSlotAes, u"No Such Provider", PROV_RSA_AES));
    EXPECT_EQ(g_cryptoEngineSlots[kEngineSlotAes].provider, 0u);
    // The name exists, but not with this type: both have to match.
    EXPECT_FALSE(SelectEngineProvider(kEngineSlotAes, kAes, PROV_RSA_FULL));
    // One past the last slot is refused.
    EXPECT_FALSE(SelectEngineProvider(kEngineSlotCount, kAes, PROV_RSA_AES));
    auto cipher = CreateCipher("aes128-ctr");
    EXPECT_FALSE(UsesCryptoApiAesCtr(cipher->Descriptor()));
}

TEST_F(Engine, ListsHoldTheProvidersThatPassTheirProbe) {
    // Fields: name, type, whether random numbers work, whether SHA-1 works, and the accepted AES
    // key lengths in bytes.
    platform::SetCryptProviders({
        {u"Everything", PROV_RSA_AES, true, true, {16, 24, 32}},
        {u"Random Only", PROV_RSA_FULL, true, false, {}},
        {u"Small AES", PROV_RSA_AES, false, false, {16}},
        {u"Hash Only", PROV_RSA_FULL, false, true, {}},
    });
    IDvStringArray list;
    EXPECT_EQ(ListRandomProviders(list), 2);
    // An entry is the name, a comma and the type in decimal (PROV_RSA_AES is 24, PROV_RSA_FULL is
    // 1), in the order the providers were installed.
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"Everything,24", u"Random Only,1"}));
    EXPECT_EQ(ListAesProviders(list), 2);
    // One accepted key length is enough for the AES list: Small AES takes 16-byte keys and no
    // others.
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"Everything,24", u"Small AES,24"}));
    EXPECT_EQ(ListSha1Providers(list), 2);
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"Everything,24", u"Hash Only,1"}));
    platform::SetCryptProviders({});
    // The list object is reused, so the call has to drop the two entries left from before.
    EXPECT_EQ(ListAesProviders(list), 0);
    EXPECT_EQ(list.count, 0);
}

TEST_F(Engine, AesFallsBackToBuiltInForKeySizesTheProviderRefuses) {
    platform::SetCryptProviders({{u"Small AES", PROV_RSA_AES, true, true, {16}}});
    ASSERT_TRUE(SelectEngineProvider(kEngineSlotAes, u"Small AES", PROV_RSA_AES));
    const HCRYPTPROV provider = g_cryptoEngineSlots[kEngineSlotAes].provider;
    // Length 0 passes although 24 and 32 are refused, so it does not ask for every length.
    EXPECT_TRUE(ProbeAesKeySizes(provider, 0));
    EXPECT_TRUE(ProbeAesKeySizes(provider, 16));
    EXPECT_FALSE(ProbeAesKeySizes(provider, 32));
    // The slot is the same for both ciphers, yet the engine is chosen by key length: 16 bytes go
    // to the provider, 32 bytes stay on built-in code.
    auto small = CreateCipher("aes128-cbc");
    auto large = CreateCipher("aes256-cbc");
    EXPECT_TRUE(UsesCryptoApiAesCbc(small->Descriptor()));
    EXPECT_FALSE(UsesCryptoApiAesCbc(large->Descriptor()));
    IDvWideString line;
    EXPECT_TRUE(FormatAesEngineLine(*small, line));
    EXPECT_EQ(Text(line), u"AES: Small AES");
    EXPECT_FALSE(FormatAesEngineLine(*large, line));
}

TEST_F(Engine, ReportLinesNameOnlyTheCiphersAndMacsOnAProvider) {
    IDvWideString line;
    auto builtinCipher = CreateCipher("aes128-ctr");
    auto sha1 = CreateMac("hmac-sha1-96");
    EXPECT_FALSE(FormatAesEngineLine(*builtinCipher, line));
    EXPECT_FALSE(FormatSha1EngineLine(*sha1, line));

    ASSERT_TRUE(SelectEngineProvider(kEngineSlotAes, kAes, PROV_RSA_AES));
    ASSERT_TRUE(SelectEngineProvider(kEngineSlotSha1, kBase, PROV_RSA_FULL));
    EXPECT_FALSE(FormatAesEngineLine(*builtinCipher, line));  // made before the selection
    for (const char* name : {"aes128-cbc", "aes192-ctr", "aes256-cbc"}) {
        auto cipher = CreateCipher(name);
        ASSERT_TRUE(FormatAesEngineLine(*cipher, line)) << name;
        EXPECT_EQ(Text(line), u"AES: Pelican AES Cryptographic Service");
    }
    // The extension name runs on the provider too, but is not reported as AES.
    auto rijndael = CreateCipher(kRijndaelCbcExtensionName);
    EXPECT_TRUE(UsesCryptoApiAesCbc(rijndael->Descriptor()));
    EXPECT_FALSE(FormatAesEngineLine(*rijndael, line));
    EXPECT_FALSE(FormatAesEngineLine(*CreateCipher("3des-cbc"), line));

    // This MAC was made while the slot was empty and is reported now, so its line follows the slot
    // at the time of the call, unlike a cipher's.
    ASSERT_TRUE(FormatSha1EngineLine(*sha1, line));
    EXPECT_EQ(Text(line), u"SHA1: Pelican Base Cryptographic Service");
    EXPECT_FALSE(FormatSha1EngineLine(*CreateMac("hmac-md5"), line));
}

TEST_F(Engine, RandomBytesComeFromTheSlotProviderOrOpenSsl) {
    uint8_t a[32] = {}, b[32] = {};
    EXPECT_TRUE(GetRandomBytes(a, sizeof a));
    ASSERT_TRUE(SelectEngineProvider(kEngineSlotRandom, kBase, PROV_RSA_FULL));
    EXPECT_TRUE(GetRandomBytes(b, sizeof b));
    // The first array was filled with the slot empty, the second by the provider. Two equal
    // 32-byte results by chance are out of the question.
    EXPECT_NE(std::string(a, a + 32), std::string(b, b + 32));
    // A provider that cannot make random numbers falls back to OpenSSL.
    platform::SetCryptProviders({{u"No Random", PROV_RSA_FULL, false, true, {}}});
    // Selecting does not test for random numbers, so the gap shows up when bytes are requested.
    ASSERT_TRUE(SelectEngineProvider(kEngineSlotRandom, u"No Random", PROV_RSA_FULL));
    EXPECT_TRUE(GetRandomBytes(a, sizeof a));
    // Zero bytes is a valid request, a negative count is not.
    EXPECT_TRUE(GetRandomBytes(a, 0));
    EXPECT_FALSE(GetRandomBytes(a, -1));
}

TEST_F(Engine, ProviderNameAndHashProbe) {
    HCRYPTPROV provider = 0;
    // Acquired directly and not through a slot, so the test has to release the handle itself.
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, kAes, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    IDvWideString name;
    ASSERT_TRUE(GetProviderName(provider, name));
    EXPECT_EQ(Text(name), kAes);
    const uint8_t data[20] = {};
    uint8_t digest[20];
    ASSERT_TRUE(ProbeSha1Hash(provider, data, 20, digest));
    CryptReleaseContext(provider, 0);
    // The handle value is stale from here on. The helpers have to report that: false from the
    // first two, a zero key handle from ImportAesKey.
    EXPECT_FALSE(GetProviderName(provider, name));
    EXPECT_FALSE(ProbeSha1Hash(provider, data, 20, digest));
    EXPECT_EQ(ImportAesKey(provider, nullptr, 16), 0u);
}

}  // namespace
