// Listing a remote folder of 10,000 files over SFTP from OpenSSH's server on loopback: the SFTP
// client of this system (login, the subsystem, the whole listing with its links resolved)
// against OpenSSH's `sftp -b` doing `ls -l` of the same folder, in the same run. Prints the best
// wall time of each over the runs, their ratio, and the client's listing alone.
//
//   bench_sftp_listing [files (10000)] [runs (5)]
//
// Needs root (the server checks the test account itself) and openssh-server and
// openssh-client.
#include <fcntl.h>
#include <sys/stat.h>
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
#include <vector>

#include "net/link_events.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "ssh/ssh2/ssh2_connection.h"
#include "ssh/ssh_client.h"
#include "tests/peers/peer.h"
#include "transfer/sftp/sftp_client.h"

namespace {

using Clock = std::chrono::steady_clock;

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

Figures RunEngine(int port, const peers::TestAccount& account, const std::u16string& folder) {
    IDvSSH::OPT_LINK options;
    options.host.Assign("127.0.0.1", -1);
    options.port = port;
    options.userName.Assign(account.user.c_str(), -1);
    options.password.Assign(account.password.c_str(), -1);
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

double RunOpenSsh(int port, const std::string& user, const std::string& key, const std::string& batch) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        close(sink);
        const std::string portText = std::to_string(port);
        const std::string target = user + "@127.0.0.1";
        execlp("sftp", "sftp", "-q", "-F", "/dev/null", "-o", "BatchMode=yes", "-o",
               "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-i",
               key.c_str(), "-P", portText.c_str(), "-b", batch.c_str(), target.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "sftp: exit status %d\n", status);
        return 1e9;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string error;
    peers::TestAccount account;
    if (!peers::EnsureTestAccount(&account, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    char pattern[] = "/tmp/bench-sftp-listing-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    chmod(root.c_str(), 0755);
    const std::string listed = root + "/listed";
    std::filesystem::create_directories(listed);
    for (int i = 0; i < files; ++i) std::ofstream(listed + "/file-" + std::to_string(i) + ".txt") << i;
    const std::string key = root + "/id_ed25519";
    if (std::system(("ssh-keygen -q -t ed25519 -N '' -f " + key + " && cp " + key + ".pub " + root +
                     "/authorized_keys && chmod 644 " + root + "/authorized_keys")
                        .c_str()) != 0)
        return 1;
    const std::string batch = root + "/batch";
    std::ofstream(batch) << "ls -l " << listed << "\n";
    std::unique_ptr<peers::Peer> sshd =
        peers::Peer::Start("sshd.sh",
                           {"RekeyLimit=default none", "AuthorizedKeysFile=" + root + "/authorized_keys",
                            "Subsystem=sftp /usr/lib/openssh/sftp-server"},
                           &error);
    if (!sshd) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    platform::SetDeviceRoot(root.c_str());
    std::filesystem::create_directories(root + "/ssh");
    ws::WSADATA data;
    ws::WSAStartup(0x0002, &data);

    Figures engine;
    double openssh = 1e9;
    const std::u16string folder(listed.begin(), listed.end());
    for (int i = 0; i < runs; ++i) {
        const Figures run = RunEngine(sshd->Port(), account, folder);
        if (run.entries != size_t(files))
            std::fprintf(stderr, "engine: %zu entries of %d\n", run.entries, files);
        if (run.seconds < engine.seconds) engine = run;
        openssh = std::min(openssh, RunOpenSsh(sshd->Port(), account.user, key, batch));
    }
    std::printf("%d files, best of %d runs\n", files, runs);
    std::printf("%-28s %10s\n", "", "seconds");
    std::printf("%-28s %10.3f\n", "SFTP client (whole)", engine.seconds);
    std::printf("%-28s %10.3f\n", "SFTP client (listing only)", engine.listingSeconds);
    std::printf("%-28s %10.3f\n", "sftp -b (ls -l)", openssh);
    std::printf("%-28s %10.2f\n", "ratio (client / sftp)", engine.seconds / openssh);
    ws::WSACleanup();
    sshd.reset();
    std::filesystem::remove_all(root);
    return engine.entries == size_t(files) ? 0 : 1;
}
