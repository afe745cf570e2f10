// Bulk receive through a session channel from OpenSSH's server on loopback: this engine (the
// client driver, the SSH2 session and an "exec" channel whose data sink only counts) against the
// OpenSSH client doing the same in the same run, for each cipher and MAC pair, the runs of the
// two clients taking turns. Prints, per pair, the median throughput of both with the spread of
// the runs (lowest to highest), the ratio of the medians, and each client's median CPU seconds
// per GiB.
//
//   bench_ssh_receive [MiB per run (512)] [runs per client (5)] [engine | openssh (both)]
//
// With one client named, only that one runs (for profiling it); the other's columns read 0.
//
// Needs root, openssh-server and openssh-client. Both clients log in as root with the same RSA
// key (ssh-rsa signatures for this engine). The server runs in a mount namespace of this
// program's own, with a private /run for its privilege-separation folder, so nothing of the
// machine's own files changes; re-keying is left to its defaults.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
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
#include "tests/peers/peer.h"

namespace {

constexpr int32_t kIdYes = 6;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = kMiB * 1024.0;

struct Pair {
    const char* cipher;
    const char* mac;
};
constexpr Pair kPairs[] = {
    {"aes128-ctr", "hmac-sha1"}, {"aes128-cbc", "hmac-sha1"}, {"3des-cbc", "hmac-sha1"}};
constexpr char kUser[] = "root";
constexpr char kKeyName[] = "bench_rsa";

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

Figures RunEngine(const Pair& pair, int port) {
    IDvSSH::OPT_LINK options;
    options.host.Assign("127.0.0.1", -1);
    options.port = port;
    options.userName.Assign(kUser, -1);
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    options.callback = OnEvent;
    options.userData = reinterpret_cast<intptr_t>(closed);
    bench::OnlyMethod(options.ssh2Methods + kSsh2CipherOffset, kSsh2CipherSlots, kSsh2CipherNames,
                      pair.cipher);
    bench::OnlyMethod(options.ssh2Methods + kSsh2MacOffset, kSsh2MacSlots, kSsh2MacNames, pair.mac);
    bench::OnlyMethod(options.ssh2Methods + kSsh2UserAuthOffset, kSsh2UserAuthSlots, kSsh2UserAuthNames,
                      "publickey");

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

Figures RunOpenSsh(const Pair& pair, int port, const std::string& key, const std::string& command,
                   double expected) {
    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        close(sink);
        const std::string portText = std::to_string(port);
        const std::string target = std::string(kUser) + "@127.0.0.1";
        execlp("ssh", "ssh", "-F", "/dev/null", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
               "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-o", "IdentitiesOnly=yes", "-i",
               key.c_str(), "-c", pair.cipher, "-m", pair.mac, "-p", portText.c_str(), target.c_str(),
               command.c_str(), static_cast<char*>(nullptr));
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

// The median of the runs by throughput, with the lowest and highest throughput (MiB/s).
struct Summary {
    Figures median;
    double rate = 0, lowest = 0, highest = 0;
};

double Rate(const Figures& f) {
    return f.seconds > 0 ? f.bytes / kMiB / f.seconds : 0;
}

Summary Summarise(std::vector<Figures> runs) {
    std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return Rate(a) < Rate(b); });
    Summary summary;
    summary.median = runs[runs.size() / 2];
    summary.rate = Rate(summary.median);
    summary.lowest = Rate(runs.front());
    summary.highest = Rate(runs.back());
    return summary;
}

// A mount namespace of this process's own (and so of the server it starts), with a private
// /run: sshd.sh makes the privilege-separation folder /run/sshd there.
bool EnterPrivateMounts() {
    // The mounts are made by a child, which shares the namespace.
    if (unshare(CLONE_NEWNS) != 0 ||
        std::system("mount --make-rprivate / && mount -t tmpfs -o mode=0755,nosuid,nodev tmpfs /run") != 0) {
        std::fprintf(stderr, "bench_ssh_receive: no mount namespace of its own\n");
        return false;
    }
    return true;
}

// The device root, removed at exit: the platform's thread-exit handlers, which run after main
// has returned, open it again (and so would make its standard folders anew).
char g_folder[] = "/tmp/bench-ssh-receive-XXXXXX";
void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 512;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string only = argc > 3 ? argv[3] : "";
    const bool runEngine = only != "openssh", runOpenSsh = only != "engine";
    const double expected = double(mebibytes) * kMiB;
    const std::string command = "head -c " + std::to_string(mebibytes * 1024 * 1024) + " /dev/zero";
    CountingSession::command = command.c_str();
    if (!EnterPrivateMounts()) return 1;

    // The device root of the engine; its ssh\keys folder holds the key both clients log in with.
    if (!mkdtemp(g_folder)) return 1;
    std::atexit(RemoveFolder);
    const std::string folder = g_folder;
    const std::string keys = folder + "/ssh/keys";
    std::filesystem::create_directories(keys);
    const std::string key = keys + "/" + kKeyName;
    if (std::system(("ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -f " + key).c_str()) != 0) return 1;
    std::string error;
    std::unique_ptr<peers::Peer> sshd = peers::Peer::Start(
        "sshd.sh",
        {"RekeyLimit=default none", "AuthorizedKeysFile=" + key + ".pub", "PermitRootLogin=prohibit-password",
         "PubkeyAcceptedAlgorithms=+ssh-rsa", "PasswordAuthentication=no", "LogLevel=ERROR"},
        &error);
    if (!sshd) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    platform::SetDeviceRoot(folder.c_str());
    ws::WSADATA data;
    ws::WSAStartup(0x0002, &data);

    std::printf("%ld MiB per run, median of %d runs (lowest to highest MB/s)\n", mebibytes, runs);
    std::printf("%-20s %24s %24s %7s %12s %12s\n", "pair", "engine MB/s", "OpenSSH MB/s", "ratio",
                "engine s/GiB", "OpenSSH s/GiB");
    int failures = 0;
    for (const Pair& pair : kPairs) {
        std::vector<Figures> engine, openssh;
        for (int i = 0; i < runs; ++i) {
            engine.push_back(runEngine ? RunEngine(pair, sshd->Port()) : Figures{1, 0, expected});
            openssh.push_back(runOpenSsh ? RunOpenSsh(pair, sshd->Port(), key, command, expected)
                                         : Figures{1, 0, expected});
            if (engine.back().bytes != expected || openssh.back().bytes != expected) {
                std::fprintf(stderr, "%s: received %.0f and %.0f bytes of %.0f\n", pair.cipher,
                             engine.back().bytes, openssh.back().bytes, expected);
                ++failures;
            }
        }
        const Summary e = Summarise(engine), o = Summarise(openssh);
        const std::string name = std::string(pair.cipher) + "+" + pair.mac;
        char engineText[64], opensshText[64];
        std::snprintf(engineText, sizeof engineText, "%.1f (%.1f-%.1f)", e.rate, e.lowest, e.highest);
        std::snprintf(opensshText, sizeof opensshText, "%.1f (%.1f-%.1f)", o.rate, o.lowest, o.highest);
        std::printf("%-20s %24s %24s %7.2f %12.2f %12.2f\n", name.c_str(), engineText, opensshText,
                    o.rate > 0 ? e.rate / o.rate : 0, e.median.cpuSeconds / (e.median.bytes / kGiB),
                    o.median.cpuSeconds / (o.median.bytes / kGiB));
        std::fflush(stdout);
    }
    ws::WSACleanup();
    sshd.reset();
    return failures == 0 ? 0 : 1;
}
