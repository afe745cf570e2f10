#include "platform/files/device_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/files.h"

namespace platform::files {
namespace {

constexpr const char* kStandardFolders[] = {"My Documents", "Windows", "Temp"};
constexpr mode_t kFolderMode = 0777;  // narrowed by the umask

struct RootState {
    std::mutex lock;
    std::string path;
    bool chosen = false;
    std::string preparedPath;  // the root whose standard folders exist
};

RootState& State() {
    static RootState* state = new RootState;  // used by static destructors of other objects
    return *state;
}

std::string DefaultRootPath() {
    if (const char* root = std::getenv("PELICANTERM_ROOT"); root && *root) return root;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/pelicanterm/device";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/pelicanterm/device";
}

bool MakeFolderPath(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// Call with the state lock held.
const std::string& RootPathLocked(RootState& state) {
    if (!state.chosen) {
        state.path = DefaultRootPath();
        state.chosen = true;
    }
    return state.path;
}

}  // namespace

UniqueFd OpenDeviceRoot() {
    RootState& state = State();
    std::lock_guard guard(state.lock);
    const std::string& path = RootPathLocked(state);
    UniqueFd root(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid()) {
        // Made on first use only: a root that was there and has been removed (by a test's end,
        // or by the user) is not made again by whatever still looks in it, at exit above all.
        if (errno != ENOENT || state.preparedPath == path || !MakeFolderPath(path)) return root;
        state.preparedPath.clear();
        root.Reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.Valid()) return root;
    }
    if (state.preparedPath != path) {
        for (const char* folder : kStandardFolders) ::mkdirat(root.Get(), folder, kFolderMode);
        state.preparedPath = path;
    }
    return root;
}

namespace {
std::string ExecutablePath() {
    char buffer[4096];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}
}  // namespace

UniqueFd OpenProgramFolder() {
    std::string path = ExecutablePath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        errno = ENOENT;
        return UniqueFd();
    }
    return UniqueFd(
        ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::string ExecutableHostName() {
    std::string path = ExecutablePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform::files

namespace platform {

const char* DeviceRootHostPath() {
    files::RootState& state = files::State();
    {
        std::lock_guard guard(state.lock);
        files::RootPathLocked(state);
    }
    files::OpenDeviceRoot();  // creates it on first use
    std::lock_guard guard(state.lock);
    return state.path.c_str();
}

void SetDeviceRoot(const char* hostPath) {
    files::RootState& state = files::State();
    std::lock_guard guard(state.lock);
    state.path = hostPath;
    state.chosen = true;
    state.preparedPath.clear();
}

}  // namespace platform
