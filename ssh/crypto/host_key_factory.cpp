/*
 * Turns a host-key method name, compared without regard to case, into the object that verifies for
 * it, and into the key type its blobs carry. The two lookups differ because several RSA methods
 * share one key type and vary in signature name and digest.
 */
#include <new>
#include <string_view>

#include "ssh/crypto/ssh_host_key.h"
#include "ssh/crypto/ssh_reader.h"

// Null for a null or unknown name, and also when memory is short.
std::unique_ptr<IDvSshHostKeyMethod> CreateHostKeyMethod(const char* name) {
    if (!name) return nullptr;
    const std::string_view wanted(name);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(wanted.data()), wanted.size());
    if (EqualsIgnoringCase(bytes, "ssh-rsa"))
        return std::unique_ptr<IDvSshHostKeyMethod>(new (std::nothrow) IDvSshHostKeyRsa);
    if (EqualsIgnoringCase(bytes, "rsa-sha2-256"))
        return std::unique_ptr<IDvSshHostKeyMethod>(new (std::nothrow) IDvSshHostKeyRsa("rsa-sha2-256", EVP_sha256()));
    if (EqualsIgnoringCase(bytes, "rsa-sha2-512"))
        return std::unique_ptr<IDvSshHostKeyMethod>(new (std::nothrow) IDvSshHostKeyRsa("rsa-sha2-512", EVP_sha512()));
    if (EqualsIgnoringCase(bytes, "ssh-dss"))
        return std::unique_ptr<IDvSshHostKeyMethod>(new (std::nothrow) IDvSshHostKeyDss);
    return nullptr;
}

const char* HostKeyTypeOfMethod(const char* name) {
    if (!name) return nullptr;
    const std::string_view method(name);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(method.data()), method.size());
    if (EqualsIgnoringCase(bytes, "rsa-sha2-256") || EqualsIgnoringCase(bytes, "rsa-sha2-512"))
        return IDvSshHostKeyRsa::kKeyType;
    // Other names, known or not, come back as the caller's own pointer, so the result is valid
    // only as long as name is.
    return name;
}
