// Windows of other processes on the same device root.
//
// Each process with top-level windows listens on a local socket "<pid>.sock" in the device
// root's runtime folder "\Windows\.runtime" (with the system's files, away from the user's
// folders). A peer connects, sends one request and reads one answer:
//   request  = u32 length, u8 operation, arguments
//   answer   = u32 length, payload
// LIST answers u32 count and, per top-level window in z-order, u32 handle, u32 style, then the
// class name and the text as u16 length + UTF-16 units. POST (u32 handle, u32 message,
// u64 wParam, u64 lParam) and FOREGROUND (u32 handle) answer one byte, 1 for done. Only plain
// messages cross: no pointer can mean anything in another process. Integers are little-endian.
//
// A handle of another process carries that process's id: bit 62 set, the id in bits 32-61 and
// the window's own handle value in bits 0-31.
#include "platform/user/remote_windows.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/user/window_system.h"

namespace platform::user {
namespace {

constexpr uintptr_t kRemoteTag = uintptr_t(1) << 62;
constexpr uintptr_t kProcessMask = (uintptr_t(1) << 30) - 1;
constexpr const char* kRuntimeFolder = "/Windows/.runtime";
constexpr const char* kSocketSuffix = ".sock";
constexpr const char* kPendingSuffix = ".new";

// Limits on what a peer may send or answer.
constexpr uint32_t kMaxFrame = 256 * 1024;
constexpr uint32_t kMaxListedWindows = 256;
constexpr size_t kMaxRemoteText = 1024;
// How long a peer may take to send its request or answer (a stuck peer must not stall us).
constexpr int kPeerTimeoutMs = 2000;

enum Operation : uint8_t { kList = 1, kPost = 2, kForeground = 3 };

bool PlainMessage(UINT message) {
    return message == WM_NULL || message == WM_CLOSE || message == WM_COMMAND || message == WM_SYSCOMMAND ||
           message >= 0xC000;  // registered messages, made for other programs
}

class Writer {
  public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void Text(const std::u16string& text) {
        size_t n = std::min(text.size(), kMaxRemoteText);
        U16(uint16_t(n));
        Raw(text.data(), n * 2);
    }
    std::string Frame() const {
        std::string frame(4, '\0');
        uint32_t n = uint32_t(bytes_.size());
        std::memcpy(frame.data(), &n, 4);
        frame.append(bytes_.begin(), bytes_.end());
        return frame;
    }

  private:
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    std::vector<uint8_t> bytes_;
};

// Reads from a received frame; after the first shortfall every read gives 0 and ok() is false.
class Reader {
  public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    uint8_t U8() {
        uint8_t v = 0;
        Raw(&v, 1);
        return v;
    }
    uint16_t U16() {
        uint16_t v = 0;
        Raw(&v, 2);
        return v;
    }
    uint32_t U32() {
        uint32_t v = 0;
        Raw(&v, 4);
        return v;
    }
    uint64_t U64() {
        uint64_t v = 0;
        Raw(&v, 8);
        return v;
    }
    std::u16string Text() {
        const size_t n = U16();
        if (n > kMaxRemoteText || n > (bytes_.size() - pos_) / 2) {
            ok_ = false;
            return {};
        }
        std::u16string text(n, u'\0');
        Raw(text.data(), n * 2);
        return text;
    }

