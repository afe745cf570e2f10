// ZMODEM over a pseudo-terminal pair: this engine receiving from lrzsz's sz and sending to its
// rz, against sz sending to rz through socat in the same run, the two taking turns. Prints, per
// direction, the median throughput of both with the spread of the rounds, the median of the
// rounds' ratios, and the CPU seconds per GiB of the whole pair (the engine's
// process with the far side's socat and lrzsz, against socat with sz and rz).
//
//   bench_zmodem_pty [MiB per run (64)] [rounds (5)]
//
// Needs lrzsz and socat.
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
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_runs.h"
#include "platform/files.h"
#include "terminal/session/terminal_session.h"
#include "tests/transfer/protocols/transfer_harness.h"
#include "transfer/protocols/zmodem_download.h"
#include "transfer/protocols/zmodem_upload.h"

namespace {

namespace fs = std::filesystem;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = kMiB * 1024.0;
constexpr int kRunSeconds = 600;

struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;
    bool ok = false;
};

bool SameFile(const fs::path& a, const fs::path& b) {
    return fs::file_size(a) == fs::file_size(b) && transfer_test::ReadFile(a) == transfer_test::ReadFile(b);
}

// The engine on one end of the pair, lrzsz behind socat on the other.
Figures RunEngine(bool upload, const fs::path& folder) {
    const fs::path remote = folder / "remote";
    fs::remove_all(remote);
    fs::create_directories(remote);
    fs::remove_all(folder / "device" / "My Documents" / "in");
    fs::create_directories(folder / "device" / "My Documents" / "in");
    if (!upload) fs::copy_file(folder / "source.bin", remote / "source.bin");

    auto link = std::make_unique<transfer_test::PtyLink>();
    const std::string command = upload ? "rz -q -y" : "sz -q source.bin";
    if (!link->Spawn({"socat", "-", "SYSTEM:" + command + ",pty,raw,echo=0,setsid,ctty"}, remote.string(),
                     true))
        return {};
    IDvLink* slot = link.get();
    IDvTerminalSession session;
    session.linkSlot = &slot;
    transfer_test::ProgressStandIn window;
    IDvStringArray files;
    files.Add(u"source.bin");
    std::unique_ptr<IDvFileTransfer_ZMODEM> transfer;
    if (upload) {
        fs::copy_file(folder / "source.bin", folder / "device" / "My Documents" / "source.bin",
                      fs::copy_options::overwrite_existing);
        transfer = std::make_unique<IDvFileTransfer_ZMODEM_UP>(&session, u"\\My Documents", files);
    } else {
        transfer =
            std::make_unique<IDvFileTransfer_ZMODEM_DN>(&session, TRANSFER_OVERWRITE, u"\\My Documents\\in");
    }
    window.transfer = transfer.get();
    link->Attach(transfer.get());

    Figures figures;
    rusage before{}, beforeChildren{};
    getrusage(RUSAGE_SELF, &before);
    getrusage(RUSAGE_CHILDREN, &beforeChildren);
    const auto start = std::chrono::steady_clock::now();
    transfer->Start(window.Window());
    // Every byte is in once both sides have said ZFIN; the sender's closing "OO" is not timed.
    window.RunUntil(
        [&] {
            return window.failed || window.finished ||
                   transfer->State() >= IDvFileTransfer_ZMODEM::kWaitOverAndOut;
        },
        kRunSeconds);
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    figures.cpuSeconds = bench::CpuSeconds(after) - bench::CpuSeconds(before);
    link->Detach();
    if (upload) {
        // rz has the file once it answered the ZFIN.
        window.RunUntil(
            [&] {
                return fs::exists(remote / "source.bin") &&
                       SameFile(remote / "source.bin", folder / "source.bin");
            },
            10);
        figures.ok = !window.failed && fs::exists(remote / "source.bin") &&
                     SameFile(remote / "source.bin", folder / "source.bin");
    } else {
        const fs::path got = folder / "device" / "My Documents" / "in" / "source.bin";
        figures.ok = !window.failed && fs::exists(got) && SameFile(got, folder / "source.bin");
    }
    // The far side's socat and lrzsz count too, as in the reference's pair.
    link.reset();
    rusage afterChildren{};
    getrusage(RUSAGE_CHILDREN, &afterChildren);
    figures.cpuSeconds += bench::CpuSeconds(afterChildren) - bench::CpuSeconds(beforeChildren);
    return figures;
}

// sz sending to rz through socat, each on its own pseudo-terminal.
Figures RunReference(const fs::path& folder) {
    const fs::path remote = folder / "reference";
    fs::remove_all(remote);
    fs::create_directories(remote / "in");
    fs::copy_file(folder / "source.bin", remote / "source.bin");
    const std::string script = "cd " + remote.string() +
                               " && socat SYSTEM:'sz -q source.bin',pty,raw,echo=0,setsid,ctty"
                               " SYSTEM:'cd in && rz -q -y',pty,raw,echo=0,setsid,ctty";
    Figures figures;
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(script.c_str());
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_CHILDREN, &after);
    figures.cpuSeconds = bench::CpuSeconds(after) - bench::CpuSeconds(before);
    figures.ok = status == 0 && fs::exists(remote / "in" / "source.bin") &&
                 SameFile(remote / "in" / "source.bin", folder / "source.bin");
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 64;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    char pattern[] = "/tmp/bench-zmodem-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path folder = pattern;
    fs::create_directories(folder / "device" / "My Documents");
    platform::SetDeviceRoot((folder / "device").c_str());
    transfer_test::WriteFile(folder / "source.bin", transfer_test::TestBytes(size_t(mebibytes) << 20, 7));
    const double bytes = double(mebibytes) * kMiB;

    std::printf("%ld MiB per run, %d interleaved rounds, median (lowest-highest)\n", mebibytes, runs);
    bench::PrintHead("direction", "MB/s", "lrzsz", true);
    int failures = 0;
    for (bool upload : {false, true}) {
        bench::Comparison comparison;
        for (int i = 0; i < runs; ++i) {
            const Figures e = RunEngine(upload, folder), r = RunReference(folder);
            if (!e.ok || !r.ok) {
                std::fprintf(stderr, "%s: a run did not deliver the file (engine %d, lrzsz %d)\n",
                             upload ? "send" : "receive", e.ok, r.ok);
                ++failures;
                continue;
            }
            comparison.ours.push_back(bytes / kMiB / e.seconds);
            comparison.theirs.push_back(bytes / kMiB / r.seconds);
            comparison.oursCpu.push_back(e.cpuSeconds / (bytes / kGiB));
            comparison.theirsCpu.push_back(r.cpuSeconds / (bytes / kGiB));
        }
        bench::PrintRow(upload ? "send" : "receive", comparison);
    }
    fs::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
