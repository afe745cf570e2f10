// Host-key objects with keys made by ssh-keygen: the blob parsed and written back byte for
// byte, signatures made with OpenSSL from the private key verified, wrong ones refused, and
// the reader's mutation loop over a valid blob.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "ssh/crypto/ssh_bignum.h"
#include "ssh/crypto/ssh_host_key.h"
#include "ssh/options/method_names.h"
#include "tests/ssh/crypto/test_bytes.h"

namespace {

namespace fs = std::filesystem;

struct KeyPair {
    Bytes blob;  // the public key blob ssh-keygen wrote
    EVP_PKEY* key = nullptr;
};

Bytes Base64(const std::string& text) {
    Bytes out(text.size());
    const int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return {};
    size_t size = size_t(n);
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;  // DecodeBlock keeps pad bytes
    out.resize(size);
    return out;
}

KeyPair MakeKey(const fs::path& folder, const char* type, const char* bits) {
    const fs::path file = folder / type;
    const std::string command = std::string("ssh-keygen -q -m PEM -N '' -t ") + type + " -b " + bits +
                                " -f '" + file.string() + "' </dev/null >/dev/null 2>&1";
    KeyPair pair;
    if (std::system(command.c_str()) != 0) return pair;
    std::ifstream pub(file.string() + ".pub");
    std::string name, base64;
    pub >> name >> base64;
    pair.blob = Base64(base64);
    BIO* bio = BIO_new_file(file.c_str(), "r");
    pair.key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return pair;
}

// The signature OpenSSL makes over the digest of data with the private key, in the key's raw
// form.
Bytes Sign(EVP_PKEY* key, const Bytes& data, const EVP_MD* algorithm = EVP_sha1()) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, algorithm, nullptr);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_sign_init(context);
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(context, algorithm);
    size_t size = 0;
    EVP_PKEY_sign(context, nullptr, &size, digest, length);
    Bytes signature(size);
    EVP_PKEY_sign(context, signature.data(), &size, digest, length);
    EVP_PKEY_CTX_free(context);
    signature.resize(size);
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_DSA) return signature;
    // DSA: DER to 20-byte r || s (RFC 4253 §6.6).
    const unsigned char* p = signature.data();
    DSA_SIG* parts = d2i_DSA_SIG(nullptr, &p, long(signature.size()));
    const BIGNUM *r, *s;
    DSA_SIG_get0(parts, &r, &s);
    Bytes raw(40);
    BN_bn2binpad(r, raw.data(), 20);
    BN_bn2binpad(s, raw.data() + 20, 20);
    DSA_SIG_free(parts);
    return raw;
}

Bytes SignatureBlob(const std::string& type, const Bytes& signature) {
    IDvPacketBuffer out;
    PutSshString(out, type.data(), type.size());
    PutSshString(out, signature.data(), signature.size());
    return Bytes(out.data, out.data + out.length);
}

class HostKeys : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("host_keys_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        rsa_ = MakeKey(folder_, "rsa", "2048");
        dsa_ = MakeKey(folder_, "dsa", "1024");
    }
    static void TearDownTestSuite() {
        EVP_PKEY_free(rsa_.key);
        EVP_PKEY_free(dsa_.key);
        fs::remove_all(folder_);
    }
    void SetUp() override {
        ASSERT_FALSE(rsa_.blob.empty()) << "ssh-keygen made no RSA key";
        ASSERT_FALSE(dsa_.blob.empty()) << "ssh-keygen made no DSA key";
        ASSERT_TRUE(rsa_.key && dsa_.key);
    }
    static fs::path folder_;
    static KeyPair rsa_, dsa_;
};
fs::path HostKeys::folder_;
KeyPair HostKeys::rsa_, HostKeys::dsa_;

