// SCP download from OpenSSH's server on loopback with aes128-ctr and hmac-sha1: this engine (the
// SSH link and the SCP download into a device folder) against OpenSSH's "scp -O" fetching the
// same file in the same run, the two taking turns. Prints the median throughput of both with the
// spread of the rounds, the median of the rounds' ratios, and the client's CPU seconds per GiB
// (the engine's process against scp with its ssh).
//
//   bench_scp_download [MiB (512)] [rounds (5)]
//
// Needs root, openssh-server and openssh-client.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_runs.h"
#include "bench/bench_sshd.h"
#include "net/link_events.h"
#include "platform/files.h"
#include "platform/net.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_ssh.h"
#include "terminal/session/terminal_session.h"
#include "tests/transfer/protocols/transfer_harness.h"
#include "tests/transfer_integration/ssh_transfer_fixture.h"
#include "transfer/protocols/scp_download.h"

namespace {

namespace fs = std::filesystem;
constexpr char kCipher[] = "aes128-ctr";
constexpr char kMac[] = "hmac-sha1";

struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;
    bool ok = false;
};

// The existence check comes first because file_size throws for a missing file, and a is the copy
// that a failed download may not have left. Comparing the sizes next spares reading both files
// whole when they already differ.
bool SameFile(const fs::path& a, const fs::path& b) {
    return fs::exists(a) && fs::file_size(a) == fs::file_size(b) &&
           transfer_test::ReadFile(a) == transfer_test::ReadFile(b);
}

// Runs one download over a fresh link. The early returns leave ok false, which main reports as a
// failed round.
Figures RunEngine(int port, const fs::path& folder) {
    const fs::path target = folder / "My Documents" / "in";
    // Emptied for each round, so that a copy left by an earlier one can't pass the comparison at
    // the end.
    fs::remove_all(target);
    fs::create_directories(target);
    ssh_transfer::SessionSink sink;
    transfer_test::ProgressStandIn window;
    sink.progress = window.Window();
    Figures figures;
    rusage before{}, after{};
    // RUSAGE_SELF counts the whole process with its threads since it started, so one round's share
    // is the difference of two readings.
    getrusage(RUSAGE_SELF, &before);
    // The clock starts before the link opens, because scp's wall time includes its connection and
    // login too.
    const auto start = std::chrono::steady_clock::now();
    {
        // The link lives in this inner block so that its closing and destruction fall before the
        // second CPU reading. The sink and the window are declared outside it and so outlive the
        // link that reports to them.
        IDvLink_SSH link;
        link.sink = &sink;
        link.Client().SetDataFolder(u"\\ssh");
        auto* options = new IDvLinkOptions_SSH;
        options->host.Assign("127.0.0.1", -1);
        options->port = port;
        options->userName.Assign(bench::kUser, -1);
        bench::ChooseEngineMethods(options->ssh2Methods, kCipher, kMac);
        // The round goes on only if the first of the two events arrives before the other.
        if (!link.Open(options) || sink.WaitForFirstOf({"100/10", "100/12p"}) != "100/10") return figures;
        // The transfer opens its channel once the session's packet loop runs.
        if (!window.RunUntil([&] { return (link.Client().SessionFlags() & kSsh2LoopRunning) != 0; }, 30))
            return figures;
        // The session gets the address of this pointer, not of the link itself, so the variable
        // has to live as long as the session uses it.
        IDvLink* slot = &link;
        IDvTerminalSession session;
        session.linkSlot = &slot;
        session.linkType = LINK_SSH;
        const std::string source = (folder / "source.bin").string();
        // Widens the path byte by byte, which is exact for an ASCII path.
        const std::u16string path(source.begin(), source.end());
        IDvStringArray paths;
        paths.Add(path.c_str());
        std::unique_ptr<IDvFileTransfer_SCP_DN> transfer(
            IDvFileTransfer_SCP_DN::Create(&session, u"\\My Documents\\in", TRANSFER_OVERWRITE, paths));
        if (!transfer) return figures;
        // The window holds a plain pointer while the unique_ptr keeps ownership, so it is cleared
        // again before the transfer is destroyed.
        window.transfer = transfer.get();
        if (transfer->Start(window.Window())) window.Run(600);
        // Taken before the transfer and link are torn down: the wall time ends with the transfer,
        // while the CPU time also covers the closing.
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.ok = window.finished && !window.failed;
        window.transfer = nullptr;
        // The transfer was created on the session, whose slot leads to the link, so it goes before
        // the link is closed.
        transfer.reset();
        link.Close(1);
    }
    getrusage(RUSAGE_SELF, &after);
    figures.cpuSeconds = bench::CpuSeconds(after) - bench::CpuSeconds(before);
    // The files are compared after both measurements, so reading them back adds to neither figure.
    figures.ok = figures.ok && SameFile(target / "source.bin", folder / "source.bin");
    return figures;
}

