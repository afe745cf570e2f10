// Key files made at test time by the real key tools (ssh-keygen, openssl, puttygen) inside a
// test's device root, and the independent views of them the tests compare against.
#pragma once

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/ssh/crypto/test_bytes.h"

// Runs a shell command with its output discarded; true on exit status 0.
inline bool RunTool(const std::string& command) {
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// The command's standard output (its errors discarded).
inline std::string ToolOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(("(" + command + ") 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
    return out;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The blob of a one-line public key ("ssh-rsa AAAA... comment").
inline Bytes OneLineBlob(const std::string& line) {
    const size_t begin = line.find(' ');
    if (begin == std::string::npos) return {};
    size_t end = line.find_first_of(" \r\n", begin + 1);
    if (end == std::string::npos) end = line.size();
    const std::string text = line.substr(begin + 1, end - begin - 1);
    Bytes out(text.size());
    const int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return {};
    size_t size = size_t(n);
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
    out.resize(size);
    return out;
}