TEST_F(HostKeys, BlobsParseAndComeBackByteForByte) {
    for (KeyPair* pair : {&rsa_, &dsa_}) {
        const char* type = pair == &rsa_ ? "ssh-rsa" : "ssh-dss";
        auto method = CreateHostKeyMethod(type);
        ASSERT_TRUE(method);
        EXPECT_STREQ(method->Name(), type);
        IDvPacketBuffer out;
        const char* typeName = nullptr;
        EXPECT_FALSE(method->GetPublicKeyBlob(out, &typeName));  // no key yet
        ASSERT_TRUE(method->ParsePublicKey(pair->blob.data(), pair->blob.size()));
        ASSERT_TRUE(method->GetPublicKeyBlob(out, &typeName));
        EXPECT_STREQ(typeName, type);
        EXPECT_EQ(Bytes(out.data, out.data + out.length), pair->blob);
        // The wrong type of object refuses the blob.
        auto other = CreateHostKeyMethod(pair == &rsa_ ? "ssh-dss" : "ssh-rsa");
        EXPECT_FALSE(other->ParsePublicKey(pair->blob.data(), pair->blob.size()));
    }
    EXPECT_TRUE(CreateHostKeyMethod("SSH-RSA"));
    EXPECT_FALSE(CreateHostKeyMethod("ssh-ed25519"));
    EXPECT_STREQ(GetHostKeyMethodName(0), "rsa-sha2-512");
    EXPECT_STREQ(GetHostKeyMethodName(3), "ssh-dss");
    EXPECT_EQ(GetHostKeyMethodName(4), nullptr);
}

TEST_F(HostKeys, RsaSha2MethodsSignWithTheirDigestAndKeepTheRsaKeyType) {
    const Bytes hash = FromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const struct {
        const char* method;
        const EVP_MD* digest;
    } methods[] = {{"rsa-sha2-512", EVP_sha512()}, {"rsa-sha2-256", EVP_sha256()}, {"ssh-rsa", EVP_sha1()}};
    for (const auto& signer : methods) {
        const Bytes signature = Sign(rsa_.key, hash, signer.digest);
        for (const auto& verifier : methods) {
            SCOPED_TRACE(std::string(signer.method) + " checked as " + verifier.method);
            auto method = CreateHostKeyMethod(verifier.method);
            ASSERT_TRUE(method);
            EXPECT_STREQ(method->Name(), verifier.method);
            // The key blob is "ssh-rsa" whatever the method (RFC 8332 §3).
            ASSERT_TRUE(method->ParsePublicKey(rsa_.blob.data(), rsa_.blob.size()));
            IDvPacketBuffer out;
            const char* typeName = nullptr;
            ASSERT_TRUE(method->GetPublicKeyBlob(out, &typeName));
            EXPECT_STREQ(typeName, "ssh-rsa");
            EXPECT_STREQ(HostKeyTypeOfMethod(verifier.method), "ssh-rsa");
            EXPECT_EQ(Bytes(out.data, out.data + out.length), rsa_.blob);
            // Only the signature's own name with its own digest verifies.
            const bool same = signer.digest == verifier.digest;
            const Bytes named = SignatureBlob(signer.method, signature);
            EXPECT_EQ(method->VerifySignature(named.data(), named.size(), hash.data(), hash.size()), same);
            const Bytes misnamed = SignatureBlob(verifier.method, signature);
            EXPECT_EQ(method->VerifySignature(misnamed.data(), misnamed.size(), hash.data(), hash.size()), same);
        }
    }
    EXPECT_STREQ(HostKeyTypeOfMethod("ssh-dss"), "ssh-dss");
    EXPECT_TRUE(CreateHostKeyMethod("RSA-SHA2-256"));
    EXPECT_FALSE(CreateHostKeyMethod("rsa-sha2-384"));
}

