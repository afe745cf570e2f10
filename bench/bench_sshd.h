// What the benchmarks against OpenSSH's server share: a folder of the run's own that is also the
// engine's device root, an RSA key in its ssh\keys folder that both clients log in to root with,
// and the server started with that key authorised, the benchmark's methods alone enabled and
// re-keying left to its defaults. Both clients are held to the same key exchange, host-key
// method, cipher, MAC and user signature (rsa-sha2-512, which the engine takes from the
// server's server-sig-algs), the server too, so that neither does dearer work.
// Nothing of the machine changes: the server runs in a mount namespace of its own (sshd.sh),
// and logging in to root with the run's own key needs no account of the tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_runs.h"
#include "platform/files.h"
#include "ssh/options/method_names.h"
#include "ssh/options/ssh_options.h"
#include "tests/peers/peer.h"

namespace bench {

inline constexpr char kKex[] = "diffie-hellman-group14-sha1";
inline constexpr char kHostKey[] = "ssh-rsa";
inline constexpr char kUserSignature[] = "rsa-sha2-512";
inline constexpr char kUser[] = "root";

// Fills a method array of one kind with the named method alone; exits on an unknown name.
inline void OnlyMethod(uint8_t* slots, int count, const char* const* table, const char* name) {
    uint8_t index = kNoMethod;
    for (uint8_t i = 0; table[i] && index == kNoMethod; ++i)
        if (std::string(table[i]) == name) index = i;
    if (index == kNoMethod) {
        std::fprintf(stderr, "unknown method %s\n", name);
        std::exit(2);
    }
    std::fill(slots, slots + count, kNoMethod);
    slots[0] = index;
}

// The engine's method arrays hold the benchmark's methods alone, with public-key login.
inline void ChooseEngineMethods(uint8_t* methods, const char* cipher, const char* mac) {
    OnlyMethod(methods + kSsh2KexOffset, kSsh2KexSlots, kSsh2KexNames, kKex);
    OnlyMethod(methods + kSsh2HostKeyOffset, kSsh2HostKeySlots, kSsh2HostKeyNames, kHostKey);
    OnlyMethod(methods + kSsh2CipherOffset, kSsh2CipherSlots, kSsh2CipherNames, cipher);
    OnlyMethod(methods + kSsh2MacOffset, kSsh2MacSlots, kSsh2MacNames, mac);
    OnlyMethod(methods + kSsh2UserAuthOffset, kSsh2UserAuthSlots, kSsh2UserAuthNames, "publickey");
    OnlyMethod(methods + kSsh2CompressionOffset, kSsh2CompressionSlots, kSsh2CompressionNames, "none");
}

// The OpenSSH client's options (ssh, scp and sftp take them alike) for the same methods.
inline std::vector<std::string> OpenSshOptions(const std::string& key, const char* cipher, const char* mac) {
    std::vector<std::string> options{"-F", "/dev/null", "-i", key, "-o", "IdentitiesOnly=yes"};
    for (const std::string& option :
         {std::string("BatchMode=yes"), std::string("StrictHostKeyChecking=no"),
          std::string("UserKnownHostsFile=/dev/null"), std::string("LogLevel=ERROR"),
          std::string("KexAlgorithms=") + kKex, std::string("HostKeyAlgorithms=") + kHostKey,
          std::string("PubkeyAcceptedAlgorithms=") + kUserSignature, std::string("Ciphers=") + cipher,
          std::string("MACs=") + mac, std::string("Compression=no")}) {
        options.push_back("-o");
        options.push_back(option);
    }
    return options;
}

struct BenchSshd {
    static inline std::string removedAtExit;
    std::string folder;  // the device root; removed at the end
    std::string key;     // the private key file both clients log in with
    std::unique_ptr<peers::Peer> sshd;

    // ciphers and macs: the server's lists (comma-separated). False, with the reason printed,
    // when something cannot be had.
    bool Start(const char* name, const std::string& ciphers, const std::string& macs,
               std::vector<std::string> extra = {}) {
        std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        folder = pattern;
        // Removed once more at exit: the platform's thread-exit handlers, which run after main
        // has returned, open the device root again (and so would make its standard folders anew).
        removedAtExit = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removedAtExit, ignored);
        });
        chmod(folder.c_str(), 0755);
        std::filesystem::create_directories(folder + "/ssh/keys");
        key = folder + "/ssh/keys/bench_rsa";
        if (std::system(("ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -f " + key).c_str()) != 0) {
            std::fprintf(stderr, "%s: ssh-keygen failed\n", name);
            return false;
        }
        std::vector<std::string> options{"RekeyLimit=default none",
                                         "AuthorizedKeysFile=" + key + ".pub",
                                         "PermitRootLogin=prohibit-password",
                                         "PasswordAuthentication=no",
                                         std::string("KexAlgorithms=") + kKex,
                                         std::string("HostKeyAlgorithms=") + kHostKey,
                                         std::string("PubkeyAcceptedAlgorithms=") + kUserSignature,
                                         "Ciphers=" + ciphers,
                                         "MACs=" + macs,
                                         "LogLevel=ERROR"};
        options.insert(options.end(), extra.begin(), extra.end());
        std::string error;
        sshd = peers::Peer::Start("sshd.sh", options, &error);
        if (!sshd) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return false;
        }
        platform::SetDeviceRoot(folder.c_str());
        return true;
    }
    ~BenchSshd() {
        sshd.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

}  // namespace bench
