// Listing a remote folder of 10,000 files over SFTP from OpenSSH's server on loopback: the SFTP
// client of this system (login, the subsystem, the whole listing with its links resolved)
// against OpenSSH's `sftp -b` doing `ls -l` of the same folder, in the same run, the two taking
// turns, with aes128-ctr and hmac-sha1. Prints the median wall time of each with the spread of
// the rounds, the median of the rounds' ratios (client / sftp), and the client's listing alone.
//
//   bench_sftp_listing [files (10000)] [rounds (5)]
//
// Needs root, openssh-server and openssh-client.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_runs.h"
#include "bench/bench_sshd.h"
#include "net/link_events.h"
#include "platform/kernel.h"
#include "ssh/ssh2/ssh2_connection.h"
#include "ssh/ssh_client.h"
#include "transfer/sftp/sftp_client.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kCipher[] = "aes128-ctr";
constexpr char kMac[] = "hmac-sha1";

// Tells the waiting thread when the login is done and when the session has ended.
class LoginSession final : public IDvSsh2Connection {
  public:
    static inline HANDLE loggedIn = nullptr;

  protected:
    bool RunUserAuth() override {
        const bool ok = IDvSsh2Connection::RunUserAuth();
        if (ok) SetEvent(loggedIn);
        return ok;
    }
};

std::unique_ptr<IDvSsh2Session> MakeLoginSession(IDvSshClient&) {
    return std::make_unique<LoginSession>();
}

int32_t OnEvent(int32_t code, intptr_t argument, intptr_t closed) {
    if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = 6;
    if (code == LINKEVT_STATE && argument == LINKSTATE_CLOSED) SetEvent(reinterpret_cast<HANDLE>(closed));
    return 0;
}

struct Figures {
    double seconds = 1e9;         // connect to the end of the listing
    double listingSeconds = 1e9;  // the listing alone
    size_t entries = 0;
};

Figures RunEngine(int port, const std::u16string& folder) {
    IDvSSH::OPT_LINK options;
    options.host.Assign("127.0.0.1", -1);
    options.port = port;
    options.userName.Assign(bench::kUser, -1);
    bench::ChooseEngineMethods(options.ssh2Methods, kCipher, kMac);
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    LoginSession::loggedIn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    options.callback = OnEvent;
    options.userData = reinterpret_cast<intptr_t>(closed);
    Figures figures;
    const auto start = Clock::now();
    IDvSshClient client;
    client.SetOptions(&options);
    client.SetDataFolder(u"\\ssh");
    client.SetSsh2SessionFactory(MakeLoginSession);
    const HANDLE either[2] = {LoginSession::loggedIn, closed};
    if (client.StartThread() && WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0) {
        auto* session = static_cast<IDvSsh2Connection*>(client.Ssh2Session());
        // The packet loop runs once the login is done.
        while (!(session->Flags() & kSsh2LoopRunning) && !session->IsClosed()) Sleep(1);
        if (IDvSftpClient* sftp = IDvSftpClient::Create(session, nullptr, 0)) {
            const auto listing = Clock::now();
            std::vector<IDvSftpEntry> entries;
            if (sftp->ListFolder(folder.c_str(), entries)) figures.entries = entries.size();
            const auto end = Clock::now();
            figures.listingSeconds = std::chrono::duration<double>(end - listing).count();
            figures.seconds = std::chrono::duration<double>(end - start).count();
            sftp->CloseChannel();
            IDvSftpClient::Destroy(sftp);
        }
    }
    client.Stop();
    CloseHandle(LoginSession::loggedIn);
    CloseHandle(closed);
    return figures;
}

double RunOpenSsh(int port, const std::string& key, const std::string& batch) {
    std::vector<std::string> argv{"sftp", "-q"};
    for (const std::string& option : bench::OpenSshOptions(key, kCipher, kMac)) argv.push_back(option);
    for (const std::string& rest : {std::string("-P"), std::to_string(port), std::string("-b"), batch,
                                    std::string(bench::kUser) + "@127.0.0.1"})
        argv.push_back(rest);
    const bench::ToolRun run = bench::RunTool(argv, true);
    return run.ok ? run.seconds : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    bench::BenchSshd server;
    if (!server.Start("bench-sftp-listing", kCipher, kMac, {"Subsystem=sftp /usr/lib/openssh/sftp-server"}))
        return 1;
    const std::string listed = server.folder + "/listed";
    std::filesystem::create_directories(listed);
    for (int i = 0; i < files; ++i) std::ofstream(listed + "/file-" + std::to_string(i) + ".txt") << i;
    const std::string batch = server.folder + "/batch";
    std::ofstream(batch) << "ls -l " << listed << "\n";
    ws::WSADATA data;
    ws::WSAStartup(0x0002, &data);

    bench::Comparison whole;
    std::vector<double> listingOnly;
    bool ok = true;
    const std::u16string folder(listed.begin(), listed.end());
    for (int i = 0; i < runs; ++i) {
        const Figures run = RunEngine(server.sshd->Port(), folder);
        const double openssh = RunOpenSsh(server.sshd->Port(), server.key, batch);
        if (run.entries != size_t(files) || openssh == 0) {
            std::fprintf(stderr, "engine: %zu entries of %d; sftp %s\n", run.entries, files,
                         openssh == 0 ? "failed" : "listed");
            ok = false;
            continue;
        }
        whole.ours.push_back(run.seconds);
        whole.theirs.push_back(openssh);
        listingOnly.push_back(run.listingSeconds);
    }
    std::printf("%d files, %d interleaved rounds, %s, %s, %s + %s, median (lowest-highest)\n", files, runs,
                bench::kKex, bench::kHostKey, kCipher, kMac);
    bench::PrintHead("listing", "s", "sftp -b", false);
    bench::PrintRow("login + ls -l", whole, 3);
    std::printf("%-22s %24s\n", "engine listing only",
                bench::SpreadText(bench::SpreadOf(listingOnly), 3).c_str());
    ws::WSACleanup();
    return ok ? 0 : 1;
}