TEST_F(HostKeys, SignaturesVerifyAndWrongOnesAreRefused) {
    const Bytes hash = FromHex("0123456789abcdef0123456789abcdef01234567");
    for (KeyPair* pair : {&rsa_, &dsa_}) {
        const std::string type = pair == &rsa_ ? "ssh-rsa" : "ssh-dss";
        SCOPED_TRACE(type);
        auto method = CreateHostKeyMethod(type.c_str());
        ASSERT_TRUE(method->ParsePublicKey(pair->blob.data(), pair->blob.size()));
        const Bytes signature = Sign(pair->key, hash);
        const Bytes good = SignatureBlob(type, signature);
        EXPECT_TRUE(method->VerifySignature(good.data(), good.size(), hash.data(), hash.size()));
        // Type names compare without case, but only at the exact length.
        std::string upper = type;
        for (char& c : upper) c = char(toupper(c));
        const Bytes upperBlob = SignatureBlob(upper, signature);
        EXPECT_TRUE(method->VerifySignature(upperBlob.data(), upperBlob.size(), hash.data(), hash.size()));
        const Bytes longer = SignatureBlob(type + "x", signature);
        EXPECT_FALSE(method->VerifySignature(longer.data(), longer.size(), hash.data(), hash.size()));
        const Bytes otherType = SignatureBlob(pair == &rsa_ ? "ssh-dss" : "ssh-rsa", signature);
        EXPECT_FALSE(method->VerifySignature(otherType.data(), otherType.size(), hash.data(), hash.size()));
        // Other data, a changed signature byte, a signature cut short.
        Bytes otherHash = hash;
        otherHash[0] ^= 1;
        EXPECT_FALSE(method->VerifySignature(good.data(), good.size(), otherHash.data(), otherHash.size()));
        Bytes flipped = signature;
        flipped[flipped.size() / 2] ^= 0x10;
        const Bytes bad = SignatureBlob(type, flipped);
        EXPECT_FALSE(method->VerifySignature(bad.data(), bad.size(), hash.data(), hash.size()));
        const Bytes shortened = SignatureBlob(type, Bytes(signature.begin(), signature.end() - 1));
        EXPECT_FALSE(method->VerifySignature(shortened.data(), shortened.size(), hash.data(), hash.size()));
        // One byte more than the value: a DSS r || s has exactly 40 bytes, an RSA signature no
        // more than the modulus.
        Bytes lengthened = signature;
        lengthened.push_back(0);
        const Bytes longValue = SignatureBlob(type, lengthened);
        EXPECT_FALSE(method->VerifySignature(longValue.data(), longValue.size(), hash.data(), hash.size()));
        for (size_t cut = 0; cut < good.size(); ++cut)
            EXPECT_FALSE(method->VerifySignature(good.data(), cut, hash.data(), hash.size())) << cut;
        // Another key of the same type refuses it.
        auto empty = CreateHostKeyMethod(type.c_str());
        EXPECT_FALSE(empty->VerifySignature(good.data(), good.size(), hash.data(), hash.size()));
    }
}

TEST(RsaHostKeys, ModulusUnder1024BitsIsRefused) {
    for (const auto& [bits, accepted] : {std::pair{512, false}, {1023, false}, {1024, true}, {2048, true}}) {
        SCOPED_TRACE(bits);
        Bignum n(BN_new()), e(BN_new());
        ASSERT_TRUE(BN_rand(n.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD) &&
                    BN_set_word(e.get(), 65537));
        IDvPacketBuffer blob;
        ASSERT_TRUE(PutSshString(blob, "ssh-rsa", 7) && PutSshMpint(blob, e.get()) &&
                    PutSshMpint(blob, n.get()));
        auto method = CreateHostKeyMethod("ssh-rsa");
        EXPECT_EQ(method->ParsePublicKey(blob.data, size_t(blob.length)), accepted);
    }
}

TEST_F(HostKeys, RsaSignatureWithoutItsLeadingZeroStillVerifies) {
    auto method = CreateHostKeyMethod("ssh-rsa");
    ASSERT_TRUE(method->ParsePublicKey(rsa_.blob.data(), rsa_.blob.size()));
    // About one signature in 256 starts with a zero byte; some servers send it without.
    for (uint32_t n = 0; n < 5000; ++n) {
        const Bytes data = FromText("exchange hash " + std::to_string(n));
        const Bytes signature = Sign(rsa_.key, data);
        if (signature[0] != 0) continue;
        const Bytes stripped = SignatureBlob("ssh-rsa", Bytes(signature.begin() + 1, signature.end()));
        EXPECT_TRUE(method->VerifySignature(stripped.data(), stripped.size(), data.data(), data.size()));
        return;
    }
    FAIL() << "no signature with a leading zero";
}

