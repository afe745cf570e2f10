// Bulk data through a local forward to OpenSSH's server on loopback: this program's forwarding
// connection against `ssh -N -L` in the same run (aes128-ctr and hmac-sha1 for both), with one
// stream of the whole size and with eight streams of an eighth each. A socat server behind the
// forward sends the bytes; socat clients read them through the forward and count them. The two
// clients take turns. Prints for each shape the median throughput of both with the spread of
// the rounds, the median of the rounds' ratios, and each forwarding client's CPU seconds per GiB:
// the whole connection for both (login, the streams and the close), the throughput the streams
// alone.
//
//   bench_forward [MiB in all (1024)] [rounds (5)]
//
// Needs root, openssh-server, openssh-client, socat and iproute2.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_runs.h"
#include "bench/bench_sshd.h"
#include "net/link_events.h"
#include "portforward/forwarding/forward_connection.h"
#include "tests/ssh_integration/loopback_socket.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = kMiB * 1024.0;
constexpr int32_t kIdYes = 6;
constexpr char kCipher[] = "aes128-ctr";
constexpr char kMac[] = "hmac-sha1";

struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;
    double bytes = 0;
};

pid_t Spawn(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

void Stop(pid_t child, rusage* usage) {
    kill(-child, SIGTERM);
    kill(child, SIGTERM);
    int status = 0;
    rusage ignored{};
    wait4(child, &status, 0, usage ? usage : &ignored);
}

// Reads through the forward on port with `streams` clients at once; the bytes that arrived.
double ReadStreams(int port, int streams) {
    std::vector<FILE*> pipes;
    const std::string command = "socat -u TCP:127.0.0.1:" + std::to_string(port) + " - | wc -c";
    for (int i = 0; i < streams; ++i) pipes.push_back(popen(command.c_str(), "r"));
    double total = 0;
    for (FILE* pipe : pipes) {
        if (!pipe) continue;
        char line[64] = {};
        if (std::fgets(line, sizeof line, pipe)) total += std::atof(line);
        pclose(pipe);
    }
    return total;
}

// A port nothing listens on now.
int FreePort() {
    int port = 0;
    ws::closesocket(BindLoopback(&port));
    return port;
}

struct Started {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false, closed = false;

    static int32_t OnEvent(int32_t code, intptr_t argument, intptr_t userData) {
        auto* self = reinterpret_cast<Started*>(userData);
        if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = kIdYes;
        if (code == LINKEVT_SSH_STARTED || (code == LINKEVT_STATE && argument == LINKSTATE_CLOSED)) {
            std::lock_guard guard(self->lock);
            (code == LINKEVT_SSH_STARTED ? self->started : self->closed) = true;
            self->changed.notify_all();
        }
        return 0;
    }
};

Figures RunEngine(int sshPort, int target, int streams) {
    Figures figures;
    Started events;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    {
        IDvForwardConnection connection(nullptr);
        IDvSSH::OPT_LINK& options = connection.Options();
        options.host.Assign("127.0.0.1", -1);
        options.port = sshPort;
        options.userName.Assign(bench::kUser, -1);
        options.callback = Started::OnEvent;
        options.userData = intptr_t(&events);
        bench::ChooseEngineMethods(options.ssh2Methods, kCipher, kMac);
        connection.SetDataFolder(u"\\ssh");
        connection.LocalList().Add(nullptr, 0, "127.0.0.1", target);
        if (!connection.StartThread()) return figures;
        {
            std::unique_lock guard(events.lock);
            events.changed.wait_for(guard, std::chrono::seconds(60),
                                    [&] { return events.started || events.closed; });
            if (!events.started) return figures;
        }
        const auto start = std::chrono::steady_clock::now();
        figures.bytes = ReadStreams(connection.LocalList().first->port.load(), streams);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        connection.Stop();
    }
    getrusage(RUSAGE_SELF, &after);
    figures.cpuSeconds = bench::CpuSeconds(after) - bench::CpuSeconds(before);
    return figures;
}

Figures RunOpenSsh(int sshPort, const std::string& key, int target, int streams) {
    Figures figures;
    const int local = FreePort();
    std::vector<std::string> argv{"ssh", "-N", "-o", "ExitOnForwardFailure=yes"};
    for (const std::string& option : bench::OpenSshOptions(key, kCipher, kMac)) argv.push_back(option);
    for (const std::string& rest : {std::string("-p"), std::to_string(sshPort), std::string("-L"),
                                    std::to_string(local) + ":127.0.0.1:" + std::to_string(target),
                                    std::string(bench::kUser) + "@127.0.0.1"})
        argv.push_back(rest);
    const pid_t ssh = Spawn(argv);
    // Until ssh listens.
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (std::system(("ss -ltn | grep -q ':" + std::to_string(local) + " '").c_str()) == 0) break;
    }
    const auto start = std::chrono::steady_clock::now();
    figures.bytes = ReadStreams(local, streams);
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    Stop(ssh, &usage);
    figures.cpuSeconds = bench::CpuSeconds(usage);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 1024;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    bench::BenchSshd server;
    if (!server.Start("bench-forward", kCipher, kMac)) return 1;
    const int sshPort = server.sshd->Port();
    ws::WSADATA data;
    ws::WSAStartup(0x0002, &data);

    std::printf("%ld MiB per shape, %d interleaved rounds, %s, %s, %s + %s, median (lowest-highest)\n",
                mebibytes, runs, bench::kKex, bench::kHostKey, kCipher, kMac);
    bench::PrintHead("streams", "MB/s", "ssh -L", true);
    int failures = 0;
    for (const int streams : {1, 8}) {
        const long each = mebibytes * 1024 * 1024 / streams;
        const double expected = double(each) * streams;
        const int target = FreePort();
        const pid_t source =
            Spawn({"socat", "TCP-LISTEN:" + std::to_string(target) + ",bind=127.0.0.1,reuseaddr,fork",
                   "SYSTEM:head -c " + std::to_string(each) + " /dev/zero"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        bench::Comparison comparison;
        for (int i = 0; i < runs; ++i) {
            const Figures e = RunEngine(sshPort, target, streams);
            const Figures o = RunOpenSsh(sshPort, server.key, target, streams);
            if (e.bytes != expected || o.bytes != expected) {
                std::fprintf(stderr, "%d streams: received %.0f and %.0f bytes of %.0f\n", streams, e.bytes,
                             o.bytes, expected);
                ++failures;
                continue;
            }
            comparison.ours.push_back(e.bytes / kMiB / e.seconds);
            comparison.theirs.push_back(o.bytes / kMiB / o.seconds);
            comparison.oursCpu.push_back(e.cpuSeconds / (e.bytes / kGiB));
            comparison.theirsCpu.push_back(o.cpuSeconds / (o.bytes / kGiB));
        }
        Stop(source, nullptr);
        bench::PrintRow(std::to_string(streams), comparison);
    }
    ws::WSACleanup();
    return failures == 0 ? 0 : 1;
}
