// Cipher objects: published vectors for every algorithm, the round trip across packets, and
// the built-in and CryptoAPI engines agreeing byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <openssl/evp.h>

#include "ssh/crypto/crypto_engine.h"
#include "ssh/crypto/cryptoapi_cipher_callbacks.h"
#include "ssh/crypto/ssh_cipher.h"
#include "ssh/options/method_names.h"
#include "tests/ssh/crypto/test_bytes.h"

namespace {

// Makes cipher objects by name or SSH1 number, keys them and compares their output with published
// vectors, with OpenSSL and with each other. Keyed creates an object for one direction, and
// CryptPieces feeds it data piece by piece, so the chaining state carried from call to call is
// tested along with the bytes. Tests that put a provider in the AES slot use the EngineSlots
// fixture, which empties it again. Where both engines are covered, the built-in objects are made
// first, because a filled slot changes what CreateCipher returns for AES.
constexpr char kNistPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
constexpr char kNistIv[] = "000102030405060708090a0b0c0d0e0f";
// Start counter for the CTR vectors. It ends in feff, so the first increment already carries: the
// second block uses ...ff00.
constexpr char kNistCounter[] = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
constexpr char kKey128[] = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr char kKey192[] = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
constexpr char kKey256[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";

// Everything but the cipher name is hex text, in lower case where it is compared with ToHex
// output. The iv must have the cipher's IvLength even if the algorithm takes none, which is why
// arcfour has eight zero bytes.
struct Vector {
    const char* cipher;
    const char* key;
    const char* iv;
    const char* plain;
    const char* encrypted;
};

// AES: SP 800-38A F.2.1/3/5 (CBC) and F.5.1/3/5 (CTR). 3DES: the SP 800-67 example's first
// block (CBC with a zero IV is ECB for one block). Blowfish: Eric Young's CBC vector.
// CAST-128: RFC 2144 B.1 (one block, zero IV). RC4: RFC 6229, 128-bit key, offset 0.
const Vector kVectors[] = {
    {"aes128-cbc", kKey128, kNistIv, kNistPlain,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"aes192-cbc", kKey192, kNistIv, kNistPlain,
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"aes256-cbc", kKey256, kNistIv, kNistPlain,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {kRijndaelCbcExtensionName, kKey256, kNistIv, kNistPlain,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"aes128-ctr", kKey128, kNistCounter, kNistPlain,
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    {"aes192-ctr", kKey192, kNistCounter, kNistPlain,
     "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
     "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
    {"aes256-ctr", kKey256, kNistCounter, kNistPlain,
     "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
     "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
    {"3des-cbc", "0123456789abcdef23456789abcdef01456789abcdef0123", "0000000000000000", "5468652071756663",
     "a826fd8ce53b855f"},
    {"blowfish-cbc", "0123456789abcdeff0e1d2c3b4a59687", "fedcba9876543210",
     "37363534333231204e6f77206973207468652074696d6520666f722000000000",
     "6b77b4d63006dee605b156e27403979358deb9e7154616d959f1652bd5ff92cc"},
    {"cast128-cbc", "0123456712345678234567893456789a", "0000000000000000", "0123456789abcdef",
     "238b4fe5847e44b2"},
    {"arcfour", "0102030405060708090a0b0c0d0e0f10", "0000000000000000", "00000000000000000000000000000000",
     "9ac7cc9a609d1ef7b2932899cde41b97"},
};

// Returns null for an unknown name or a failed Init, so callers assert on the result. Init takes
// bare pointers without lengths, so key and iv have to be exactly KeyLength and IvLength bytes
// long; the two checks point out a vector that is not.
std::unique_ptr<IDvSshCipher> Keyed(const char* name, const Bytes& key, const Bytes& iv, bool encrypt) {
    auto cipher = CreateCipher(name);
    if (!cipher) return nullptr;
    EXPECT_EQ(size_t(cipher->KeyLength()), key.size()) << name;
    EXPECT_EQ(size_t(cipher->IvLength()), iv.size()) << name;
    if (!cipher->Init(key.data(), iv.data(), encrypt)) return nullptr;
    return cipher;
}

// Runs the data through in pieces of `piece` bytes (the packets), in place.
Bytes CryptPieces(IDvSshCipher& cipher, Bytes data, size_t piece) {
    // Works on its own copy, so the caller's plaintext survives for later comparisons. The last
    // piece may be shorter: 64 bytes in pieces of 48 run as 48 and then 16.
    for (size_t at = 0; at < data.size(); at += piece) {
        const size_t n = std::min(piece, data.size() - at);
        EXPECT_TRUE(cipher.Crypt(data.data() + at, data.data() + at, n));
    }
    return data;
}

// Empties the engine slots whatever a test did.
class EngineSlots : public ::testing::Test {
  protected:
    void TearDown() override {
        ReleaseEngineProviders();
        platform::SetCryptProviders(platform::DefaultCryptProviders());
    }
    // Affects ciphers created after the call, not existing ones. An ASSERT leaves just the
    // function it stands in, so a failed selection is recorded here while the calling test runs
    // on.
    static void UseAesProvider() {
        ASSERT_TRUE(SelectEngineProvider(kEngineSlotAes, u"Pelican AES Cryptographic Service", PROV_RSA_AES));
    }
};

using CipherVectors = EngineSlots;

TEST_F(CipherVectors, EveryCipherMatchesItsPublishedVectorOnBothEngines) {
    // Built-in comes first: once filled, the slot stays filled until TearDown, and AES objects
    // made from then on run on the provider.
    for (bool cryptoApi : {false, true}) {
        if (cryptoApi) UseAesProvider();
        for (const Vector& v : kVectors) {
            SCOPED_TRACE(std::string(v.cipher) + (cryptoApi ? " CryptoAPI" : " built-in"));
            const Bytes key = FromHex(v.key), iv = FromHex(v.iv), plain = FromHex(v.plain);
            auto encrypt = Keyed(v.cipher, key, iv, true);
            auto decrypt = Keyed(v.cipher, key, iv, false);
            ASSERT_TRUE(encrypt && decrypt);
            // Among these vectors a 16-byte block means AES. The others report 8 and are expected
            // on built-in code even with a provider selected.
            const bool aes = std::string(v.cipher).find("3des") == std::string::npos &&
                             v.key != std::string_view() && encrypt->BlockSize() == 16;
            // Without this check, a CryptoAPI pass that quietly stayed on built-in code would
            // still match every vector.
            EXPECT_EQ(
                UsesCryptoApiAesCbc(encrypt->Descriptor()) || UsesCryptoApiAesCtr(encrypt->Descriptor()),
                cryptoApi && aes);
            // One call, then the same data split in blocks: chaining and counters carry over.
            EXPECT_EQ(ToHex(CryptPieces(*encrypt, plain, plain.size())), v.encrypted);
            // Needs a fresh object, because the chaining value or counter of the first one has
            // already moved past this data.
            auto again = Keyed(v.cipher, key, iv, true);
            EXPECT_EQ(ToHex(CryptPieces(*again, plain, size_t(again->BlockSize()))), v.encrypted);
            // Decrypts block by block as well: 64 bytes take four calls with AES, and the 32 bytes
            // of the Blowfish vector take four calls of 8.
            EXPECT_EQ(ToHex(CryptPieces(*decrypt, FromHex(v.encrypted), size_t(decrypt->BlockSize()))),
                      v.plain);
        }
    }
}

TEST(CipherTable, SizesOrderAndNames) {
    struct Expected {
        const char* name;
        int32_t block, key, iv, nid;
        uint32_t flags;
    };
    // The row order is part of the check, since a row's position is the index passed to
    // GetCipherName. Moving an entry in the cipher table, or inserting one before the end, fails
    // here.
    const Expected kTable[] = {
        {"aes128-cbc", 16, 16, 16, 419, 2},
        {"aes128-ctr", 16, 16, 16, 0, 58},
        {"3des-cbc", 8, 24, 8, 44, 514},
        {"blowfish-cbc", 8, 16, 8, 91, 10},
        {"cast128-cbc", 8, 16, 8, 108, 10},
        {"arcfour", 8, 16, 8, 5, 8},
        {"aes192-ctr", 16, 24, 16, 0, 58},
        {"aes256-ctr", 16, 32, 16, 0, 58},
        {"aes192-cbc", 16, 24, 16, 423, 2},
        {"aes256-cbc", 16, 32, 16, 427, 2},
        {kRijndaelCbcExtensionName, 16, 32, 16, 427, 2},
    };
    for (int i = 0; i < int(std::size(kTable)); ++i) {
        const Expected& e = kTable[i];
        ASSERT_STREQ(GetCipherName(i), e.name);
        auto cipher = CreateCipher(e.name);
        ASSERT_TRUE(cipher) << e.name;
        EXPECT_STREQ(cipher->Name(), e.name);
        const IDvSshCipherDescriptor& d = cipher->Descriptor();
        EXPECT_EQ(d.blockSize, e.block) << e.name;
        EXPECT_EQ(d.keyLength, e.key) << e.name;
        EXPECT_EQ(d.ivLength, e.iv) << e.name;
        EXPECT_EQ(d.nid, e.nid) << e.name;
        EXPECT_EQ(d.flags, e.flags) << e.name;
    }
    // One past the last row, a far larger index and a negative one each give null.
    EXPECT_EQ(GetCipherName(int(std::size(kTable))), nullptr);
    EXPECT_EQ(GetCipherName(255), nullptr);
    EXPECT_EQ(GetCipherName(-1), nullptr);
    // One extra character must not match, so the whole name is compared and not just a prefix.
    EXPECT_EQ(CreateCipher("aes128-cbc2"), nullptr);
    EXPECT_EQ(CreateCipher("none"), nullptr);
    EXPECT_EQ(CreateCipher(nullptr), nullptr);
    // Names ignore case; the object keeps the table's spelling.
    auto upper = CreateCipher("AES128-CTR");
    ASSERT_TRUE(upper);
    EXPECT_STREQ(upper->Name(), "aes128-ctr");
}

TEST_F(EngineSlots, RoundTripOverEveryCipherAcrossPackets) {
    for (bool cryptoApi : {false, true}) {
        if (cryptoApi) UseAesProvider();
        // The default method names end with a null pointer, which stops the loop. A cipher added
        // to that list is covered without a change here.
        for (const char* const* name = GetSsh2DefaultMethodNames(kSsh2CipherKind); *name; ++name) {
            SCOPED_TRACE(*name);
            // Not keyed or used on data; it supplies the key, IV and block lengths.
            auto probe = CreateCipher(*name);
            ASSERT_TRUE(probe);
            Bytes key(size_t(probe->KeyLength())), iv(size_t(probe->IvLength()));
            for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 7 + 1);
            // Gives f0 to ff for a 16-byte IV. Read as a CTR counter, its last byte overflows on
            // the first increment, so the carry is exercised too.
            for (size_t i = 0; i < iv.size(); ++i) iv[i] = uint8_t(0xF0 + i);
            auto encrypt = Keyed(*name, key, iv, true);
            auto decrypt = Keyed(*name, key, iv, false);
            ASSERT_TRUE(encrypt && decrypt);
            const size_t block = size_t(probe->BlockSize());
            for (size_t packet = 1; packet <= 5; ++packet) {
                // Lengths run from 3 to 15 blocks; the second packet with 16-byte blocks is 96
                // bytes. Neither object is keyed again between packets, so wrong state left by one
                // packet spoils the next.
                Bytes plain(block * packet * 3);
                for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i + packet);
                Bytes wire(plain.size());
                // Out of place on the way out, in place on the way in.
                ASSERT_TRUE(encrypt->Crypt(wire.data(), plain.data(), plain.size()));
                // A Crypt that returned true and merely copied the data would pass the round trip;
                // this catches it.
                EXPECT_NE(wire, plain);
                ASSERT_TRUE(decrypt->Crypt(wire.data(), wire.data(), wire.size()));
                EXPECT_EQ(wire, plain);
            }
        }
    }
}

TEST_F(EngineSlots, BuiltInAndCryptoApiAgreeByteForByte) {
    const char* kAes[] = {"aes128-cbc",
                          "aes192-cbc",
                          "aes256-cbc",
                          "aes128-ctr",
                          "aes192-ctr",
                          "aes256-ctr",
                          kRijndaelCbcExtensionName};
    // 640 bytes, more than the largest packet of 160. Each packet starts again at the front of
    // this data, so from one packet to the next it is the carried state that changes the output.
    Bytes data(16 * 40);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31);
    for (const char* name : kAes) {
        SCOPED_TRACE(name);
        // Has to be created while the slot is empty. After UseAesProvider the same name gives an
        // object on the provider.
        auto builtin = CreateCipher(name);
        ASSERT_TRUE(builtin);
        // As a counter, sixteen fe bytes become ...feff after one block and ...ff00 after two, so
        // a carry falls inside the run.
        Bytes key(size_t(builtin->KeyLength()), 0x5A), iv(16, 0xFE);
        ASSERT_TRUE(builtin->Init(key.data(), iv.data(), true));
        UseAesProvider();
        auto viaProvider = Keyed(name, key, iv, true);
        ASSERT_TRUE(viaProvider);
        // Filling the slot must not move an object that already exists to the provider.
        EXPECT_FALSE(UsesCryptoApiAesCbc(builtin->Descriptor()) ||
                     UsesCryptoApiAesCtr(builtin->Descriptor()));
        EXPECT_TRUE(UsesCryptoApiAesCbc(viaProvider->Descriptor()) ||
                    UsesCryptoApiAesCtr(viaProvider->Descriptor()));
        EXPECT_EQ(viaProvider->Descriptor().contextSize, 0);
        // Packets of different sizes, one after another.
        for (size_t packet : {16u, 48u, 32u, 160u, 64u}) {
            Bytes a(data.begin(), data.begin() + packet), b = a;
            ASSERT_TRUE(builtin->Crypt(a.data(), a.data(), a.size()));
            ASSERT_TRUE(viaProvider->Crypt(b.data(), b.data(), b.size()));
            EXPECT_EQ(a, b);
        }
        // The next name starts with a built-in object again, which needs an empty slot.
        ReleaseEngineProviders();
    }
}

TEST_F(EngineSlots, CounterWrapsAndPartialBlocksStayOnBothEngines) {
    uint8_t counter[16];
    std::memset(counter, 0xFF, sizeof counter);
    IncrementCounter(counter);
    // The counter is one 128-bit big-endian number: all ones plus one gives zero, and the carry
    // out of the top byte is dropped.
    EXPECT_EQ(ToHex(counter, 16), std::string(32, '0'));
    // The carry runs through both ff bytes and stops at the 01: 01ffff becomes 020000.
    uint8_t carry[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF};
    IncrementCounter(carry);
    EXPECT_EQ(ToHex(carry, 16), "00000000000000000000000000020000");

    const Bytes key = FromHex(kKey128);
    for (bool cryptoApi : {false, true}) {
        SCOPED_TRACE(cryptoApi ? "CryptoAPI" : "built-in");
        if (cryptoApi) UseAesProvider();
        // After an all-ones counter the next block uses counter zero.
        auto wrapping = Keyed("aes128-ctr", key, Bytes(16, 0xFF), true);
        auto fromZero = Keyed("aes128-ctr", key, Bytes(16, 0x00), true);
        ASSERT_TRUE(wrapping && fromZero);
        // Encrypting zeros in CTR mode yields the bare key stream, so the second block here can be
        // compared directly with the first block of a cipher that starts at counter zero.
        const Bytes two = CryptPieces(*wrapping, Bytes(32, 0), 32);
        const Bytes one = CryptPieces(*fromZero, Bytes(16, 0), 16);
        EXPECT_EQ(Bytes(two.begin() + 16, two.end()), one);
        // 20 bytes: the first 16 change, the last 4 are left for a later whole block.
        auto partial = Keyed("aes128-ctr", key, FromHex(kNistCounter), true);
        Bytes twenty = FromHex(kNistPlain);
        twenty.resize(20);
        Bytes out(20);
        // The call succeeds although 20 bytes hold one whole block and a rest of 4.
        ASSERT_TRUE(partial->Crypt(out.data(), twenty.data(), twenty.size()));
        EXPECT_EQ(ToHex(out.data(), 16), "874d6191b620e3261bef6864990db6ce");
        // The output buffer began as zeros, so equal tails mean the rest was copied over
        // unencrypted, not just skipped.
        EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(twenty.begin() + 16, twenty.end()));
    }
}

TEST(CipherErrors, CbcRefusesPartialBlocksAndUnkeyedCiphersFail) {
    auto cipher = CreateCipher("aes128-cbc");
    ASSERT_TRUE(cipher);
    uint8_t data[32] = {};
    EXPECT_FALSE(cipher->Crypt(data, data, 16));  // not keyed yet
    const Bytes key(16, 1), iv(16, 2);
    ASSERT_TRUE(cipher->Init(key.data(), iv.data(), true));
    // 20 is not a multiple of the 16-byte block. The refusal leaves the object usable: the 32-byte
    // call after it succeeds.
    EXPECT_FALSE(cipher->Crypt(data, data, 20));
    EXPECT_TRUE(cipher->Crypt(data, data, 32));
}

TEST(CipherControl, TripleDesRandomKeyHasOddParity) {
    auto cipher = CreateCipher("3des-cbc");
    ASSERT_TRUE(cipher);
    const Bytes key(24, 3), iv(8, 0);
    ASSERT_TRUE(cipher->Init(key.data(), iv.data(), true));
    uint8_t random[24] = {};
    // The control writes a new 24-byte key, three DES keys of 8 bytes, into the buffer and returns
    // 1.
    ASSERT_EQ(CipherContextControl(cipher->Context(), kCipherControlRandomKey, 0, random), 1);
    // DES keeps a parity bit in every key byte, so the count of one bits must be odd: 0x07 passes
    // with three, 0x03 would fail with two.
    for (uint8_t byte : random) EXPECT_EQ(__builtin_popcount(byte) % 2, 1);
    // An unknown control code gives -1, as does the random key request on AES below, which does
    // not offer it.
    EXPECT_EQ(CipherContextControl(cipher->Context(), 7, 0, random), -1);
    auto aes = CreateCipher("aes128-cbc");
    EXPECT_EQ(CipherContextControl(aes->Context(), kCipherControlRandomKey, 0, random), -1);
}

}  // namespace

namespace {

TEST(Ssh1Ciphers, DesMatchesFips81AndBlowfishReversesWords) {
    // FIPS 81 appendix C, CBC mode.
    auto des = CreateSsh1Cipher(2);
    ASSERT_TRUE(des);
    EXPECT_STREQ(des->Name(), "des");
    EXPECT_EQ(des->KeyLength(), 8);
    const Bytes key = FromHex("0123456789abcdef"), iv = FromHex("1234567890abcdef");
    ASSERT_TRUE(des->Init(key.data(), iv.data(), true));
    // 24 bytes in three calls of one block, so the CBC chaining has to carry over twice.
    EXPECT_EQ(ToHex(CryptPieces(*des, FromText("Now is the time for all "), 8)),
              "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");

    // SSH1 blowfish: each 32-bit word byte-reversed, Blowfish-CBC, reversed back. OpenSSL's
    // Blowfish with a 32-byte key is the reference for the CBC pass.
    auto blowfish = CreateSsh1Cipher(6);
    ASSERT_TRUE(blowfish);
    EXPECT_STREQ(blowfish->Name(), "blowfish");
    // Twice the 16-byte key that the SSH2 blowfish-cbc entry uses.
    Bytes longKey(32);
    for (size_t i = 0; i < longKey.size(); ++i) longKey[i] = uint8_t(i * 13 + 5);
    const Bytes zeroIv(8, 0);
    ASSERT_TRUE(blowfish->Init(longKey.data(), zeroIv.data(), true));
    // 32 characters, so four whole 8-byte blocks and nothing left over for CBC to refuse.
    const Bytes plain = FromText("SSH1 words are little-endian....");
    const Bytes wire = CryptPieces(*blowfish, plain, 8);

    // Turns 01 02 03 04 into 04 03 02 01 in every 4-byte word. Applying it twice restores the
    // data, so the same function serves before and after the reference pass.
    auto reverse = [](Bytes data) {
        for (size_t i = 0; i + 4 <= data.size(); i += 4)
            std::reverse(data.begin() + long(i), data.begin() + long(i + 4));
        return data;
    };
    // Blowfish lives in OpenSSL's legacy provider, so this fetch gives null, and the test stops,
    // unless that provider is loaded.
    EVP_CIPHER* bf = EVP_CIPHER_fetch(nullptr, "BF-CBC", nullptr);
    ASSERT_TRUE(bf);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // The order of these three calls matters: choose the cipher without a key, raise the key
    // length from Blowfish's default of 16 to 32, then hand over key and IV. A key passed in the
    // first call would be read at the default length.
    ASSERT_EQ(EVP_CipherInit_ex2(context, bf, nullptr, nullptr, 1, nullptr), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_set_key_length(context, 32), 1);
    ASSERT_EQ(EVP_CipherInit_ex2(context, nullptr, longKey.data(), zeroIv.data(), 1, nullptr), 1);
    // With padding off and whole blocks as input, the single update returns all 32 bytes and no
    // final call is needed.
    EVP_CIPHER_CTX_set_padding(context, 0);
    Bytes expected = reverse(plain);
    int produced = 0;
    ASSERT_EQ(EVP_CipherUpdate(context, expected.data(), &produced, expected.data(), int(expected.size())),
              1);
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(bf);
    EXPECT_EQ(wire, reverse(expected));

    auto back = CreateSsh1Cipher(6);
    ASSERT_TRUE(back->Init(longKey.data(), zeroIv.data(), false));
    // Decrypts in pieces of 16 what was encrypted in pieces of 8: how a stream is cut into whole
    // blocks must not change the result.
    EXPECT_EQ(CryptPieces(*back, wire, 16), plain);
    // Numbers without an SSH1 cipher here give null; 2 and 6 above are DES and Blowfish.
    EXPECT_FALSE(CreateSsh1Cipher(3));
}

}  // namespace