  private:
    void Raw(void* out, size_t n) {
        if (!ok_ || n > bytes_.size() - pos_) {
            ok_ = false;
            return;
        }
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
    }
    const std::string& bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

bool WaitReady(int fd, short events) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = poll(&p, 1, kPeerTimeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        if (!WaitReady(fd, POLLOUT)) return false;
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

bool ReceiveAll(int fd, void* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        if (!WaitReady(fd, POLLIN)) return false;
        ssize_t n = recv(fd, static_cast<char*>(out) + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

bool ReceiveFrame(int fd, std::string* frame) {
    uint32_t length = 0;
    if (!ReceiveAll(fd, &length, 4) || length > kMaxFrame) return false;
    frame->assign(length, '\0');
    return ReceiveAll(fd, frame->data(), length);
}

std::string RuntimeFolder() {
    return std::string(DeviceRootHostPath()) + kRuntimeFolder;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// ---- the service of this process

std::string Answer(const std::string& request) {
    Reader in(request);
    Writer out;
    const uint8_t operation = in.U8();
    if (operation == kList && in.ok()) {
        TreeGuard guard(TreeLock());
        const auto& tops = Desktop()->children;
        const uint32_t count = uint32_t(std::min<size_t>(tops.size(), kMaxListedWindows));
        out.U32(count);
        for (uint32_t i = 0; i < count; ++i) {
            const Window* w = tops[i];
            out.U32(uint32_t(reinterpret_cast<uintptr_t>(w->handle)));
            out.U32(w->style);
            out.Text(w->windowClass->name);
            out.Text(w->text);
        }
        return out.Frame();
    }
    const HWND handle = reinterpret_cast<HWND>(uintptr_t(in.U32()));
    bool done = false;
    bool topLevel;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(handle);
        topLevel = w && w->parent == Desktop();
    }
    if (operation == kPost) {
        const UINT message = in.U32();
        const WPARAM wParam = WPARAM(in.U64());
        const LPARAM lParam = LPARAM(in.U64());
        if (in.ok() && topLevel && PlainMessage(message))
            done = PostMessageW(handle, message, wParam, lParam);
    } else if (operation == kForeground) {
        if (in.ok() && topLevel)
            done = SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(handle) | 1));
    }
    out.U8(done ? 1 : 0);
    return out.Frame();
}

struct Service {
    std::mutex lock;
    int listener = -1;
    std::string path;
    std::thread thread;
};

Service& TheService() {
    static auto* service = new Service;  // lives until exit
    return *service;
}

void Serve(int listener) {
    for (;;) {
        int peer = accept(listener, nullptr, nullptr);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // the listener was shut down
        }
        std::string request;
        if (ReceiveFrame(peer, &request)) SendAll(peer, Answer(request));
        close(peer);
    }
}

void StopLocked(Service& service) {
    if (service.listener < 0) return;
    shutdown(service.listener, SHUT_RDWR);
    if (service.thread.joinable()) service.thread.join();
    close(service.listener);
    unlink(service.path.c_str());
    service.listener = -1;
    service.path.clear();
}

// ---- asking other processes

bool Ask(DWORD processId, const Writer& request, std::string* answer) {
    const std::string path = RuntimeFolder() + "/" + std::to_string(processId) + kSocketSuffix;
    sockaddr_un address;
    if (!FillAddress(path, &address)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ok = SendAll(fd, request.Frame()) && ReceiveFrame(fd, answer);
    } else if (errno == ECONNREFUSED && kill(pid_t(processId), 0) != 0 && errno == ESRCH) {
        unlink(path.c_str());  // left by a process that ended
    }
    close(fd);
    return ok;
}

std::vector<DWORD> Peers() {
    std::vector<DWORD> peers;
    DIR* dir = opendir(RuntimeFolder().c_str());
    if (!dir) return peers;
    const DWORD self = DWORD(getpid());
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        const size_t suffix = std::strlen(kSocketSuffix);
        if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kSocketSuffix) != 0) continue;
        const std::string digits = name.substr(0, name.size() - suffix);
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const DWORD id = DWORD(std::stoul(digits));
        if (id != self) peers.push_back(id);
    }
    closedir(dir);
    return peers;
}

