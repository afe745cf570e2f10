// The built programs find each other in their program folder, as on an installed device: a
// port-forwarding token given to the terminal program on its command line is handed to the
// port-forwarding program beside it, which connects to Debian's sshd with the token's
// auto-login and carries curl through the token's local forward to an HTTP server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/codepage.h"
#include "platform/testing/device.h"
#include "tests/peers/peer.h"
#include "tests/portforward_integration/forwarding_peer.h"
#include "tools/passwords/stored_password.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kPatience = std::chrono::seconds(60);

// A loopback port that nothing listens on now.
int FreePort() {
    std::string out;
    forwarding_peer::RunCommand("python3 -c \"import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); "
                                "print(s.getsockname()[1])\"",
                                &out);
    return std::atoi(out.c_str());
}

// The children of this process (the orphaned port-forwarding program comes to it as the
// subreaper) are ended and reaped.
void EndChildren() {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ends while it is read fails the read (getline keeps that in the stream).
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text)) continue;
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != getpid()) continue;
        const pid_t pid = std::stoi(name);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

class BuiltProgramsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(
            forwarding_peer::StartSshdAndWeb(&account_, &sshd_, &http_, "built.txt", "built"));
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        setenv("PELICANTERM_ROOT", device_.Root().c_str(), 1);
        setenv("PELICANTERM_DISPLAY", "headless", 1);
    }
    void TearDown() override {
        EndChildren();
        unsetenv("PELICANTERM_DISPLAY");
        unsetenv("PELICANTERM_ROOT");
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    peers::TestAccount account_;
    const peers::Peer* sshd_ = nullptr;
    const peers::Peer* http_ = nullptr;
};

TEST_F(BuiltProgramsTest, ATokenOnTheTerminalProgramsCommandLineIsForwardedByTheProgramBesideIt) {
    IDvWideString stored;
    stored.AppendMultiByte(account_.password.c_str(), int32_t(account_.password.size()), CP_ACP);
    ASSERT_TRUE(EncodeStoredPassword(stored));
    IDvByteString password;
    password.AssignWide(stored.Text(), stored.length, CP_ACP);
    const int local = FreePort();
    ASSERT_GT(local, 0);
    const fs::path token = fs::path(device_.Root()) / "My Documents/Pelicanterm/ssh/pf/built.pel";
    fs::create_directories(token.parent_path());
    std::ofstream(token, std::ios::binary)
        << "<PelicantermSessionToken><AutoLogin><UserID Send=\"" << account_.user << "\"/><Password Send=\""
        << password.Text() << "\"/></AutoLogin><Connection><TCPIP Address=\"ssh://127.0.0.1\"><SSH Port=\""
        << sshd_->Port() << "\"><Tubex><Local pf=\"" << local << ":127.0.0.1:" << http_->Port()
        << "\"/></Tubex></SSH></TCPIP></Connection></PelicantermSessionToken>";

    // The server's key is known already: nobody answers the question on the headless display.
    std::ofstream(token.parent_path().parent_path() / "known_hosts2")
        << "[127.0.0.1]:" << sshd_->Port() << " ssh-rsa " << sshd_->Value("rsa_key") << "\n";

    // The terminal program hands the token over and ends (its output goes to a file: the
    // program it starts inherits it and lives on).
    std::string out;
    const std::string log = device_.Root() + "/handover.log";
    forwarding_peer::RunCommand(std::string("timeout 30 '") + PELICANTERM_PROGRAM +
                                    "' '\\My Documents\\Pelicanterm\\ssh\\pf\\built.pel' >'" + log +
                                    "' 2>&1; echo $?",
                                &out);
    EXPECT_EQ(out, "0\n") << "the terminal program did not hand the token over and end";

    std::string page;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (page != "built" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        page.clear();
        forwarding_peer::RunCommand("curl -s -f --max-time 10 http://127.0.0.1:" + std::to_string(local) +
                                        "/built.txt",
                                    &page);
    }
    std::ifstream output(log);
    EXPECT_EQ(page, "built") << "nothing came through the forward; the programs said:\n"
                             << std::string((std::istreambuf_iterator<char>(output)), {});
}

}  // namespace
