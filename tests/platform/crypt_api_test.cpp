// The CryptoAPI subset: providers and their errors, AES keys against FIPS-197 and SP 800-38A
// with the platform's chaining and padding rules, SHA-1 hashes, and use from many threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypt.h"
#include "platform/errors.h"
#include "platform/kernel.h"

namespace {

using Bytes = std::vector<BYTE>;

// Takes two digits at a time and stops at the terminator or before a lone last digit. OR-ing with
// 0x20 folds upper case to lower, so "2B" and "2b" both give 2 << 4 | 11 = 43. Characters are not
// checked, so callers pass hex digits only.
Bytes Hex(const char* hex) {
    Bytes out;
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (; hex[0] && hex[1]; hex += 2) out.push_back(BYTE(digit(hex[0]) << 4 | digit(hex[1])));
    return out;
}

std::string ToHex(const BYTE* data, size_t n) {
    std::string out;
    // Two digits and the terminator that snprintf writes.
    char digits[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        out += digits;
    }
    return out;
}

// The tests use sizeof on these arrays as the expected byte count, terminator included: 35 units
// or 70 bytes here, 34 units or 68 bytes for kAes. They must stay arrays, because sizeof a pointer
// would give its own size.
constexpr char16_t kBase[] = u"Pelican Base Cryptographic Service";
constexpr char16_t kAes[] = u"Pelican AES Cryptographic Service";

// EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
// value. After a failure the test therefore runs on with whatever handle came back. The caller
// releases the handle.
HCRYPTPROV Acquire(LPCWSTR name, DWORD type) {
    HCRYPTPROV provider = 0;
    EXPECT_TRUE(CryptAcquireContextW(&provider, nullptr, name, type, CRYPT_VERIFYCONTEXT));
    return provider;
}

// Lays out a plaintext key blob: the 8-byte header, a DWORD with the key length, then the key, so
// 16 key bytes make 28. The length field comes from declared and not from key.size(), which lets a
// test build a blob whose two sizes disagree.
Bytes KeyBlob(ALG_ID algorithm, const Bytes& key, DWORD declared) {
    Bytes blob(sizeof(BLOBHEADER) + sizeof(DWORD) + key.size());
    const BLOBHEADER header = {PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, algorithm};
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, &declared, sizeof declared);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!key.empty()) std::memcpy(blob.data() + sizeof header + sizeof declared, key.data(), key.size());
    return blob;
}

// Every length other than 16 and 24 falls through to AES-256, so a well-formed blob needs 16, 24
// or 32 bytes here.
ALG_ID AesAlgorithm(size_t bytes) {
    return bytes == 16 ? CALG_AES_128 : bytes == 24 ? CALG_AES_192 : CALG_AES_256;
}

// The declared length is the real one, so the import is expected to succeed. The caller destroys
// the key.
HCRYPTKEY Import(HCRYPTPROV provider, const Bytes& key) {
    const Bytes blob = KeyBlob(AesAlgorithm(key.size()), key, DWORD(key.size()));
    HCRYPTKEY handle = 0;
    EXPECT_TRUE(CryptImportKey(provider, blob.data(), DWORD(blob.size()), 0, 0, &handle));
    return handle;
}

class Crypt : public ::testing::Test {
  protected:
    // The provider list outlives a single test, so it is put back after each one, even when an
    // ASSERT has left the test body early.
    void TearDown() override { platform::SetCryptProviders(platform::DefaultCryptProviders()); }
};

