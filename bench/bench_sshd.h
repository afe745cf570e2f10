// What the benchmarks against OpenSSH's server share: the test account, a folder of the run's
// own that is also the engine's device root, a key for the OpenSSH client in it, and the server
// started with that key authorised and re-keying left to its defaults.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/files.h"
#include "tests/peers/peer.h"

struct BenchSshd {
    peers::TestAccount account;
    std::string folder;
    std::string key;  // the OpenSSH client's private key file
    std::unique_ptr<peers::Peer> sshd;

    // False, with the reason printed, when something cannot be had.
    bool Start(const char* name) {
        std::string error;
        if (!peers::EnsureTestAccount(&account, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        // The key lies in a folder the server can read as the test account.
        std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        folder = pattern;
        chmod(folder.c_str(), 0755);
        key = folder + "/id_ed25519";
        if (std::system(("ssh-keygen -q -t ed25519 -N '' -f " + key + " && cp " + key + ".pub " + folder +
                         "/authorized_keys && chmod 644 " + folder + "/authorized_keys")
                            .c_str()) != 0)
            return false;
        sshd = peers::Peer::Start(
            "sshd.sh", {"RekeyLimit=default none", "AuthorizedKeysFile=" + folder + "/authorized_keys"}, &error);
        if (!sshd) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        platform::SetDeviceRoot(folder.c_str());
        std::filesystem::create_directories(folder + "/ssh");
        return true;
    }
    ~BenchSshd() {
        sshd.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};
