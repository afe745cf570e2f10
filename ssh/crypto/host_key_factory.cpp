#include <new>
#include <string_view>

#include "ssh/crypto/ssh_host_key.h"
#include "ssh/crypto/ssh_reader.h"

std::unique_ptr<IDvSshHostKeyMethod> CreateHostKeyMethod(const char* name) {
    if (!name) return nullptr;
    const std::string_view wanted(name);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(wanted.data()), wanted.size());
    if (EqualsIgnoringCase(bytes, "ssh-rsa"))
        return std::unique_ptr<IDvSshHostKeyMethod>(new (std::nothrow) IDvSshHostKeyRsa);
    if (EqualsIgnoringCase(bytes, "ssh-dss"))
        return std::unique_ptr<IDvSshHostKeyMethod>(new (std::nothrow) IDvSshHostKeyDss);
    return nullptr;
}