TEST_F(Crypt, EnumerationSizesNamesAndEnd) {
    DWORD type = 0, bytes = 0;
    // With no name buffer the call succeeds and reports the bytes needed.
    ASSERT_TRUE(CryptEnumProvidersW(0, nullptr, 0, &type, nullptr, &bytes));
    EXPECT_EQ(type, PROV_RSA_FULL);
    EXPECT_EQ(bytes, sizeof kBase);
    // Four units are 8 bytes, too few for the 70 of the first name. The call fails but still
    // stores the full size, so a caller can allocate and try again.
    WCHAR small[4];
    DWORD smallBytes = sizeof small;
    EXPECT_FALSE(CryptEnumProvidersW(0, nullptr, 0, &type, small, &smallBytes));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(smallBytes, sizeof kBase);
    WCHAR name[64];
    bytes = sizeof name;
    ASSERT_TRUE(CryptEnumProvidersW(1, nullptr, 0, &type, name, &bytes));
    EXPECT_EQ(std::u16string(name), kAes);
    EXPECT_EQ(type, PROV_RSA_AES);
    // The default list has two providers, at 0 and 1, so index 2 is the end.
    EXPECT_FALSE(CryptEnumProvidersW(2, nullptr, 0, &type, name, &bytes));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    DWORD reserved = 0;
    EXPECT_FALSE(CryptEnumProvidersW(0, &reserved, 0, &type, name, &bytes));
}

