// Real servers for the integration tests, started by the scripts of tests/peers on free loopback
// ports. A test program starts each peer it needs once and the peers stop when it exits (a
// watchdog of the script stops them should the program die instead).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace peers {

class Peer {
  public:
    // Runs "<script> start <folder> <this process> <options...>" in a new temporary folder.
    // Null when the script fails; *error then holds its message.
    static std::unique_ptr<Peer> Start(const std::string& script, const std::vector<std::string>& options,
                                       std::string* error);
    // Stops the peer and removes its folder.
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    int Port() const { return port_; }
    int Pid() const { return pid_; }
    const std::string& Folder() const { return folder_; }
    // A "key=value" line the script printed (empty when absent).
    std::string Value(const std::string& key) const;

  private:
    Peer(std::string script, std::string folder) : script_(std::move(script)), folder_(std::move(folder)) {}

    std::string script_;
    std::string folder_;
    std::map<std::string, std::string> values_;
    int port_ = 0;
    int pid_ = 0;
};

// The peer of this script and options, started on first use and kept until the program exits.
// Null when it cannot start; *error then says why.
const Peer* Shared(const std::string& script, const std::vector<std::string>& options, std::string* error);

struct TestAccount {
    std::string user;
    std::string password;
};
// The system account that peers log in to, created when missing (test_account.sh). False when
// it cannot be had; *error then says why.
bool EnsureTestAccount(TestAccount* account, std::string* error);

}  // namespace peers