std::vector<RemoteWindowInfo> ListOf(DWORD processId) {
    std::vector<RemoteWindowInfo> windows;
    Writer request;
    request.U8(kList);
    std::string answer;
    if (!Ask(processId, request, &answer)) return windows;
    Reader in(answer);
    const uint32_t count = in.U32();
    if (!in.ok() || count > kMaxListedWindows) return windows;
    for (uint32_t i = 0; i < count; ++i) {
        RemoteWindowInfo info;
        const uint32_t local = in.U32();
        info.style = in.U32();
        info.className = in.Text();
        info.text = in.Text();
        info.processId = processId;
        // Handles are multiples of 4 below 2^31; anything else is not one of ours.
        if (!in.ok() || (local & 3) || local == 0 || local > 0x7FFFFFFF) return {};
        info.handle = reinterpret_cast<HWND>(kRemoteTag | uintptr_t(processId & kProcessMask) << 32 | local);
        windows.push_back(std::move(info));
    }
    return windows;
}

bool Split(HWND window, DWORD* processId, uint32_t* local) {
    uintptr_t value = reinterpret_cast<uintptr_t>(window) & ~uintptr_t(1);
    if (!(value & kRemoteTag)) return false;
    *processId = DWORD((value >> 32) & kProcessMask);
    *local = uint32_t(value & 0xFFFFFFFF);
    return true;
}

}  // namespace

void StartWindowServiceOnce() {
    Service& service = TheService();
    std::lock_guard guard(service.lock);
    const std::string folder = RuntimeFolder();
    const std::string path = folder + "/" + std::to_string(getpid()) + kSocketSuffix;
    if (service.listener >= 0 && service.path == path) return;
    StopLocked(service);
    mkdir(folder.c_str(), 0700);
    // The socket listens under a temporary name and is then renamed into place, so a peer never
    // finds "<pid>.sock" bound but not yet listening (it would take the refusal for an ended
    // process).
    const std::string pending = path + kPendingSuffix;
    sockaddr_un pendingAddress;
    if (!FillAddress(pending, &pendingAddress)) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    unlink(pending.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&pendingAddress), sizeof pendingAddress) != 0 ||
        listen(fd, 8) != 0 || rename(pending.c_str(), path.c_str()) != 0) {
        close(fd);
        unlink(pending.c_str());
        return;
    }
    service.listener = fd;
    service.path = path;
    service.thread = std::thread(Serve, fd);
}

std::vector<RemoteWindowInfo> ListRemoteWindows() {
    std::vector<RemoteWindowInfo> all;
    for (DWORD peer : Peers()) {
        auto windows = ListOf(peer);
        all.insert(all.end(), std::make_move_iterator(windows.begin()),
                   std::make_move_iterator(windows.end()));
    }
    return all;
}

bool DescribeRemoteWindow(HWND window, RemoteWindowInfo* info) {
    DWORD processId;
    uint32_t local;
    if (!Split(window, &processId, &local)) return false;
    for (auto& candidate : ListOf(processId)) {
        if (candidate.handle == reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) & ~uintptr_t(1))) {
            *info = std::move(candidate);
            return true;
        }
    }
    return false;
}

bool PostRemoteMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD processId;
    uint32_t local;
    if (!Split(window, &processId, &local) || !PlainMessage(message)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Writer request;
    request.U8(kPost);
    request.U32(local);
    request.U32(message);
    request.U64(uint64_t(wParam));
    request.U64(uint64_t(lParam));
    std::string answer;
    if (!Ask(processId, request, &answer)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    Reader in(answer);
    return in.U8() == 1 && in.ok();
}

bool ForegroundRemoteWindow(HWND window) {
    DWORD processId;
    uint32_t local;
    if (!Split(window, &processId, &local)) return false;
    Writer request;
    request.U8(kForeground);
    request.U32(local);
    std::string answer;
    if (!Ask(processId, request, &answer)) return false;
    Reader in(answer);
    return in.U8() == 1 && in.ok();
}

}  // namespace platform::user

void platform::StopWindowService() {
    auto& service = platform::user::TheService();
    std::lock_guard guard(service.lock);
    platform::user::StopLocked(service);
}

bool platform::IsRemoteWindow(HWND window) {
    return (reinterpret_cast<uintptr_t>(window) & platform::user::kRemoteTag) != 0;
}