// The counterpart of RunEngine: the same source file fetched by a child process, whose times come
// from RunTool.
Figures RunScp(int port, const std::string& key, const fs::path& folder) {
    const fs::path target = folder / "scp.bin";
    fs::remove(target);
    std::vector<std::string> argv{"scp", "-O", "-q"};
    for (const std::string& option : bench::OpenSshOptions(key, kCipher, kMac)) argv.push_back(option);
    for (const std::string& rest :
         {std::string("-P"), std::to_string(port),
          std::string(bench::kUser) + "@127.0.0.1:" + (folder / "source.bin").string(), target.string()})
        argv.push_back(rest);
    // scp's own time and that of the ssh it ran (its reaped child).
    const bench::ToolRun run = bench::RunTool(argv, false);
    // A failed exit status skips the comparison, so a partial copy isn't read.
    Figures figures{run.seconds, run.cpuSeconds, run.ok && SameFile(target, folder / "source.bin")};
    fs::remove(target);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 512;
    // At least one round is run: text that isn't a number gives 0, which becomes 1.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    bench::BenchSshd server;
    if (!server.Start("bench-scp", kCipher, kMac)) return 1;
    const fs::path folder = server.folder;
    // The shift turns MiB into bytes: 512 << 20 is 536,870,912. The same file serves both clients
    // in all rounds.
    transfer_test::WriteFile(folder / "source.bin", transfer_test::TestBytes(size_t(mebibytes) << 20, 3));
    fs::create_directories(folder / "My Documents");
    ws::WSADATA data;
    ws::WSAStartup(0x0002, &data);

    // For the CPU columns: 512 MiB is 0.5 GiB, so 1.2 CPU seconds count as 2.4 per GiB.
    const double gibibytes = double(mebibytes) / 1024.0;
    bench::Comparison comparison;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        // Running the two back to back lets a change in the machine's load fall on both sides of
        // the round's ratio.
        const Figures e = RunEngine(server.sshd->Port(), folder);
        const Figures o = RunScp(server.sshd->Port(), server.key, folder);
        if (!e.ok || !o.ok)
            std::fprintf(stderr, "a run did not deliver the file (engine %d, scp %d)\n", e.ok, o.ok);
        // Once false it stays false: one failed round makes the exit code 1, though the remaining
        // rounds still run.
        ok = ok && e.ok && o.ok;
        // 512 MiB in 4 seconds gives 128.
        comparison.ours.push_back(double(mebibytes) / e.seconds);
        comparison.theirs.push_back(double(mebibytes) / o.seconds);
        comparison.oursCpu.push_back(e.cpuSeconds / gibibytes);
        comparison.theirsCpu.push_back(o.cpuSeconds / gibibytes);
    }
    std::printf("%ld MiB, %d interleaved rounds, %s, %s, %s + %s, median (lowest-highest)\n", mebibytes, runs,
                bench::kKex, bench::kHostKey, kCipher, kMac);
    bench::PrintHead("download", "MB/s", "scp -O", true);
    bench::PrintRow("file", comparison);
    ws::WSACleanup();
    return ok ? 0 : 1;
}
