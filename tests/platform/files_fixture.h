// A device root of its own in a temporary folder for each test, with a sibling folder
// "outside" that no file call may reach.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files.h"

class DeviceRootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelican-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        root_ = base_ + "/device";
        std::filesystem::create_directories(base_ + "/outside");
        platform::SetDeviceRoot(root_.c_str());
        platform::DeviceRootHostPath();  // creates the root and its standard folders
    }
    void TearDown() override { std::filesystem::remove_all(base_); }

    std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
    void WriteHost(const std::string& path, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadHost(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string base_;
    std::string root_;
};

// Runs `body` in a child process; the child's exit status is what `body` returns.
template <class Body>
pid_t StartChild(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

inline int WaitChild(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
