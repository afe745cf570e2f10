// Bulk receive through a session channel from OpenSSH's server on loopback: this engine (the
// client driver, the SSH2 session and an "exec" channel whose data sink only counts) against the
// OpenSSH client doing the same in the same run, for each cipher and MAC pair. Prints, per pair,
// the throughput of both, their ratio, and the client's CPU seconds per GiB.
//
//   bench_ssh_receive [MiB per run (512)] [runs per client (3)] [engine | openssh (both)]
//
// With one client named, only that one runs (for profiling it); the other's columns read 0.
//
// Needs root (the server checks the password of the test account itself) and openssh-server and
// openssh-client; the server is started with re-keying left to its defaults.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_runs.h"
#include "net/link_events.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "ssh/options/method_names.h"
#include "ssh/ssh2/ssh2_connection.h"
#include "ssh/ssh_client.h"
#include "bench/bench_sshd.h"
#include "tests/peers/peer.h"

namespace {

constexpr int32_t kIdYes = 6;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = kMiB * 1024.0;

struct Pair {
    const char* cipher;
    const char* mac;
};
constexpr Pair kPairs[] = {{"aes128-ctr", "hmac-sha1"}, {"aes128-cbc", "hmac-sha1"}};

struct Figures {
    double seconds = 0;     // wall time of the whole connection
    double cpuSeconds = 0;  // user + system time of the client
    double bytes = 0;
};

// Runs one command on an "exec" channel once the login is done, counting what arrives.
class CountingSession final : public IDvSsh2Connection {
  public:
    static inline const char* command = nullptr;
    std::atomic<uint64_t> received = 0;
    std::atomic<int32_t> exitStatus = -1;

  protected:
    bool RunUserAuth() override {
        if (!IDvSsh2Connection::RunUserAuth()) return false;
        IDvSsh2ChannelRef channel = OpenSessionChannel();
        if (!channel) return false;
        channel->sinkContext = this;
        channel->dataSink = Count;
        channel_ = channel;
        return SendExec(*channel, command);
    }
    void OnChannelRemoved(IDvSsh2Channel& channel) override {
        if (&channel == channel_.get()) exitStatus = channel.exitStatus.load();
        channel_ = IDvSsh2ChannelRef();
    }

  private:
    static void Count(const uint8_t*, int32_t length, void* context) {
        static_cast<CountingSession*>(context)->received.fetch_add(uint64_t(length),
                                                                   std::memory_order_relaxed);
    }

    IDvSsh2ChannelRef channel_;
};

std::unique_ptr<IDvSsh2Session> MakeCountingSession(IDvSshClient&) {
    return std::make_unique<CountingSession>();
}

int32_t OnEvent(int32_t code, intptr_t argument, intptr_t closed) {
    if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = kIdYes;
    if (code == LINKEVT_ERROR_TEXT)
        std::fprintf(stderr, "engine: %s\n", reinterpret_cast<const char*>(argument));
    if (code == LINKEVT_STATE && argument == LINKSTATE_CLOSED) SetEvent(reinterpret_cast<HANDLE>(closed));
    return 0;
}

Figures RunEngine(const Pair& pair, int port, const peers::TestAccount& account) {
    IDvSSH::OPT_LINK options;
    options.host.Assign("127.0.0.1", -1);
    options.port = port;
    options.userName.Assign(account.user.c_str(), -1);
    options.password.Assign(account.password.c_str(), -1);
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    options.callback = OnEvent;
    options.userData = reinterpret_cast<intptr_t>(closed);
    bench::OnlyMethod(options.ssh2Methods + kSsh2CipherOffset, kSsh2CipherSlots, kSsh2CipherNames,
                      pair.cipher);
    bench::OnlyMethod(options.ssh2Methods + kSsh2MacOffset, kSsh2MacSlots, kSsh2MacNames, pair.mac);

    Figures figures;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    {
        IDvSshClient client;
        client.SetOptions(&options);
        client.SetDataFolder(u"\\ssh");
        client.SetSsh2SessionFactory(MakeCountingSession);
        if (client.StartThread()) WaitForSingleObject(closed, INFINITE);
        client.Stop();
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (auto* session = static_cast<CountingSession*>(client.Ssh2Session())) {
            figures.bytes = double(session->received.load());
            if (session->exitStatus.load() != 0) std::fprintf(stderr, "engine: the command failed\n");
        }
    }
    getrusage(RUSAGE_SELF, &after);
    figures.cpuSeconds = bench::CpuSeconds(after) - bench::CpuSeconds(before);
    CloseHandle(closed);
    return figures;
}

Figures RunOpenSsh(const Pair& pair, int port, const std::string& user, const std::string& key,
                   const std::string& command, double expected) {
    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        close(sink);
        const std::string portText = std::to_string(port);
        const std::string target = user + "@127.0.0.1";
        execlp("ssh", "ssh", "-F", "/dev/null", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
               "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-i", key.c_str(), "-c", pair.cipher,
               "-m", pair.mac, "-p", portText.c_str(), target.c_str(), command.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpuSeconds = bench::CpuSeconds(usage);
    // "> /dev/null": what arrived is not seen, so a clean exit stands for the whole stream.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        figures.bytes = expected;
    else
        std::fprintf(stderr, "ssh: exit status %d\n", status);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 512;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string only = argc > 3 ? argv[3] : "";
    const bool runEngine = only != "openssh", runOpenSsh = only != "engine";
    const double expected = double(mebibytes) * kMiB;
    const std::string command = "head -c " + std::to_string(mebibytes * 1024 * 1024) + " /dev/zero";
    CountingSession::command = command.c_str();

    BenchSshd server;
    if (!server.Start("bench-ssh-receive")) return 1;
    const peers::TestAccount& account = server.account;
    const std::string& key = server.key;
    peers::Peer* sshd = server.sshd.get();
    ws::WSADATA data;
    ws::WSAStartup(0x0002, &data);

    std::printf("%ld MiB per run, best of %d\n", mebibytes, runs);
    std::printf("%-22s %12s %12s %7s %14s %14s\n", "pair", "engine MB/s", "OpenSSH MB/s", "ratio",
                "engine CPU s/GiB", "OpenSSH CPU s/GiB");
    int failures = 0;
    for (const Pair& pair : kPairs) {
        std::vector<Figures> engine, openssh;
        for (int i = 0; i < runs; ++i) {
            engine.push_back(runEngine ? RunEngine(pair, sshd->Port(), account) : Figures{1, 0, expected});
            openssh.push_back(runOpenSsh
                                  ? RunOpenSsh(pair, sshd->Port(), account.user, key, command, expected)
                                  : Figures{1, 0, expected});
        }
        const Figures e = bench::Best(engine), o = bench::Best(openssh);
        if (e.bytes != expected || o.bytes != expected) {
            std::fprintf(stderr, "%s: received %.0f and %.0f bytes of %.0f\n", pair.cipher, e.bytes, o.bytes,
                         expected);
            ++failures;
        }
        const double engineRate = e.bytes / kMiB / e.seconds, opensshRate = o.bytes / kMiB / o.seconds;
        const std::string name = std::string(pair.cipher) + "+" + pair.mac;
        std::printf("%-22s %12.1f %12.1f %7.2f %14.2f %14.2f\n", name.c_str(), engineRate, opensshRate,
                    engineRate / opensshRate, e.cpuSeconds / (e.bytes / kGiB),
                    o.cpuSeconds / (o.bytes / kGiB));
    }
    ws::WSACleanup();
    return failures == 0 ? 0 : 1;
}
