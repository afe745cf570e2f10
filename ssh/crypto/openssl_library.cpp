#include "ssh/crypto/openssl_library.h"

#include <openssl/provider.h>

#include <iterator>

namespace {

constexpr const char* kCipherNames[] = {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC",  "AES-128-CTR",
                                        "AES-192-CTR", "AES-256-CTR", "DES-EDE3-CBC", "BF-CBC",
                                        "CAST5-CBC",   "RC4",         "DES-CBC"};
static_assert(std::size(kCipherNames) == size_t(OpenSslCipher::kCount));

// The ciphers from Blowfish on are in the legacy provider: it is loaded, a shared library of its
// own, only when a session or a key file first asks for one of them.
constexpr size_t kFirstLegacy = size_t(OpenSslCipher::kBlowfishCbc);

struct FetchedCiphers {
    EVP_CIPHER* ciphers[size_t(OpenSslCipher::kCount)] = {};
};

// Fetched once for the process and never freed: contexts on other threads may use them until
// exit.
FetchedCiphers* Fetch(size_t from, size_t to) {
    auto* table = new FetchedCiphers;
    for (size_t i = from; i < to; ++i)
        table->ciphers[i] = EVP_CIPHER_fetch(nullptr, kCipherNames[i], nullptr);
    return table;
}

const FetchedCiphers& DefaultCiphers() {
    static const FetchedCiphers* fetched = [] {
        OSSL_PROVIDER_load(nullptr, "default");
        return Fetch(0, kFirstLegacy);
    }();
    return *fetched;
}

const FetchedCiphers& LegacyCiphers() {
    static const FetchedCiphers* fetched = [] {
        // Loading "legacy" alone would hide the default provider; both stay loaded.
        DefaultCiphers();
        OSSL_PROVIDER_load(nullptr, "legacy");
        return Fetch(kFirstLegacy, std::size(kCipherNames));
    }();
    return *fetched;
}

}  // namespace

const EVP_CIPHER* FetchOpenSslCipher(OpenSslCipher which) {
    const size_t index = size_t(which);
    if (index >= size_t(OpenSslCipher::kCount)) return nullptr;
    return (index < kFirstLegacy ? DefaultCiphers() : LegacyCiphers()).ciphers[index];
}