TEST_F(Crypt, AcquisitionRulesAndProviderParameters) {
    HCRYPTPROV provider = 0;
    struct Failure {
        LPCWSTR container;
        LPCWSTR name;
        DWORD type;
        DWORD flags;
        DWORD error;
    };
    // The rows are, in order: no verify-only flag, a named container, a known name with the wrong
    // type, an unknown name, and a type that no provider has. Each has its own error code, so the
    // order of the checks inside the call matters when a request breaks several rules.
    const Failure kFailures[] = {
        {nullptr, kAes, PROV_RSA_AES, 0, NTE_BAD_FLAGS},
        {u"keys", kAes, PROV_RSA_AES, CRYPT_VERIFYCONTEXT, NTE_BAD_KEYSET},
        {nullptr, kAes, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, NTE_PROV_TYPE_NO_MATCH},
        {nullptr, u"Unknown", PROV_RSA_AES, CRYPT_VERIFYCONTEXT, NTE_KEYSET_NOT_DEF},
        {nullptr, nullptr, 99, CRYPT_VERIFYCONTEXT, NTE_PROV_TYPE_NOT_DEF},
    };
    for (const Failure& f : kFailures) {
        EXPECT_FALSE(CryptAcquireContextW(&provider, f.container, f.name, f.type, f.flags));
        EXPECT_EQ(GetLastError(), f.error);
        EXPECT_EQ(provider, 0u);
    }
    // No name: the first provider of the type. Names ignore case.
    provider = Acquire(nullptr, PROV_RSA_AES);
    WCHAR name[64];
    DWORD bytes = sizeof name;
    ASSERT_TRUE(CryptGetProvParam(provider, PP_NAME, reinterpret_cast<BYTE*>(name), &bytes, 0));
    EXPECT_EQ(std::u16string(name), kAes);
    EXPECT_EQ(bytes, sizeof kAes);
    DWORD type = 0;
    // Two bytes cannot hold a DWORD. The failing call writes the needed size into bytes, which is
    // why the next call can pass the same variable without setting it again.
    bytes = 2;
    EXPECT_FALSE(CryptGetProvParam(provider, PP_PROVTYPE, reinterpret_cast<BYTE*>(&type), &bytes, 0));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    ASSERT_TRUE(CryptGetProvParam(provider, PP_PROVTYPE, reinterpret_cast<BYTE*>(&type), &bytes, 0));
    EXPECT_EQ(type, PROV_RSA_AES);
    HCRYPTPROV lower = Acquire(u"pelican aes cryptographic service", PROV_RSA_AES);
    // Each acquisition gives a handle of its own, even for the same provider, so releasing one
    // leaves the other valid for the release that follows.
    EXPECT_NE(lower, provider);
    EXPECT_TRUE(CryptReleaseContext(lower, 0));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
    EXPECT_FALSE(CryptReleaseContext(provider, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_UID);
    EXPECT_FALSE(CryptGetProvParam(provider, PP_NAME, nullptr, &bytes, 0));
}

TEST_F(Crypt, AesBlockCipherMatchesFips197) {
    const struct {
        const char* key;
        const char* encrypted;
    } kVectors[] = {
        // FIPS-197 appendix C.1, C.2, C.3: plaintext 00112233445566778899aabbccddeeff.
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    HCRYPTPROV provider = Acquire(kAes, PROV_RSA_AES);
    for (const auto& v : kVectors) {
        HCRYPTKEY key = Import(provider, Hex(v.key));
        // The published vectors are for single blocks. ECB encrypts each block by itself, so no IV
        // or earlier block enters the result.
        const DWORD ecb = CRYPT_MODE_ECB;
        ASSERT_TRUE(CryptSetKeyParam(key, KP_MODE, reinterpret_cast<const BYTE*>(&ecb), 0));
        Bytes block = Hex("00112233445566778899aabbccddeeff");
        DWORD length = 16;
        // Final is FALSE, so no padding is added: 16 bytes go in and 16 come out, in place, and a
        // 16-byte buffer is enough.
        ASSERT_TRUE(CryptEncrypt(key, 0, FALSE, 0, block.data(), &length, 16));
        EXPECT_EQ(ToHex(block.data(), 16), v.encrypted);
        ASSERT_TRUE(CryptDecrypt(key, 0, FALSE, 0, block.data(), &length));
        EXPECT_EQ(ToHex(block.data(), 16), "00112233445566778899aabbccddeeff");
        EXPECT_TRUE(CryptDestroyKey(key));
        EXPECT_FALSE(CryptDestroyKey(key));
        EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
    }
    CryptReleaseContext(provider, 0);
}

TEST_F(Crypt, CbcChainsAcrossCallsUntilFinalAndPads) {
    // SP 800-38A F.2.1, first two blocks.
    const Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const char* expected = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2";
    HCRYPTPROV provider = Acquire(kAes, PROV_RSA_AES);
    HCRYPTKEY key = Import(provider, Hex("2b7e151628aed2a6abf7158809cf4f3c"));
    // Releasing the provider leaves its keys usable.
    CryptReleaseContext(provider, 0);
    const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
    // No mode is set here: an imported key starts in CBC, and the expected text below depends on
    // that.
    ASSERT_TRUE(CryptSetKeyParam(key, KP_IV, iv.data(), 0));
    Bytes data = plain;
    DWORD length = 16;
    ASSERT_TRUE(CryptEncrypt(key, 0, FALSE, 0, data.data(), &length, 16));
    // The second block is chained to the cipher block left by the first call. Starting again from
    // the IV would give a different second half.
    ASSERT_TRUE(CryptEncrypt(key, 0, FALSE, 0, data.data() + 16, &length, 16));
    EXPECT_EQ(ToHex(data.data(), 32), expected);

    // Final: a whole block of padding after 32 bytes; the size query and a short buffer.
    ASSERT_TRUE(CryptSetKeyParam(key, KP_IV, iv.data(), 0));
    length = 32;
    // The IV was set again because the calls without Final had moved the chain on. A null buffer
    // only asks for the size: padding adds 1 to 16 bytes, so 32 becomes 48.
    ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, nullptr, &length, 0));
    EXPECT_EQ(length, 48u);
    Bytes padded = plain;
    padded.resize(48);
    // The length is both input and output, and the query left 48 in it, so it is set back to the
    // message size before every call.
    length = 32;
    // Room for 40 bytes holds the message but not its padding. Neither this failure nor the size
    // query may move the chain, or the successful call below would not give the expected blocks.
    EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, padded.data(), &length, 40));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(length, 48u);
    length = 32;
    ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, padded.data(), &length, 48));
    EXPECT_EQ(length, 48u);
    EXPECT_EQ(ToHex(padded.data(), 32), expected);
    // After Final the chaining starts again at the IV: the same message encrypts the same.
    Bytes again = plain;
    again.resize(48);
    length = 32;
    ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, again.data(), &length, 48));
    EXPECT_EQ(again, padded);
    // Decrypt with Final strips the padding; a damaged pad is refused.
    length = 48;
    ASSERT_TRUE(CryptDecrypt(key, 0, TRUE, 0, padded.data(), &length));
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(Bytes(padded.begin(), padded.begin() + 32), plain);
    // Byte 47 lies in the last cipher block, the one that holds only padding. Changing one bit
    // there scrambles that whole block on decryption, so the pad no longer reads as 16 bytes of
    // value 16.
    again[47] ^= 1;
    length = 48;
    EXPECT_FALSE(CryptDecrypt(key, 0, TRUE, 0, again.data(), &length));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    // Without Final only whole blocks go.
    length = 15;
    // The buffer has room for 32 bytes, so the refusal comes from the length of 15 and not from
    // lack of space.
    EXPECT_FALSE(CryptEncrypt(key, 0, FALSE, 0, data.data(), &length, 32));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    length = 0;
    // Padded text has at least one block, so an empty message cannot be a final one.
    EXPECT_FALSE(CryptDecrypt(key, 0, TRUE, 0, data.data(), &length));
    CryptDestroyKey(key);
    length = 16;
    EXPECT_FALSE(CryptEncrypt(key, 0, FALSE, 0, data.data(), &length, 16));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
}

