// A fresh device root in a temporary host folder for one test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"

class TempDeviceRoot : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/common-tests-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        host_ = pattern;
        platform::SetDeviceRoot(host_.c_str());
    }
    void TearDown() override {
        // With an error code the removal reports failure instead of throwing, and a leftover
        // folder does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
    }

    // Host path of a device path such as "\My Documents\a.txt".
    std::filesystem::path Host(const std::string& devicePath) const {
        std::string relative = devicePath;
        for (char& c : relative) {
            if (c == '\\') c = '/';
        }
        // The leading slash has to go first, since joining an absolute path would discard host_
        // and leave the temporary folder.
        return host_ / std::filesystem::path(relative).relative_path();
    }
    void WriteHostFile(const std::string& devicePath, const std::string& bytes) const {
        std::filesystem::create_directories(Host(devicePath).parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the test reads them.
        std::ofstream(Host(devicePath), std::ios::binary) << bytes;
    }
    std::string ReadHostFile(const std::string& devicePath) const {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(Host(devicePath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path host_;
};
