// SCP download from OpenSSH's server on loopback with aes128-ctr and hmac-sha1: this engine (the
// SSH link and the SCP download into a device folder) against OpenSSH's "scp -O" fetching the
// same file in the same run. Prints the throughput of both, their ratio, and the client's CPU
// seconds per GiB (the engine's process against scp with its ssh).
//
//   bench_scp_download [MiB (512)] [runs (3)]
//
// Needs root (the server checks the password of the test account itself), openssh-server and
// openssh-client.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/net.h"
#include "ssh/options/method_names.h"
#include "ssh/options/ssh_options.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_ssh.h"
#include "terminal/session/terminal_session.h"
#include "tests/peers/peer.h"
#include "tests/transfer/protocols/transfer_harness.h"
#include "tests/transfer_integration/ssh_transfer_fixture.h"
#include "transfer/protocols/scp_download.h"

namespace {

namespace fs = std::filesystem;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = kMiB * 1024.0;
constexpr char kCipher[] = "aes128-ctr";
constexpr char kMac[] = "hmac-sha1";

struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;
    bool ok = false;
};

bool SameFile(const fs::path& a, const fs::path& b) {
    return fs::exists(a) && fs::file_size(a) == fs::file_size(b) &&
           transfer_test::ReadFile(a) == transfer_test::ReadFile(b);
}

Figures RunEngine(int port, const peers::TestAccount& account, const fs::path& folder) {
    const fs::path target = folder / "device" / "My Documents" / "in";
    fs::remove_all(target);
    fs::create_directories(target);
    ssh_transfer::SessionSink sink;
    transfer_test::ProgressStandIn window;
    sink.progress = window.Window();
    Figures figures;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    {
        IDvLink_SSH link;
        link.sink = &sink;
        link.Client().SetDataFolder(u"\\ssh");
        auto* options = new IDvLinkOptions_SSH;
        options->host.Assign("127.0.0.1", -1);
        options->port = port;
        options->userName.Assign(account.user.c_str(), -1);
        options->password.Assign(account.password.c_str(), -1);
        bench::OnlyMethod(options->ssh2Methods + kSsh2CipherOffset, kSsh2CipherSlots, kSsh2CipherNames,
                          kCipher);
        bench::OnlyMethod(options->ssh2Methods + kSsh2MacOffset, kSsh2MacSlots, kSsh2MacNames, kMac);
        if (!link.Open(options) || sink.WaitForFirstOf({"100/10", "100/12p"}) != "100/10") return figures;
        // The transfer opens its channel once the session's packet loop runs.
        if (!window.RunUntil([&] { return (link.Client().SessionFlags() & kSsh2LoopRunning) != 0; }, 30))
            return figures;
        IDvLink* slot = &link;
        IDvTerminalSession session;
        session.linkSlot = &slot;
        session.linkType = LINK_SSH;
        const std::string source = (folder / "source.bin").string();
        const std::u16string path(source.begin(), source.end());
        IDvStringArray paths;
        paths.Add(path.c_str());
        std::unique_ptr<IDvFileTransfer_SCP_DN> transfer(
            IDvFileTransfer_SCP_DN::Create(&session, u"\\My Documents\\in", TRANSFER_OVERWRITE, paths));
        if (!transfer) return figures;
        window.transfer = transfer.get();
        if (transfer->Start(window.Window())) window.Run(600);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.ok = window.finished && !window.failed;
        window.transfer = nullptr;
        transfer.reset();
        link.Close(1);
    }
    getrusage(RUSAGE_SELF, &after);
    figures.cpuSeconds = bench::CpuSeconds(after) - bench::CpuSeconds(before);
    figures.ok = figures.ok && SameFile(target / "source.bin", folder / "source.bin");
    return figures;
}

Figures RunScp(int port, const std::string& user, const std::string& key, const fs::path& folder) {
    const fs::path target = folder / "scp.bin";
    fs::remove(target);
    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const std::string portText = std::to_string(port);
        const std::string from = user + "@127.0.0.1:" + (folder / "source.bin").string();
        execlp("scp", "scp", "-O", "-q", "-F", "/dev/null", "-o", "BatchMode=yes", "-o",
               "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-i",
               key.c_str(), "-c", kCipher, "-o", (std::string("MACs=") + kMac).c_str(), "-P",
               portText.c_str(), from.c_str(), target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // scp's own time and that of the ssh it ran (its reaped child).
    figures.cpuSeconds = bench::CpuSeconds(usage);
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && SameFile(target, folder / "source.bin");
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 512;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string error;
    peers::TestAccount account;
    if (!peers::EnsureTestAccount(&account, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    char pattern[] = "/tmp/bench-scp-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path folder = pattern;
    chmod(folder.c_str(), 0755);
    const std::string key = (folder / "id_ed25519").string();
    if (std::system(("ssh-keygen -q -t ed25519 -N '' -f " + key + " && cp " + key + ".pub " +
                     folder.string() + "/authorized_keys && chmod 644 " + folder.string() +
                     "/authorized_keys")
                        .c_str()) != 0)
        return 1;
    std::unique_ptr<peers::Peer> sshd = peers::Peer::Start(
        "sshd.sh", {"RekeyLimit=default none", "AuthorizedKeysFile=" + folder.string() + "/authorized_keys"},
        &error);
    if (!sshd) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    transfer_test::WriteFile(folder / "source.bin", transfer_test::TestBytes(size_t(mebibytes) << 20, 3));
    chmod((folder / "source.bin").c_str(), 0644);
    fs::create_directories(folder / "device" / "ssh");
    fs::create_directories(folder / "device" / "My Documents");
    platform::SetDeviceRoot((folder / "device").c_str());
    ws::WSADATA data;
    ws::WSAStartup(0x0002, &data);

    std::vector<Figures> engine, scp;
    for (int i = 0; i < runs; ++i) {
        engine.push_back(RunEngine(sshd->Port(), account, folder));
        scp.push_back(RunScp(sshd->Port(), account.user, key, folder));
    }
    const Figures e = bench::Best(engine), o = bench::Best(scp);
    const double bytes = double(mebibytes) * kMiB;
    std::printf("%ld MiB, %s + %s, best of %d\n", mebibytes, kCipher, kMac, runs);
    std::printf("%12s %12s %7s %16s %16s\n", "engine MB/s", "scp -O MB/s", "ratio", "engine CPU s/GiB",
                "scp CPU s/GiB");
    std::printf("%12.1f %12.1f %7.2f %16.2f %16.2f\n", bytes / kMiB / e.seconds, bytes / kMiB / o.seconds,
                o.seconds / e.seconds, e.cpuSeconds / (bytes / kGiB), o.cpuSeconds / (bytes / kGiB));
    const bool ok = e.ok && o.ok;
    if (!ok) std::fprintf(stderr, "a run did not deliver the file (engine %d, scp %d)\n", e.ok, o.ok);
    ws::WSACleanup();
    sshd.reset();
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
