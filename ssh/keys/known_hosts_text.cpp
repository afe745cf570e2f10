#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "ssh/keys/known_hosts.h"

bool FormatKnownHostName(const char* host, int32_t hostLength, int32_t port, IDvByteString& out) {
    if (port == 22) return false;
    char suffix[24];
    const int n = std::snprintf(suffix, sizeof suffix, "]:%u", unsigned(port));
    out.Assign("[", 1);
    out.Append(host, hostLength);
    out.Append(suffix, n);
    return true;
}

void FormatFingerprint(char* out, const BYTE* digest) {
    static const char kDigits[] = "0123456789abcdef";
    char* o = out;
    for (int i = 0; i < 16; ++i) {
        if (i > 0) *o++ = ':';
        *o++ = kDigits[digest[i] >> 4];
        *o++ = kDigits[digest[i] & 15];
    }
    *o = '\0';
}

void FormatSsh1Fingerprint(char* out, const BIGNUM* modulus, const BIGNUM* exponent) {
    BYTE digest[16] = {};
    if (modulus && exponent) {
        const int nBytes = BN_num_bytes(modulus);
        const int eBytes = BN_num_bytes(exponent);
        std::unique_ptr<BYTE[]> bytes(new BYTE[size_t(nBytes + eBytes) + 1]);
        BN_bn2bin(modulus, bytes.get());
        BN_bn2bin(exponent, bytes.get() + nBytes);
        unsigned int length = 0;
        if (EVP_Digest(bytes.get(), size_t(nBytes + eBytes), digest, &length, EVP_md5(), nullptr) != 1)
            std::fill(digest, digest + 16, BYTE(0));
    }
    FormatFingerprint(out, digest);
}

int32_t BignumToDecimal(const BIGNUM* number, IDvByteString& out) {
    out.Assign("", 0);
    char* text = number ? BN_bn2dec(number) : nullptr;
    if (!text) return 0;
    out.Assign(text, -1);
    OPENSSL_free(text);
    return out.length;
}