TEST_F(Crypt, KeyBlobsAreCheckedBeforeUse) {
    HCRYPTPROV aes = Acquire(kAes, PROV_RSA_AES);
    HCRYPTPROV base = Acquire(kBase, PROV_RSA_FULL);
    const Bytes key(16, 7);
    struct Case {
        HCRYPTPROV provider;
        Bytes blob;
        DWORD error;
    };
    // The first two bytes of the blob are the header's type and version. Each of these blobs has
    // just one of them changed, so the error can be tied to that field.
    Bytes badType = KeyBlob(CALG_AES_128, key, 16);
    badType[0] = 7;
    Bytes badVersion = KeyBlob(CALG_AES_128, key, 16);
    badVersion[1] = 1;
    // The fixed part of a blob is 8 + 4 = 12 bytes, so the blob of 11 is one byte too short to
    // read a key length from. The AES-256 row declares 16 bytes where that algorithm takes 32.
    const Case kCases[] = {
        {base, KeyBlob(CALG_AES_128, key, 16), NTE_BAD_ALGID},  // no AES in the base provider
        {aes, KeyBlob(CALG_SHA1, key, 16), NTE_BAD_ALGID},
        {aes, KeyBlob(CALG_AES_256, key, 16), NTE_BAD_DATA},           // size does not fit the algorithm
        {aes, KeyBlob(CALG_AES_128, Bytes(15, 7), 16), NTE_BAD_DATA},  // blob shorter than the key
        {aes, Bytes(11, 0), NTE_BAD_DATA},
        {aes, badType, NTE_BAD_TYPE},
        {aes, badVersion, NTE_BAD_VER},
    };
    for (const Case& c : kCases) {
        // Starts at a value other than zero, so the check below shows that a failed import clears
        // the handle.
        HCRYPTKEY handle = 5;
        EXPECT_FALSE(CryptImportKey(c.provider, c.blob.data(), DWORD(c.blob.size()), 0, 0, &handle));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(handle, 0u);
    }
    HCRYPTKEY handle = Import(aes, key);
    const DWORD badMode = 9;
    EXPECT_FALSE(CryptSetKeyParam(handle, KP_MODE, reinterpret_cast<const BYTE*>(&badMode), 0));
    // A provider handle is not a key handle.
    EXPECT_FALSE(CryptDestroyKey(aes));
    CryptDestroyKey(handle);
    CryptReleaseContext(aes, 0);
    CryptReleaseContext(base, 0);
}

