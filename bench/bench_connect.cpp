// Connecting as a user does: the terminal program started headless with the address-book
// address of a token ("ab://bench"; an ssh:// address would wait in quick connect for its
// Connect key) against OpenSSH's server, and the OpenSSH client against the same server in the same run.
// Both log in to root with the same RSA key (rsa-sha2-512 signatures), diffie-hellman-group14-sha1,
// an ssh-rsa host key checked against a known-hosts file, aes128-ctr and hmac-sha1 (the server
// offers nothing else), the two taking turns. Prints, per client, the median with the spread of
// the rounds and the median of the rounds' ratios of: the time from process start to the remote
// shell's start (the server's login command stamps the time, prints 2,000 lines and runs the
// shell), and, once those lines are in the scroll-back and the idle session has settled, its
// resident, proportional and private memory and the CPU time it used until then.
//
//   bench_connect [rounds (5)]
//
// Needs root, openssh-server and openssh-client. Nothing of the machine changes: no account is
// made, the server runs in a mount namespace of its own (sshd.sh), and the remote shell keeps
// no history file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_runs.h"
#include "tests/peers/peer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kScrollbackLines = 2000;
constexpr char kUser[] = "root";
constexpr char kKex[] = "diffie-hellman-group14-sha1";
constexpr char kHostKey[] = "ssh-rsa";
constexpr char kSignature[] = "rsa-sha2-512";  // the one our client picks from server-sig-algs
constexpr char kCipher[] = "aes128-ctr";
constexpr char kMac[] = "hmac-sha1";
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

// Ends the process at once and returns the milliseconds of user and system time it used (all
// its threads, from the resource-usage record of its end, to the microsecond).
double KillForCpuMilliseconds(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return bench::CpuSeconds(usage) * 1000.0;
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

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string error;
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
                              std::to_string(kScrollbackLines) +
                              "; HISTFILE=/dev/null exec /bin/bash --norc -i'";
    const std::unique_ptr<peers::Peer> server = peers::Peer::Start(
        "sshd.sh",
        {"AuthorizedKeysFile=" + work + "/authorized_keys", "PasswordAuthentication=no",
         "PermitRootLogin=prohibit-password", std::string("KexAlgorithms=") + kKex,
         std::string("HostKeyAlgorithms=") + kHostKey, std::string("PubkeyAcceptedAlgorithms=") + kSignature,
         std::string("Ciphers=") + kCipher, std::string("MACs=") + kMac, "RekeyLimit=default none",
         "ForceCommand=" + login},
        &error);
    if (!server) {
        std::fprintf(stderr, "bench_connect: %s\n", error.c_str());
        return 1;
    }
    const std::string port = std::to_string(server->Port());
    const std::string knownHost = "[127.0.0.1]:" + port + " ssh-rsa " + server->Value("rsa_key") + "\n";
    std::ofstream(home + "/ssh/known_hosts2") << knownHost;
    std::ofstream(work + "/known_hosts") << knownHost;
    std::ofstream(home + "/options/session.defaults.inx")
        << "<?xml version=\"1.0\"?>\r\n<PelicantermSessionDefaults><Screen><Common TextLineBufferSize=\""
        << kScrollbackLines << "\"/></Screen><Connection><TCPIP><SSH><SSH2><UserAuth Methods=\"publickey\" "
        << "KeyFile_publickey=\"bench\"/></SSH2></SSH></TCPIP></Connection></PelicantermSessionDefaults>";
    std::ofstream(home + "/address.book/bench.pel")
        << "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Address=\""
        << kUser << "@127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" << port
        << "\"/></TCPIP></Connection></PelicantermSessionToken>";
    Run("chmod 777 '" + work + "'");

    // connect ms, CPU ms, resident, proportional and private MiB: each round's figure of both.
    bench::Comparison connect, cpu, resident, proportional, privateMemory;
    for (int run = 0; run < runs; ++run) {
        for (const bool engine : {true, false}) {
            fs::remove(stamp);
            const long long start = NowNanoseconds();
            const pid_t pid = engine ? Spawn({PELICANTERM_PROGRAM, "ab://bench"},
                                             {"PELICANTERM_ROOT=" + root, "PELICANTERM_DISPLAY=headless"})
                                     : Spawn({"/usr/bin/ssh",
                                              "-F",
                                              "/dev/null",
                                              "-tt",
                                              "-i",
                                              home + "/ssh/keys/bench",
                                              "-p",
                                              port,
                                              "-o",
                                              "IdentitiesOnly=yes",
                                              "-o",
                                              "UserKnownHostsFile=" + work + "/known_hosts",
                                              "-o",
                                              "StrictHostKeyChecking=yes",
                                              "-o",
                                              std::string("KexAlgorithms=") + kKex,
                                              "-o",
                                              std::string("HostKeyAlgorithms=") + kHostKey,
                                              "-o",
                                              std::string("PubkeyAcceptedAlgorithms=") + kSignature,
                                              "-o",
                                              std::string("Ciphers=") + kCipher,
                                              "-o",
                                              std::string("MACs=") + kMac,
                                              "-o",
                                              "Compression=no",
                                              "-o",
                                              "BatchMode=yes",
                                              std::string(kUser) + "@127.0.0.1"},
                                             {});
            if (pid <= 0) return 1;
            const long long started = WaitForStamp(stamp);
            if (!started) {
                std::fprintf(stderr, "bench_connect: %s did not log in\n",
                             engine ? "the terminal program" : "ssh");
                Stop(pid);
                return 1;
            }
            std::this_thread::sleep_for(kSettle);
            const std::string proc = "/proc/" + std::to_string(pid);
            const auto add = [engine](bench::Comparison& figure, double value) {
                (engine ? figure.ours : figure.theirs).push_back(value);
            };
            add(connect, double(started - start) / 1e6);
            add(resident, double(ProcKilobytes(proc + "/smaps_rollup", {"Rss:"})) / 1024.0);
            add(proportional, double(ProcKilobytes(proc + "/smaps_rollup", {"Pss:"})) / 1024.0);
            add(privateMemory,
                double(ProcKilobytes(proc + "/smaps_rollup", {"Private_Clean:", "Private_Dirty:"})) / 1024.0);
            add(cpu, KillForCpuMilliseconds(pid));
        }
    }
    std::printf(
        "%d interleaved rounds, %s, %s (%s signatures), %s + %s, %d lines of scroll-back, "
        "median (lowest-highest)\n",
        runs, kKex, kHostKey, kSignature, kCipher, kMac, kScrollbackLines);
    bench::PrintHead("figure", "", "OpenSSH", false);
    bench::PrintRow("connect ms", connect);
    bench::PrintRow("CPU ms", cpu);
    bench::PrintRow("resident MiB", resident, 2);
    bench::PrintRow("proportional MiB", proportional, 2);
    bench::PrintRow("private MiB", privateMemory, 2);
    fs::remove_all(work);
    return 0;
}
