// What the transfer tests share: a window on the test thread that stands in for the progress
// window (it records the transfer's requests, hands link events on and drives the 1500 ms
// timer on the real clock), and a link over a pseudo-terminal pair whose other side runs a
// program (a shell with the lrzsz tools, or cat) in a folder of the host.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/types.h"
#include "terminal/links/link.h"
#include "transfer/protocols/file_transfer.h"

namespace transfer_test {

class ProgressStandIn {
  public:
    ProgressStandIn();
    ~ProgressStandIn();
    ProgressStandIn(const ProgressStandIn&) = delete;
    ProgressStandIn& operator=(const ProgressStandIn&) = delete;

    HWND Window() const { return window_; }
    // Serves the thread's messages and calls the transfer's timer every 1500 ms until it
    // finishes or fails; false when neither happened within the seconds.
    bool Run(int seconds);
    // The same until the condition holds (checked between messages); false when time ran out.
    bool RunUntil(const std::function<bool()>& done, int seconds);
    // Serves messages for the given milliseconds.
    void Serve(int milliseconds);

    IDvFileTransfer* transfer = nullptr;  // not owned
    bool finished = false;
    bool failed = false;
    int cancelled = 0;
    int started = 0;
    std::vector<std::u16string> statuses;
    std::vector<std::u16string> newFiles;  // names of the new-file reports
    std::u16string lastName;               // the file name of the last report

  private:
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
};

// A link that records what is sent and can be made to fail or to hold a send.
class CaptureLink : public IDvLink {
  public:
    ~CaptureLink() override;
    int Send(const BYTE* data, int length) override;
    bool IsConnected() override { return true; }
    bool IsOpen() override { return true; }
    // Everything sent so far, and forgets it.
    std::string Take();
    std::string Sent();
    // Sends fail once this many have succeeded; -1: never.
    std::atomic<int> failAfterSends{-1};
    // While set, a send waits until it is cleared (or the link is released).
    std::atomic<bool> hold{false};
    std::atomic<int> sends{0};

  private:
    std::mutex lock_;
    std::string sent_;
};

// A link whose far side is a program on the slave of a new pseudo-terminal pair. Received
// bytes go to the attached transfer first (as the terminal's receive path hands them), the
// rest is kept as the screen's text.
class PtyLink : public IDvLink {
  public:
    PtyLink() = default;
    ~PtyLink() override;

    // Runs argv in the folder; raw turns the line discipline off for the program.
    bool Spawn(const std::vector<std::string>& argv, const std::string& folder, bool raw);
    int Send(const BYTE* data, int length) override;
    bool IsConnected() override { return !cut_.load(); }
    bool IsOpen() override { return !cut_.load(); }
    void Type(const std::string& text) { Send(reinterpret_cast<const BYTE*>(text.data()), int(text.size())); }

    void Attach(IDvFileTransfer* transfer) { transfer_ = transfer; }
    // No further bytes to the transfer; returns once the reader is out of it.
    void Detach();
    // Waits (serving messages) until the text appeared outside the transfer.
    bool WaitForText(const std::string& text, int seconds);
    std::string Screen();
    // The link drops: nothing more is sent or received.
    void Cut();
    // Bytes the program's side has received.
    size_t Sent() const { return sent_.load(); }
    // Sends fail after this many more bytes (the link breaks mid-transfer); -1: never.
    std::atomic<long> failAfter{-1};

  private:
    static DWORD ReaderMain(LPVOID self);
    void Read();
    // Up to 50 ms for the master to be ready; false on a time-out or once cut.
    bool WaitReady(short events);

    int master_ = -1;
    int child_ = 0;
    HANDLE reader_ = nullptr;
    std::atomic<IDvFileTransfer*> transfer_ = nullptr;
    std::atomic<int> inTransfer_ = 0;
    std::atomic<bool> cut_ = false;
    std::atomic<size_t> sent_ = 0;
    std::mutex lock_;
    std::string screen_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that exercise escaping: every byte value, runs of the ZMODEM and XMODEM control
// bytes, and a pseudo-random tail.
std::string TestBytes(size_t size, unsigned seed = 1);

}  // namespace transfer_test
