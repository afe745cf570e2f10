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
#include <vector>

#include "common/strings.h"
#include "platform/types.h"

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

constexpr int kRetry = 4, kCancel = 2;

// What the loader asked and was answered.
struct Dialogue {
    std::vector<std::string> passphrases;  // answers in turn; none left: cancel
    std::vector<int> buttons;              // answers to the message box in turn; none left: cancel
    int prompts = 0;
    std::vector<std::u16string> shown;  // the text each prompt showed
    std::vector<std::string> messages;

    static bool Ask(IDvByteString& out, LPCWSTR text, void* context) {
        Dialogue& d = *static_cast<Dialogue*>(context);
        ++d.prompts;
        d.shown.push_back(text ? text : u"");
        if (d.passphrases.empty()) return false;
        out.Assign(d.passphrases.front().data(), int32_t(d.passphrases.front().size()));
        d.passphrases.erase(d.passphrases.begin());
        return true;
    }
    static int Show(const char* message, const char* title, uint32_t style, void* context) {
        Dialogue& d = *static_cast<Dialogue*>(context);
        d.messages.push_back(std::string(message) + "|" + title + "|" + std::to_string(style));
        if (d.buttons.empty()) return kCancel;
        const int b = d.buttons.front();
        d.buttons.erase(d.buttons.begin());
        return b;
    }
};
