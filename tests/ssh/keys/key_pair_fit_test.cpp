// RSA key pairs from PKCS#1 numbers: a pair with a number of another key is refused, the
// genuine pair is kept.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <vector>

#include "ssh/keys/ssh_key.h"

namespace {

EVP_PKEY* Generate() {
    return EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
}

BIGNUM* Number(const EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &number), 1) << name;
    return number;
}

// The numbers of the first key as PKCS#1 DER elements after the SEQUENCE header and the
// version, with `swapped` taken from the second key.
std::vector<BYTE> MixedDer(const EVP_PKEY* first, const EVP_PKEY* second,
                           const std::vector<const char*>& swapped) {
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                           OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                           OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    std::vector<BIGNUM*> numbers;
    for (const char* name : names) {
        bool swap = false;
        for (const char* s : swapped) swap = swap || std::string(s) == name;
        numbers.push_back(Number(swap ? second : first, name));
        OSSL_PARAM_BLD_push_BN(build, name, numbers.back());
    }
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* mixed = nullptr;
    EXPECT_EQ(EVP_PKEY_fromdata_init(context), 1);
    EXPECT_EQ(EVP_PKEY_fromdata(context, &mixed, EVP_PKEY_KEYPAIR, params), 1);
    unsigned char* der = nullptr;
    const int length = i2d_PrivateKey(mixed, &der);
    // SEQUENCE with a two-byte length (30 82 hi lo), then INTEGER 0 (02 01 00).
    constexpr int kHeader = 7;
    EXPECT_GT(length, kHeader);
    EXPECT_EQ(der[1], 0x82);
    std::vector<BYTE> bytes(der + kHeader, der + (length > kHeader ? length : kHeader));
    OPENSSL_free(der);
    EVP_PKEY_free(mixed);
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    for (BIGNUM* number : numbers) BN_free(number);
    return bytes;
}

TEST(KeyPairFit, APrivateExponentOfAnotherModulusIsRefused) {
    EVP_PKEY* first = Generate();
    EVP_PKEY* second = Generate();
    ASSERT_TRUE(first && second);
    const struct {
        std::vector<const char*> swapped;
        bool kept;
    } cases[] = {
        {{}, true},
        {{OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2}, false},
        {{OSSL_PKEY_PARAM_RSA_N}, false},
        // A CRT number of another key: signatures would still verify, but the numbers disagree.
        {{OSSL_PKEY_PARAM_RSA_EXPONENT1}, false},
        {{OSSL_PKEY_PARAM_RSA_COEFFICIENT1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swapped.size());
        const std::vector<BYTE> der = MixedDer(first, second, c.swapped);
        ASSERT_FALSE(der.empty());
        IDvSshKeyRsa key;
        EXPECT_EQ(key.LoadDer(der.data(), int32_t(der.size())), c.kept);
        EXPECT_EQ(key.HasKey(), c.kept);
    }
    EVP_PKEY_free(first);
    EVP_PKEY_free(second);
}

}  // namespace