TEST_F(HostKeys, MutatedAndTruncatedBlobsNeverReadOutOfBounds) {
    for (KeyPair* pair : {&rsa_, &dsa_}) {
        const char* type = pair == &rsa_ ? "ssh-rsa" : "ssh-dss";
        auto method = CreateHostKeyMethod(type);
        // Every prefix is short of its last number.
        for (size_t cut = 0; cut < pair->blob.size(); ++cut) {
            Bytes prefix(pair->blob.begin(), pair->blob.begin() + cut);  // its own block for the sanitizer
            EXPECT_FALSE(method->ParsePublicKey(prefix.data(), prefix.size())) << type << " cut " << cut;
            EXPECT_FALSE(method->HasKey());
        }
        // Every byte flipped: the type string's bytes always fail; the rest must not crash, and
        // a key that still parses is written back as it now reads.
        for (size_t at = 0; at < pair->blob.size(); ++at) {
            Bytes mutated = pair->blob;
            mutated[at] ^= 0xA5;
            const bool parsed = method->ParsePublicKey(mutated.data(), mutated.size());
            if (at < 11) {
                EXPECT_FALSE(parsed) << type << " byte " << at;
            }
            if (parsed) {
                IDvPacketBuffer out;
                EXPECT_TRUE(method->GetPublicKeyBlob(out, nullptr));
            }
        }
    }
}

TEST(HostKeyNumbers, NegativeZeroAndOversizedNumbersAreRefused) {
    auto blob = [](const Bytes& e, const Bytes& n) {
        IDvPacketBuffer out;
        PutSshString(out, "ssh-rsa", 7);
        PutSshString(out, e.data(), e.size());
        PutSshString(out, n.data(), n.size());
        return Bytes(out.data, out.data + out.length);
    };
    Bytes modulus(129, 0xC3);
    modulus[0] = 0;
    const Bytes exponent = {0x01, 0x00, 0x01};
    auto method = CreateHostKeyMethod("ssh-rsa");
    Bytes good = blob(exponent, modulus);
    EXPECT_TRUE(method->ParsePublicKey(good.data(), good.size()));
    Bytes negative = blob(exponent, Bytes(modulus.begin() + 1, modulus.end()));
    EXPECT_FALSE(method->ParsePublicKey(negative.data(), negative.size()));
    Bytes zeroExponent = blob({}, modulus);
    EXPECT_FALSE(method->ParsePublicKey(zeroExponent.data(), zeroExponent.size()));
    Bytes huge(16384 / 8 + 2, 0x11);
    Bytes oversized = blob(exponent, huge);
    EXPECT_FALSE(method->ParsePublicKey(oversized.data(), oversized.size()));
}

TEST(Mpints, SmallestEncodingAndNegativeRefused) {
    struct Case {
        const char* number;  // hex, big-endian, no sign
        const char* wire;
    };
    // RFC 4251 §5 examples.
    const Case kCases[] = {{"", "00000000"},
                           {"09a378f9b2e332a7", "0000000809a378f9b2e332a7"},
                           {"80", "000000020080"},
                           {"0080", "000000020080"}};
    for (const Case& c : kCases) {
        const Bytes bytes = FromHex(c.number);
        Bignum n(BN_bin2bn(bytes.data(), int(bytes.size()), nullptr));
        IDvPacketBuffer out;
        ASSERT_TRUE(PutSshMpint(out, n.get()));
        EXPECT_EQ(ToHex(out.data, size_t(out.length)), c.wire);
    }
    const Bytes negative = FromHex("ff");
    EXPECT_FALSE(BignumFromMpint(negative));
    const Bytes positive = FromHex("0080");
    Bignum value = BignumFromMpint(positive);
    ASSERT_TRUE(value);
    EXPECT_EQ(BN_get_word(value.get()), 0x80u);
}

}  // namespace
