// An RSA key pair "lab" in a data home's keys folder, and a host folder of the test's own that
// holds its public half as authorized_keys, readable by the test account.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// The host folder of authorized_keys, removed with its holder.
struct AuthorizedKeysFolder {
    std::string path;
    AuthorizedKeysFolder() = default;
    AuthorizedKeysFolder(const AuthorizedKeysFolder&) = delete;
    AuthorizedKeysFolder& operator=(const AuthorizedKeysFolder&) = delete;
    ~AuthorizedKeysFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// The folder made for authorized_keys, or empty when a step failed.
inline std::string MakeLabKeyPair(const std::string& keysFolder) {
    std::filesystem::create_directories(keysFolder);
    char pattern[] = "/tmp/lab-key-XXXXXX";
    if (!mkdtemp(pattern)) return {};
    const std::string authorized = pattern;
    const std::string command = "ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -f '" + keysFolder +
                                "/lab' && cp '" + keysFolder + "/lab.pub' '" + authorized +
                                "/authorized_keys' && chmod 755 '" + authorized + "' && chmod 644 '" +
                                authorized + "/authorized_keys'";
    if (std::system(command.c_str()) != 0) return {};
    return authorized;
}
