// MAC objects: the RFC 2202 and RFC 2286 HMAC vectors on both SHA-1 engines, the truncated
// variants, and the errors.
#include <gtest/gtest.h>

#include "common/big_endian.h"
#include "ssh/crypto/crypto_engine.h"
#include "ssh/crypto/ssh_mac.h"
#include "ssh/options/method_names.h"
#include "tests/ssh/crypto/test_bytes.h"

namespace {

struct MacVector {
    const char* mac;
    Bytes key;  // padded with zeros to the MAC's key length (HMAC pads it so anyway)
    Bytes data;
    const char* expected;
};

Bytes Repeated(uint8_t value, size_t n) {
    return Bytes(n, value);
}

// RFC 2202 test cases 1 to 3 for HMAC-SHA1 and HMAC-MD5, RFC 2286 for HMAC-RIPEMD160.
const MacVector kVectors[] = {
    {"hmac-sha1", Repeated(0x0b, 20), FromText("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"hmac-sha1", FromText("Jefe"), FromText("what do ya want for nothing?"),
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"hmac-sha1", Repeated(0xaa, 20), Repeated(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
    {"hmac-md5", Repeated(0x0b, 16), FromText("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
    {"hmac-md5", FromText("Jefe"), FromText("what do ya want for nothing?"),
     "750c783e6ab0b503eaa86e310a5db738"},
    {"hmac-md5", Repeated(0xaa, 16), Repeated(0xdd, 50), "56be34521d144c88dbb8c733f0e8b3f6"},
    {"hmac-ripemd160", Repeated(0x0b, 20), FromText("Hi There"), "24cb4bd67d20fc1a5d2ed7732dcc39377f0a5668"},
    {"hmac-ripemd160", FromText("Jefe"), FromText("what do ya want for nothing?"),
     "dda6c0213a485a9e24f4742064a7f033b43c4069"},
    {"hmac-ripemd160", Repeated(0xaa, 20), Repeated(0xdd, 50), "b0b105360de759960ab4f35298e116e295d8e7c1"},
    {kHmacRipemd160ExtensionName, Repeated(0x0b, 20), FromText("Hi There"),
     "24cb4bd67d20fc1a5d2ed7732dcc39377f0a5668"},
};

// The MAC covers uint32 sequence || data: the vector's first four bytes become the sequence.
std::string Mac(IDvSshMac& mac, const Bytes& data) {
    const uint32_t sequence = LoadUint32(data.data());
    Bytes out(size_t(mac.MacLength()));
    EXPECT_TRUE(mac.Compute(out.data(), sequence, data.data() + 4, data.size() - 4));
    return ToHex(out);
}

std::unique_ptr<IDvSshMac> KeyedMac(const char* name, Bytes key) {
    auto mac = CreateMac(name);
    if (!mac) return nullptr;
    key.resize(size_t(mac->KeyLength()), 0);
    EXPECT_TRUE(mac->SetKey(key.data(), int32_t(key.size())));
    return mac;
}

class MacEngines : public ::testing::Test {
  protected:
    void TearDown() override { ReleaseEngineProviders(); }
};

TEST_F(MacEngines, PublishedVectorsOnBuiltInAndCryptoApiSha1) {
    for (bool cryptoApi : {false, true}) {
        if (cryptoApi) {
            ASSERT_TRUE(
                SelectEngineProvider(kEngineSlotSha1, u"Pelican Base Cryptographic Service", PROV_RSA_FULL));
        }
        for (const MacVector& v : kVectors) {
            SCOPED_TRACE(std::string(v.mac) + (cryptoApi ? " CryptoAPI" : " built-in"));
            auto mac = KeyedMac(v.mac, v.key);
            ASSERT_TRUE(mac);
            EXPECT_EQ(mac->UsesCryptoApi(), cryptoApi && std::string_view(v.mac) == "hmac-sha1");
            EXPECT_EQ(Mac(*mac, v.data), v.expected);
            // The keyed state is reused: a second packet gives the same again.
            EXPECT_EQ(Mac(*mac, v.data), v.expected);
        }
    }
}

TEST_F(MacEngines, TruncatedVariantsKeepTheFirstTwelveBytes) {
    const char* kPairs[][2] = {{"hmac-sha1", "hmac-sha1-96"}, {"hmac-md5", "hmac-md5-96"}};
    const Bytes data = FromText("sequence and a packet of some length");
    for (bool cryptoApi : {false, true}) {
        if (cryptoApi) {
            ASSERT_TRUE(
                SelectEngineProvider(kEngineSlotSha1, u"Pelican AES Cryptographic Service", PROV_RSA_AES));
        }
        for (auto& pair : kPairs) {
            auto full = KeyedMac(pair[0], Repeated(0x42, 20));
            auto shortened = KeyedMac(pair[1], Repeated(0x42, 20));
            ASSERT_TRUE(full && shortened);
            EXPECT_EQ(shortened->MacLength(), 12);
            EXPECT_EQ(Mac(*shortened, data), Mac(*full, data).substr(0, 24)) << pair[1];
        }
    }
}

TEST(MacTable, NamesSizesAndErrors) {
    struct Expected {
        const char* name;
        int32_t key, mac;
    };
    const Expected kTable[] = {{"hmac-sha1", 20, 20},      {"hmac-sha1-96", 20, 12},
                               {"hmac-md5", 16, 16},       {"hmac-md5-96", 16, 12},
                               {"hmac-ripemd160", 20, 20}, {kHmacRipemd160ExtensionName, 20, 20}};
    for (int i = 0; i < int(std::size(kTable)); ++i) {
        ASSERT_STREQ(GetMacName(i), kTable[i].name);
        auto mac = CreateMac(kTable[i].name);
        ASSERT_TRUE(mac);
        EXPECT_EQ(mac->KeyLength(), kTable[i].key);
        EXPECT_EQ(mac->MacLength(), kTable[i].mac);
    }
    EXPECT_EQ(GetMacName(6), nullptr);
    EXPECT_TRUE(CreateMac("HMAC-MD5-96"));
    EXPECT_FALSE(CreateMac("hmac-sha2-256"));
    EXPECT_FALSE(CreateMac("hmac-sha1-9"));

    auto mac = CreateMac("hmac-sha1");
    uint8_t out[20];
    const uint8_t data[4] = {};
    EXPECT_FALSE(mac->Compute(out, 0, data, 4));  // no key yet
    const Bytes wrongLength(16, 1);
    EXPECT_FALSE(mac->SetKey(wrongLength.data(), 16));
    EXPECT_FALSE(mac->Compute(out, 0, data, 4));
}

TEST(MacSequence, TheSequenceNumberIsPartOfTheMac) {
    auto mac = KeyedMac("hmac-md5", Repeated(7, 16));
    const Bytes data = FromText("abcdpacket");
    Bytes a(16), b(16);
    ASSERT_TRUE(mac->Compute(a.data(), 1, data.data(), data.size()));
    ASSERT_TRUE(mac->Compute(b.data(), 2, data.data(), data.size()));
    EXPECT_NE(a, b);
}

}  // namespace
