#include "ssh/crypto/openssl_library.h"

#include <openssl/provider.h>

#include <iterator>

namespace {

constexpr const char* kCipherNames[] = {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC",  "AES-128-CTR",
                                        "AES-192-CTR", "AES-256-CTR", "DES-EDE3-CBC", "BF-CBC",
                                        "CAST5-CBC",   "RC4",         "DES-CBC"};
static_assert(std::size(kCipherNames) == size_t(OpenSslCipher::kCount));

struct FetchedCiphers {
    EVP_CIPHER* ciphers[size_t(OpenSslCipher::kCount)] = {};
};

const FetchedCiphers& Ciphers() {
    // Fetched once for the process and never freed: contexts on other threads may use them
    // until exit.
    static const FetchedCiphers* fetched = [] {
        // Loading "legacy" alone would hide the default provider; both stay loaded.
        OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER_load(nullptr, "legacy");
        auto* table = new FetchedCiphers;
        for (size_t i = 0; i < std::size(kCipherNames); ++i)
            table->ciphers[i] = EVP_CIPHER_fetch(nullptr, kCipherNames[i], nullptr);
        return table;
    }();
    return *fetched;
}

}  // namespace

const EVP_CIPHER* FetchOpenSslCipher(OpenSslCipher which) {
    const size_t index = size_t(which);
    return index < size_t(OpenSslCipher::kCount) ? Ciphers().ciphers[index] : nullptr;
}
