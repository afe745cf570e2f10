// A virtual X server (Xvfb) for the tests of the SDL display, and the programs they run on it:
// a child process ended with its test, and tools (xdotool, ImageMagick) run to their end.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/resources.h"

extern char** environ;

namespace xvfb {

using Clock = std::chrono::steady_clock;

constexpr int kWaitSeconds = 20;

// A child program, ended (SIGTERM) and reaped when it goes out of scope. Its stdout goes to a
// pipe the test reads when `captureOut`; `keepFd` is handed on as descriptor 3; its stderr goes
// to the file `errorPath` when one is given.
class Child {
  public:
    Child(const std::vector<std::string>& args, bool captureOut, int keepFd = -1,
          const std::string& errorPath = {}) {
        int out[2] = {-1, -1};
        if (captureOut && pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (captureOut) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (!errorPath.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (captureOut) {
            close(out[1]);
            out_ = out[0];
        }
    }
    ~Child() {
        if (out_ >= 0) close(out_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    // Reads stdout up to a newline; empty when the child says nothing in time.
    std::string ReadLine() { return ReadLineFrom(out_); }
    // The exit status, or -1 when the child does not end in time.
    int Wait() {
        const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
        while (Clock::now() < deadline) {
            int status = 0;
            const pid_t ended = waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    static std::string ReadLineFrom(int fd) {
        std::string line;
        const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
        while (fd >= 0 && Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (read(fd, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// Runs a tool to its end under `timeout`; its stdout, and whether it succeeded.
inline bool RunTool(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> timed = {"timeout", std::to_string(kWaitSeconds)};
    timed.insert(timed.end(), args.begin(), args.end());
    Child child(timed, true);
    if (!child.Started()) return false;
    std::string line;
    std::string all;
    while (!(line = child.ReadLine()).empty()) all += line + "\n";
    if (out) *out = all;
    return child.Wait() == 0;
}

// Presses the keys (xdotool names) one after the other on the focused window.
inline bool Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"xdotool", "key", "--delay", "30"};
    args.insert(args.end(), keys.begin(), keys.end());
    return RunTool(args);
}

inline bool Decode(const std::string& path, platform::Image* image) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !bytes.empty() &&
           platform::DecodeResourceImage(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), *image);
}

}  // namespace xvfb

// Each test gets its own X server on a free display, and DISPLAY, PELICANTERM_DISPLAY=sdl and
// PELICANTERM_SCALE=1 for the programs it starts.
class XvfbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/sdl-xvfb-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Xvfb takes a free display number itself and writes it to the descriptor once it
        // listens. It keeps its settings (the screen saver's) when the last client leaves.
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        xvfb_ = std::make_unique<xvfb::Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
                                     "tcp", "-noreset"},
            false, ready[1]);
        close(ready[1]);
        const std::string display = xvfb::Child::ReadLineFrom(ready[0]);
        close(ready[0]);
        ASSERT_TRUE(xvfb_->Started());
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("PELICANTERM_DISPLAY", "sdl", 1);
        setenv("PELICANTERM_SCALE", "1", 1);  // one window pixel per device pixel
        // SDL's desktop libraries (D-Bus, the X input method) keep allocations past exit; the
        // sanitizer reads this at start, so it applies to the programs started from here only.
        const char* sanitizer = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0").c_str(), 1);
    }
    void TearDown() override {
        xvfb_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string dir_;
    std::unique_ptr<xvfb::Child> xvfb_;
};
