// Bulk data through a local forward to OpenSSH's server on loopback: this program's forwarding
// connection against `ssh -N -L` in the same run (aes128-ctr and hmac-sha1 for both), with one
// stream of the whole size and with eight streams of an eighth each. A socat server behind the
// forward sends the bytes; socat clients read them through the forward and count them. Prints
// for each shape the throughput of both, their ratio, and the forwarding client's CPU seconds
// per GiB.
//
//   bench_forward [MiB in all (1024)] [runs (3)]
//
// Needs root (the server checks the test account's password itself), openssh-server,
// openssh-client and socat.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/link_events.h"
#include "platform/files.h"
#include "portforward/forwarding/forward_connection.h"
#include "ssh/options/method_names.h"
#include "bench/bench_sshd.h"
#include "tests/peers/peer.h"
#include "tests/portforward_integration/loopback_socket.h"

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

double CpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

uint8_t IndexOf(const char* const* table, const char* name) {
    for (uint8_t i = 0; table[i]; ++i)
        if (std::string(table[i]) == name) return i;
    return kNoMethod;
}

void OnlyMethod(uint8_t* slots, int count, uint8_t index) {
    std::fill(slots, slots + count, kNoMethod);
    slots[0] = index;
}

Figures RunEngine(int sshPort, const peers::TestAccount& account, int target, int streams) {
    Figures figures;
    Started events;
    IDvForwardConnection connection(nullptr);
    IDvSSH::OPT_LINK& options = connection.Options();
    options.host.Assign("127.0.0.1", -1);
    options.port = sshPort;
    options.userName.Assign(account.user.c_str(), -1);
    options.password.Assign(account.password.c_str(), -1);
    options.callback = Started::OnEvent;
    options.userData = intptr_t(&events);
    OnlyMethod(options.ssh2Methods + kSsh2CipherOffset, kSsh2CipherSlots, IndexOf(kSsh2CipherNames, kCipher));
    OnlyMethod(options.ssh2Methods + kSsh2MacOffset, kSsh2MacSlots, IndexOf(kSsh2MacNames, kMac));
    connection.SetDataFolder(u"\\ssh");
    connection.LocalList().Add(nullptr, 0, "127.0.0.1", target);
    if (!connection.StartThread()) return figures;
    {
        std::unique_lock guard(events.lock);
        events.changed.wait_for(guard, std::chrono::seconds(60), [&] { return events.started || events.closed; });
        if (!events.started) return figures;
    }
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    figures.bytes = ReadStreams(connection.LocalList().first->port.load(), streams);
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    figures.cpuSeconds = CpuSeconds(after) - CpuSeconds(before);
    return figures;
}

Figures RunOpenSsh(int sshPort, const std::string& user, const std::string& key, int target, int streams) {
    Figures figures;
    const int local = FreePort();
    const pid_t ssh = Spawn({"ssh", "-F", "/dev/null", "-N", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no",
                             "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-o",
                             "ExitOnForwardFailure=yes", "-i", key, "-c", kCipher, "-m", kMac, "-p",
                             std::to_string(sshPort), "-L",
                             std::to_string(local) + ":127.0.0.1:" + std::to_string(target),
                             user + "@127.0.0.1"});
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
    figures.cpuSeconds = CpuSeconds(usage);
    return figures;
}

Figures Best(const std::vector<Figures>& runs) {
    return *std::min_element(runs.begin(), runs.end(),
                             [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
}

}  // namespace

int main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 1024;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    BenchSshd server;
    if (!server.Start("bench-forward")) return 1;
    const peers::TestAccount& account = server.account;
    const std::string& key = server.key;
    peers::Peer* sshd = server.sshd.get();
    ws::WSADATA data;
    ws::WSAStartup(0x0002, &data);

    std::printf("%ld MiB per shape, best of %d, %s + %s\n", mebibytes, runs, kCipher, kMac);
    std::printf("%-12s %12s %12s %7s %16s %16s\n", "streams", "engine MB/s", "OpenSSH MB/s", "ratio",
                "engine CPU s/GiB", "OpenSSH CPU s/GiB");
    int failures = 0;
    for (const int streams : {1, 8}) {
        const long each = mebibytes * 1024 * 1024 / streams;
        const int target = FreePort();
        const pid_t source =
            Spawn({"socat", "TCP-LISTEN:" + std::to_string(target) + ",bind=127.0.0.1,reuseaddr,fork",
                   "SYSTEM:head -c " + std::to_string(each) + " /dev/zero"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<Figures> engine, openssh;
        for (int i = 0; i < runs; ++i) {
            engine.push_back(RunEngine(sshd->Port(), account, target, streams));
            openssh.push_back(RunOpenSsh(sshd->Port(), account.user, key, target, streams));
        }
        Stop(source, nullptr);
        const double expected = double(each) * streams;
        const Figures e = Best(engine), o = Best(openssh);
        if (e.bytes != expected || o.bytes != expected) {
            std::fprintf(stderr, "%d streams: received %.0f and %.0f bytes of %.0f\n", streams, e.bytes, o.bytes,
                         expected);
            ++failures;
        }
        const double engineRate = e.bytes / kMiB / e.seconds, opensshRate = o.bytes / kMiB / o.seconds;
        std::printf("%-12d %12.1f %12.1f %7.2f %16.2f %16.2f\n", streams, engineRate, opensshRate,
                    engineRate / opensshRate, e.cpuSeconds / (e.bytes / kGiB), o.cpuSeconds / (o.bytes / kGiB));
    }
    ws::WSACleanup();
    return failures == 0 ? 0 : 1;
}
