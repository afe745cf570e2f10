// Bulk receive through a session channel from OpenSSH's server on loopback: this engine (the
// client driver, the SSH2 session and an "exec" channel whose data sink only counts) against the
// OpenSSH client doing the same in the same run, for each cipher and MAC pair, the runs of the
// two clients taking turns. Prints, per pair, the median throughput of both with the spread of
// the rounds (lowest to highest), the median of the rounds' ratios, and each client's median CPU
// seconds per GiB.
//
//   bench_ssh_receive [MiB per run (512)] [runs per client (5)] [engine | openssh (both)]
//
// With one client named, only that one runs (for profiling it); the other's columns read 0.
//
// Needs root, openssh-server and openssh-client.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_runs.h"
#include "bench/bench_sshd.h"
#include "net/link_events.h"
#include "platform/kernel.h"
#include "ssh/ssh2/ssh2_connection.h"
#include "ssh/ssh_client.h"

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
    options.userName.Assign(bench::kUser, -1);
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    options.callback = OnEvent;
    options.userData = reinterpret_cast<intptr_t>(closed);
    bench::ChooseEngineMethods(options.ssh2Methods, pair.cipher, pair.mac);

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
    std::vector<std::string> argv{"ssh"};
    for (const std::string& option : bench::OpenSshOptions(key, pair.cipher, pair.mac))
        argv.push_back(option);
    for (const std::string& rest :
         {std::string("-p"), std::to_string(port), std::string(bench::kUser) + "@127.0.0.1", command})
        argv.push_back(rest);
    const bench::ToolRun run = bench::RunTool(argv, true);
    // "> /dev/null": what arrived is not seen, so a clean exit stands for the whole stream.
    return {run.seconds, run.cpuSeconds, run.ok ? expected : 0};
}

double Rate(const Figures& f) {
    return f.seconds > 0 ? f.bytes / kMiB / f.seconds : 0;
}

double CpuPerGiB(const Figures& f) {
    return f.bytes > 0 ? f.cpuSeconds / (f.bytes / kGiB) : 0;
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

    std::string ciphers, macs;
    for (const Pair& pair : kPairs) {
        ciphers += std::string(ciphers.empty() ? "" : ",") + pair.cipher;
        if (macs.find(pair.mac) == std::string::npos) macs += std::string(macs.empty() ? "" : ",") + pair.mac;
    }
    bench::BenchSshd server;
    if (!server.Start("bench-ssh-receive", ciphers, macs)) return 1;
    const int port = server.sshd->Port();
    ws::WSADATA data;
    ws::WSAStartup(0x0002, &data);

    std::printf("%ld MiB per run, %d interleaved rounds, %s, %s, median (lowest-highest)\n", mebibytes, runs,
                bench::kKex, bench::kHostKey);
    bench::PrintHead("pair", "MB/s", "OpenSSH", true);
    int failures = 0;
    for (const Pair& pair : kPairs) {
        bench::Comparison comparison;
        for (int i = 0; i < runs; ++i) {
            const Figures e = runEngine ? RunEngine(pair, port) : Figures{1, 0, expected};
            const Figures o =
                runOpenSsh ? RunOpenSsh(pair, port, server.key, command, expected) : Figures{1, 0, expected};
            if (e.bytes != expected || o.bytes != expected) {
                std::fprintf(stderr, "%s: received %.0f and %.0f bytes of %.0f\n", pair.cipher, e.bytes,
                             o.bytes, expected);
                ++failures;
            }
            comparison.ours.push_back(Rate(e));
            comparison.theirs.push_back(Rate(o));
            comparison.oursCpu.push_back(CpuPerGiB(e));
            comparison.theirsCpu.push_back(CpuPerGiB(o));
        }
        bench::PrintRow(std::string(pair.cipher) + "+" + pair.mac, comparison);
    }
    ws::WSACleanup();
    return failures == 0 ? 0 : 1;
}
