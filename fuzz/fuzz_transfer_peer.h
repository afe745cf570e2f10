// What the transfer fuzz targets share: a session whose link takes whatever the transfer sends,
// and the check that nothing was written outside the folder the transfer was given.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz/fuzz_device_root.h"
#include "platform/files.h"
#include "terminal/links/link.h"
#include "terminal/session/terminal_session.h"

namespace fuzz_transfer {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

class SilentLink : public IDvLink {
  public:
    int Send(const BYTE*, int length) override { return length; }
    bool IsConnected() override { return true; }
    bool IsOpen() override { return true; }
};

// A session with the silent link in its slot, the device folder "\in" that the transfer is
// given, emptied of anything a previous input made, and "\src" with a file to upload.
struct Peer {
    // With a size, "\src\a.bin" of that many bytes is there to upload.
    explicit Peer(size_t sourceBytes = 0) {
        FuzzDeviceRoot();
        slot = &link;
        session.linkSlot = &slot;
        if (sourceBytes > 0) {
            std::filesystem::create_directories(std::filesystem::path(FuzzDeviceRoot()) / "src");
            const std::string bytes(sourceBytes, '\x5a');
            WriteFuzzDeviceFile("src/a.bin", bytes.data(), bytes.size());
        }
    }
    // Empties "\in" and notes what else the device holds (the platform's own folders).
    void Begin() {
        const std::filesystem::path root = FuzzDeviceRoot();
        std::error_code ignored;
        std::filesystem::remove_all(root / "in", ignored);
        // Through the device's file layer, which makes its standard folders on first use.
        CreateDirectoryW(u"\\in", nullptr);
        before = Paths();
    }
    // Whatever appeared during the input is inside "\in".
    void CheckNothingNewOutsideIn() {
        const std::string in = std::string(FuzzDeviceRoot()) + "/in/";
        for (const std::string& path : Paths()) {
            const bool allowed = before.count(path) != 0 || path.rfind(in, 0) == 0;
            Check(allowed);
        }
    }

    std::set<std::string> Paths() const {
        std::set<std::string> all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(FuzzDeviceRoot()))
            all.insert(entry.path().string());
        return all;
    }

    SilentLink link;
    IDvLink* slot = nullptr;
    IDvTerminalSession session;
    std::set<std::string> before;
};

// Hands the input to the transfer in pieces of varying size, as a link delivers it.
template <typename Transfer>
void FeedInPieces(Transfer& transfer, const uint8_t* data, size_t size) {
    size_t at = 0;
    size_t piece = 1;
    while (at < size) {
        const size_t n = piece < size - at ? piece : size - at;
        transfer.Receive(data + at, int(n));
        at += n;
        piece = piece * 7 % 61 + 1;
    }
}

}  // namespace fuzz_transfer
