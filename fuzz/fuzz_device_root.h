// The temporary device root the file-reading fuzz targets write their inputs into: made on
// first use, once per process, and removed when the process exits normally.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"

// Host path of the root. A plain array, so it outlives the exit handler that removes it.
inline const char* FuzzDeviceRoot() {
    static char root[] = "/tmp/fuzz-device-root-XXXXXX";
    static const bool made = [] {
        if (!mkdtemp(root)) std::abort();
        platform::SetDeviceRoot(root);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        return true;
    }();
    (void)made;
    return root;
}

// Replaces the file of that name in the root's top folder by the bytes.
inline void WriteFuzzDeviceFile(const char* name, const void* data, size_t size) {
    std::ofstream out(std::filesystem::path(FuzzDeviceRoot()) / name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out) std::abort();
}

inline std::string ReadFuzzDeviceFile(const char* name) {
    std::ifstream in(std::filesystem::path(FuzzDeviceRoot()) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