TEST_F(Crypt, Sha1HashesMatchFips180AndFinishOnce) {
    HCRYPTPROV provider = Acquire(kBase, PROV_RSA_FULL);
    HCRYPTHASH hash = 0;
    EXPECT_FALSE(CryptCreateHash(provider, CALG_AES_128, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash));
    // The message "abc" arrives in two pieces, so the digest matches only if the hash keeps its
    // state between calls.
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("a"), 1, 0));
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("bc"), 2, 0));
    DWORD size = 0, bytes = sizeof size;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &bytes, 0));
    EXPECT_EQ(size, 20u);
    BYTE value[20];
    // One byte short of a digest. The failure stores 20 in bytes for the next call and leaves the
    // hash able to give its value.
    bytes = 19;
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, value, &bytes, 0));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value, &bytes, 0));
    EXPECT_EQ(ToHex(value, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");  // FIPS 180-2 "abc"
    // Reading the value finished the hash, so more data is refused, while the value can still be
    // read again.
    EXPECT_FALSE(CryptHashData(hash, value, 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value, &bytes, 0));  // the value stays
    EXPECT_EQ(ToHex(value, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_TRUE(CryptDestroyHash(hash));
    EXPECT_FALSE(CryptDestroyHash(hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
    CryptReleaseContext(provider, 0);
}

TEST_F(Crypt, ScriptedProvidersLimitWhatCanBeDone) {
    // Replaces the whole list. The single provider has neither random numbers nor hashes, and
    // takes only 16-byte keys, as the calls below show.
    platform::SetCryptProviders({{u"Limited", PROV_RSA_AES, false, false, {16}}});
    HCRYPTPROV provider = Acquire(u"Limited", PROV_RSA_AES);
    BYTE random[4];
    EXPECT_FALSE(CryptGenRandom(provider, sizeof random, random));
    HCRYPTHASH hash = 0;
    EXPECT_FALSE(CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash));
    HCRYPTKEY key = Import(provider, Bytes(16, 1));
    EXPECT_NE(key, 0u);
    // This blob is well formed, with 24 bytes for AES-192, so only the provider's key sizes can be
    // the reason for refusing it.
    const Bytes blob = KeyBlob(CALG_AES_192, Bytes(24, 1), 24);
    HCRYPTKEY large = 0;
    EXPECT_FALSE(CryptImportKey(provider, blob.data(), DWORD(blob.size()), 0, 0, &large));
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
    HCRYPTPROV gone = 0;
    EXPECT_FALSE(CryptAcquireContextW(&gone, nullptr, kAes, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
}

TEST_F(Crypt, ThreadsUseTheirOwnKeysAndHashesAtOnce) {
    HCRYPTPROV provider = Acquire(kAes, PROV_RSA_AES);
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates under them. Each thread
    // writes just its own element, and no lock is needed.
    std::vector<std::string> results(8);
    for (int t = 0; t < 8; ++t) {
        // The loop variable is captured by value because it changes while the threads run. The
        // rest is captured by reference and outlives them, since they are joined below.
        threads.emplace_back([&, t] {
            HCRYPTKEY key = Import(provider, Bytes(32, BYTE(t)));
            HCRYPTHASH hash = 0;
            CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash);
            Bytes data(64, 0);
            for (int round = 0; round < 200; ++round) {
                DWORD length = 64;
                // Each round encrypts the previous round's output in place, and the CBC chain runs
                // on across rounds. State mixed up between threads in any round would thus carry
                // through to the final digest.
                CryptEncrypt(key, 0, FALSE, 0, data.data(), &length, 64);
                CryptHashData(hash, data.data(), 64, 0);
                // These bytes never enter the hash. They add calls on the shared provider, and the
                // run on one thread can leave them out.
                BYTE random[8];
                CryptGenRandom(provider, sizeof random, random);
            }
            BYTE value[20];
            DWORD bytes = 20;
            CryptGetHashParam(hash, HP_HASHVAL, value, &bytes, 0);
            results[size_t(t)] = ToHex(value, 20);
            CryptDestroyHash(hash);
            CryptDestroyKey(key);
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Same work on one thread gives the same values.
    for (int t = 0; t < 8; t += 7) {
        HCRYPTKEY key = Import(provider, Bytes(32, BYTE(t)));
        HCRYPTHASH hash = 0;
        ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash));
        Bytes data(64, 0);
        for (int round = 0; round < 200; ++round) {
            DWORD length = 64;
            CryptEncrypt(key, 0, FALSE, 0, data.data(), &length, 64);
            CryptHashData(hash, data.data(), 64, 0);
        }
        BYTE value[20];
        DWORD bytes = 20;
        CryptGetHashParam(hash, HP_HASHVAL, value, &bytes, 0);
        EXPECT_EQ(results[size_t(t)], ToHex(value, 20));
        CryptDestroyHash(hash);
        CryptDestroyKey(key);
    }
    CryptReleaseContext(provider, 0);
}

}  // namespace
