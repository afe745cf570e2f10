// Connecting as a user does: the terminal program started headless with the address-book
// address of a token ("ab://bench"; an ssh:// address would wait in quick connect for its
// Connect key) against OpenSSH's server, and the OpenSSH client against the same server in the same run.
// Public-key login with an RSA key. By default with diffie-hellman-group14-sha1, ssh-rsa,
// aes128-ctr and hmac-sha1 (the server offers nothing else); with "stock" the server runs on
// Debian's built-in method lists (sshd.sh --stock) and both clients on their own defaults.
// Prints, per client, the time from process start to the remote shell's start (the server's
// login command stamps the time, prints 2,000 lines and runs the shell), and for the terminal
// program the resident and private memory of the idle live session once those lines are in its
// scroll-back.
//
//   bench_connect [runs per client (5)] [stock]
//
// Needs root (the test account), openssh-server and openssh-client.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/peer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kScrollbackLines = 2000;
constexpr auto kPatience = std::chrono::seconds(30);
// After the shell started: time for the 2,000 lines to arrive and the session to settle.
constexpr auto kSettle = std::chrono::milliseconds(1500);

long long NowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> args, envp;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The server's stamp of the shell's start, once the login command wrote it; 0 when none came.
long long WaitForStamp(const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream file(path);
        long long stamp = 0;
        if (file >> stamp && stamp > 0) return stamp;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

// kB of a /proc field ("VmRSS:", "Private_Dirty:") summed over the file's lines.
long ProcKilobytes(const std::string& path, const std::vector<std::string>& fields) {
    std::ifstream file(path);
    std::string line;
    long total = 0;
    while (std::getline(file, line))
        for (const std::string& field : fields)
            if (line.rfind(field, 0) == 0) total += std::strtol(line.c_str() + field.size(), nullptr, 10);
    return total;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool stock = argc > 2 && std::string(argv[2]) == "stock";
    peers::TestAccount account;
    std::string error;
    if (!peers::EnsureTestAccount(&account, &error)) {
        std::fprintf(stderr, "bench_connect: %s\n", error.c_str());
        return 1;
    }
    char pattern[] = "/tmp/bench-connect-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string work = pattern;
    const std::string root = work + "/root";
    const std::string home = root + "/My Documents/Pelicanterm";
    const std::string stamp = work + "/stamp";
    fs::create_directories(home + "/ssh/keys");
    fs::create_directories(home + "/options");
    fs::create_directories(home + "/address.book");
    if (!Run("ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -f '" + home + "/ssh/keys/bench' && cp '" + home +
             "/ssh/keys/bench.pub' '" + work + "/authorized_keys' && chmod 755 '" + work +
             "' && chmod 644 '" + work + "/authorized_keys' && chmod 700 '" + home + "/ssh/keys'")) {
        std::fprintf(stderr, "bench_connect: ssh-keygen failed\n");
        return 1;
    }
    const std::string login = "/bin/sh -c 'date +%s%N > " + stamp + "; seq " +
                              std::to_string(kScrollbackLines) + "; exec /bin/bash --norc -i'";
    // The OpenSSH client's method options; none for the stock server.
    const std::vector<std::string> legacyMethods = {
        "KexAlgorithms=diffie-hellman-group14-sha1", "HostKeyAlgorithms=ssh-rsa",
        "PubkeyAcceptedAlgorithms=+ssh-rsa", "Ciphers=aes128-ctr", "MACs=hmac-sha1"};
    std::vector<std::string> serverOptions = {"AuthorizedKeysFile=" + work + "/authorized_keys",
                                              "PasswordAuthentication=no", "RekeyLimit=default none",
                                              "ForceCommand=" + login};
    if (stock)
        serverOptions.insert(serverOptions.begin(), "--stock");
    else
        serverOptions.insert(serverOptions.end(), legacyMethods.begin(), legacyMethods.end());
    const peers::Peer* server = peers::Shared("sshd.sh", serverOptions, &error);
    if (!server) {
        std::fprintf(stderr, "bench_connect: %s\n", error.c_str());
        return 1;
    }
    const std::string port = std::to_string(server->Port());
    const std::string hostName = "[127.0.0.1]:" + port + " ";
    std::ofstream(home + "/ssh/known_hosts2") << hostName << "ssh-rsa " << server->Value("rsa_key") << "\n";
    {
        // Every host key of the server, whichever type the OpenSSH client prefers.
        std::ofstream known(work + "/known_hosts");
        for (const char* type : {"rsa", "ecdsa", "ed25519", "dsa"}) {
            std::ifstream key(server->Folder() + "/ssh_host_" + type + "_key.pub");
            std::string line;
            if (std::getline(key, line)) known << hostName << line << "\n";
        }
    }
    std::ofstream(home + "/options/session.defaults.inx")
        << "<?xml version=\"1.0\"?>\r\n<PelicantermSessionDefaults><Screen><Common TextLineBufferSize=\""
        << kScrollbackLines << "\"/></Screen><Connection><TCPIP><SSH><SSH2><UserAuth Methods=\"publickey\" "
        << "KeyFile_publickey=\"bench\"/></SSH2></SSH></TCPIP></Connection></PelicantermSessionDefaults>";
    std::ofstream(home + "/address.book/bench.pel")
        << "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Address=\""
        << account.user << "@127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" << port
        << "\"/></TCPIP></Connection></PelicantermSessionToken>";
    Run("chmod 777 '" + work + "'");

    const auto openSshCommand = [&] {
        std::vector<std::string> argv = {"/usr/bin/ssh", "-F",
                                         "/dev/null",    "-tt",
                                         "-i",           home + "/ssh/keys/bench",
                                         "-p",           port,
                                         "-o",           "UserKnownHostsFile=" + work + "/known_hosts",
                                         "-o",           "StrictHostKeyChecking=yes",
                                         "-o",           "BatchMode=yes"};
        if (!stock)
            for (const std::string& option : legacyMethods) argv.insert(argv.end(), {"-o", option});
        argv.push_back(account.user + "@127.0.0.1");
        return argv;
    };
    std::vector<double> ours, theirs, resident, privateMemory;
    for (int run = 0; run < runs; ++run) {
        for (const bool engine : {true, false}) {
            fs::remove(stamp);
            const long long start = NowNanoseconds();
            const pid_t pid = engine ? Spawn({PELICANTERM_PROGRAM, "ab://bench"},
                                             {"PELICANTERM_ROOT=" + root, "PELICANTERM_DISPLAY=headless"})
                                     : Spawn(openSshCommand(), {});
            if (pid <= 0) return 1;
            const long long started = WaitForStamp(stamp);
            if (!started) {
                std::fprintf(stderr, "bench_connect: %s did not log in\n",
                             engine ? "the terminal program" : "ssh");
                Stop(pid);
                return 1;
            }
            (engine ? ours : theirs).push_back(double(started - start) / 1e6);
            if (engine) {
                std::this_thread::sleep_for(kSettle);
                const std::string proc = "/proc/" + std::to_string(pid);
                resident.push_back(double(ProcKilobytes(proc + "/status", {"VmRSS:"})) / 1024.0);
                privateMemory.push_back(
                    double(ProcKilobytes(proc + "/smaps_rollup", {"Private_Clean:", "Private_Dirty:"})) /
                    1024.0);
            }
            Stop(pid);
        }
    }
    std::printf(
        "connect to the remote shell (median of %d, ms): terminal program %.1f, OpenSSH client %.1f, ratio "
        "%.2f\n",
        runs, Median(ours), Median(theirs), Median(theirs) > 0 ? Median(ours) / Median(theirs) : 0.0);
    const auto [oursLow, oursHigh] = std::minmax_element(ours.begin(), ours.end());
    const auto [theirsLow, theirsHigh] = std::minmax_element(theirs.begin(), theirs.end());
    std::printf("spread (ms): terminal program %.1f to %.1f, OpenSSH client %.1f to %.1f\n", *oursLow,
                *oursHigh, *theirsLow, *theirsHigh);
    std::printf("idle live session with %d lines of scroll-back (median, MiB): resident %.2f, private %.2f\n",
                kScrollbackLines, Median(resident), Median(privateMemory));
    fs::remove_all(work);
    return 0;
}
