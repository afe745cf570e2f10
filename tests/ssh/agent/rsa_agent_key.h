// An RSA key as the login agent holds it, made at test time: the SSH2 public key blob (the
// agent's key) and the agent blob (its value: kind byte 1, then n, e, d, iqmp, p, q).
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <string>
#include <vector>

struct RsaAgentKey {
    using Bytes = std::vector<uint8_t>;

    explicit RsaAgentKey(int bits) : key(EVP_RSA_gen(unsigned(bits))) {
        if (!key) return;
        const std::string type = "ssh-rsa";
        Put(blob, Bytes(type.begin(), type.end()));
        Put(blob, Number(OSSL_PKEY_PARAM_RSA_E, true));
        Put(blob, Number(OSSL_PKEY_PARAM_RSA_N, true));
        value.push_back(1);
        for (const char* name : {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D,
                                 OSSL_PKEY_PARAM_RSA_COEFFICIENT1, OSSL_PKEY_PARAM_RSA_FACTOR1,
                                 OSSL_PKEY_PARAM_RSA_FACTOR2})
            Put(value, Number(name, false));
    }
    ~RsaAgentKey() { EVP_PKEY_free(key); }
    RsaAgentKey(const RsaAgentKey&) = delete;
    RsaAgentKey& operator=(const RsaAgentKey&) = delete;

    EVP_PKEY* key;
    Bytes blob;
    Bytes value;

  private:
    static void Put(Bytes& out, const Bytes& bytes) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(bytes.size() >> shift));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // Unsigned big-endian bytes, with a leading zero when the top bit is set (an SSH mpint).
    Bytes Number(const char* name, bool mpint) const {
        BIGNUM* n = nullptr;
        EVP_PKEY_get_bn_param(key, name, &n);
        Bytes out(size_t(BN_num_bytes(n)));
        BN_bn2bin(n, out.data());
        BN_clear_free(n);
        if (mpint && !out.empty() && (out[0] & 0x80)) out.insert(out.begin(), 0);
        return out;
    }
};
