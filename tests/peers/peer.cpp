/*
 * Starts and stops helper servers by running shell scripts and reading the key=value lines they
 * print. Start makes a temporary folder, runs the script's start command and takes the port and
 * process id from its output; the destructor runs the script's stop command on that folder, then
 * removes it. Shared keeps started peers in a static map behind a mutex, so the tests of one
 * program reuse a running server. EnsureTestAccount takes the same run-and-parse path for a script
 * that prints a user and a password.
 */
#include "tests/peers/peer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace peers {
namespace {

// Single quotes keep every argument one literal word for the shell.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the command line with the shell; its standard output goes to *output, its standard error
// to this program's. True when it exits with 0.
bool Run(const std::string& commandLine, std::string* output) {
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return false;
    // Reading ends when every holder of the pipe's write end has closed it, so a server that a
    // script leaves running must not keep the script's standard output open.
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    const int status = pclose(pipe);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Splits at the first equals sign, so a=b=c gives a the value b=c. Lines without one are skipped,
// and a repeated key keeps its last value.
std::map<std::string, std::string> KeyValues(const std::string& output) {
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// The shell command that runs a script of tests/peers (through bash, so that a checkout without
// execute bits works too).
std::string ScriptCommand(const std::string& script) {
    return "bash " + Quoted(std::string(PELICAN_SOURCE_DIR) + "/tests/peers/" + script);
}

}  // namespace

std::unique_ptr<Peer> Peer::Start(const std::string& script, const std::vector<std::string>& options,
                                  std::string* error) {
    char pattern[] = "/tmp/pelican-peer-XXXXXX";
    if (!mkdtemp(pattern)) {
        *error = "cannot create a folder for " + script;
        return nullptr;
    }
    // Owned from here on, so a failed start below still runs the destructor, which calls stop and
    // removes the folder.
    std::unique_ptr<Peer> peer(new Peer(script, pattern));
    std::string commandLine =
        ScriptCommand(script) + " start " + Quoted(peer->folder_) + " " + std::to_string(getpid());
    for (const std::string& option : options) commandLine += " " + Quoted(option);
    std::string output;
    const bool started = Run(commandLine, &output);
    peer->values_ = KeyValues(output);
    // A missing key reads as an empty string, which atoi turns into 0, and the check below rejects
    // it.
    peer->port_ = std::atoi(peer->Value("port").c_str());
    peer->pid_ = std::atoi(peer->Value("pid").c_str());
    if (!started || peer->port_ <= 0 || peer->pid_ <= 0) {
        *error = script + " did not start (see its messages above); it printed: " + output;
        return nullptr;
    }
    return peer;
}

Peer::~Peer() {
    std::string ignored;
    Run(ScriptCommand(script_) + " stop " + Quoted(folder_), &ignored);
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code failure;
    std::filesystem::remove_all(folder_, failure);
}

std::string Peer::Value(const std::string& key) const {
    auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
}

const Peer* Shared(const std::string& script, const std::vector<std::string>& options, std::string* error) {
    // Destroyed, and so stopped, when the program exits.
    static std::mutex lock;
    static std::map<std::vector<std::string>, std::unique_ptr<Peer>> started;
    // Held through the start, so two threads asking for the same peer get one server.
    std::lock_guard guard(lock);
    // The order of the options counts: the same ones in another order start another peer.
    std::vector<std::string> key{script};
    key.insert(key.end(), options.begin(), options.end());
    auto found = started.find(key);
    if (found != started.end()) return found->second.get();
    std::unique_ptr<Peer> peer = Peer::Start(script, options, error);
    // A failed start is not stored, so the next call tries again.
    if (!peer) return nullptr;
    return (started[key] = std::move(peer)).get();
}

bool EnsureTestAccount(TestAccount* account, std::string* error) {
    std::string output;
    if (!Run(ScriptCommand("test_account.sh"), &output)) {
        *error = "test_account.sh failed (see its messages above)";
        return false;
    }
    const auto values = KeyValues(output);
    auto user = values.find("user");
    auto password = values.find("password");
    if (user == values.end() || password == values.end()) {
        *error = "test_account.sh printed no account: " + output;
        return false;
    }
    account->user = user->second;
    account->password = password->second;
    return true;
}

}  // namespace peers
