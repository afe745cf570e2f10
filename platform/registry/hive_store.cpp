/*
 * Keeps one copy of the registry in memory in step with the hive file that several programs share.
 * Read and Write take the mutex, open the folder and call Refresh, which loads the file again
 * unless state, folder and generation show that the copy is current; then the caller's function
 * runs on the tree. Write also holds the file lock from before Refresh until after Save, so no
 * other writer can come between the two. The state also decides how Save picks the next
 * generation.
 */
#include "platform/registry/hive_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/files/device_path.h"
#include "platform/files/unique_fd.h"

namespace platform::registry {
namespace {

using files::UniqueFd;

constexpr const char* kHiveName = ".registry";
// One fixed name is enough, because Save runs only under the writers' lock. It shares the hive's
// folder so that the rename stays within one file system.
constexpr const char* kTemporaryName = ".registry.tmp";
// A file of its own, because each save replaces ".registry" and a lock on that would stay with the
// old file.
constexpr const char* kLockName = ".registry.lock";
constexpr mode_t kFileMode = 0666;  // narrowed by the umask

// The device root's "\Windows" folder, created when asked and missing.
UniqueFd OpenWindowsFolder(bool create) {
    files::ResolvedPath path;
    if (files::ResolveDevicePath(u"\\Windows", files::NameUse::Plain, &path) != ERROR_SUCCESS)
        return UniqueFd();
    if (!path.exists) {
        if (!create || !CreateDirectoryW(u"\\Windows", nullptr)) return UniqueFd();
        // The first result describes a missing folder, so the path is resolved again after the
        // creation.
        if (files::ResolveDevicePath(u"\\Windows", files::NameUse::Plain, &path) != ERROR_SUCCESS)
            return UniqueFd();
    }
    return files::OpenResolved(path, O_RDONLY | O_DIRECTORY);
}

// Reads from offset 0 whatever the file position, so Refresh can read the header and then the
// whole file through one descriptor. A file shorter than `size` gives false.
bool ReadAll(int fd, BYTE* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, data + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const std::vector<BYTE>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as failure; otherwise the loop could run forever.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

uint64_t RandomGeneration() {
    uint64_t value = 0;
    if (::getrandom(&value, sizeof value, 0) != sizeof value)
        value = uint64_t(::getpid()) << 32 | uint64_t(::time(nullptr));
    return value;
}

// Keeps out other programs; threads of this one already queue on HiveStore's mutex. Taking it
// waits without a time limit.
class WritersLock {
  public:
    explicit WritersLock(int folderFd)
        : fd_(::openat(folderFd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode)) {
        if (fd_.Valid()) {
            while (::flock(fd_.Get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    bool Held() const { return fd_.Valid(); }

  private:
    UniqueFd fd_;  // closing it releases the lock
};

}  // namespace

HiveStore& HiveStore::Instance() {
    static HiveStore* store = new HiveStore;  // used until exit
    return *store;
}

// Call with lock_ held. An unreadable or malformed file still gives ERROR_SUCCESS with an empty
// tree; only failures to inspect the folder or open the file are errors.
LONG HiveStore::Refresh(int folderFd) {
    if (folderFd < 0) {  // no "\Windows" folder: an empty registry
        hives_ = Hives();
        state_ = State::Missing;
        return ERROR_SUCCESS;
    }
    struct stat folder;
    if (::fstat(folderFd, &folder) != 0) return ERROR_CANTREAD;
    // A generation means something only within one folder, so the comparison is made before the
    // remembered identity is replaced.
    bool sameFolder = folder.st_dev == folderDevice_ && folder.st_ino == folderInode_;
    folderDevice_ = folder.st_dev;
    folderInode_ = folder.st_ino;

    UniqueFd file(::openat(folderFd, kHiveName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid()) {
        // Only a file that does not exist means a new device. Loading the factory contents on
        // another error would let the next Write save them over a registry that is there.
        if (errno != ENOENT) return ERROR_CANTREAD;
        hives_ = FactoryHives();
        state_ = State::Missing;
        return ERROR_SUCCESS;
    }
    BYTE header[kHeaderBytes];
    uint64_t generation = 0;
    bool hasHeader =
        ReadAll(file.Get(), header, sizeof header) && ReadGeneration(header, sizeof header, &generation);
    // The usual path: 24 bytes read and the copy kept. Otherwise the same descriptor is read in
    // full, so a rename in between cannot mix two files.
    if (hasHeader && sameFolder && state_ == State::Loaded && generation == generation_) return ERROR_SUCCESS;

    // A file that cannot be read whole is ignored: the registry starts from its defaults.
    struct stat info;
    std::vector<BYTE> bytes;
    bool read =
        ::fstat(file.Get(), &info) == 0 && info.st_size >= 0 && uint64_t(info.st_size) <= kMaxHiveFileBytes;
    if (read) {
        bytes.resize(size_t(info.st_size));
        read = ReadAll(file.Get(), bytes.data(), bytes.size());
    }
    if (read && ParseHives(bytes.data(), bytes.size(), &hives_, &generation)) {
        state_ = State::Loaded;
        generation_ = generation;
    } else {
        hives_ = Hives();
        // Not being Loaded, this state makes the next call read the file again.
        state_ = State::Corrupt;
    }
    return ERROR_SUCCESS;
}

// Call under the writers' lock, right after Refresh, so that generation_ is that of the file being
// replaced.
LONG HiveStore::Save(int folderFd) {
    // A loaded file counts on, say from 41 to 42. Without one there is no number to follow, and a
    // random start makes it unlikely to match a generation another program still holds.
    uint64_t generation = state_ == State::Loaded ? generation_ + 1 : RandomGeneration();
    std::vector<BYTE> bytes = SerializeHives(hives_, generation);
    // Refresh refuses a larger file, so writing one would lose the registry at the next load.
    if (bytes.size() > kMaxHiveFileBytes) return ERROR_CANTWRITE;
    UniqueFd temporary(
        ::openat(folderFd, kTemporaryName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (!temporary.Valid()) return ERROR_CANTWRITE;
    // The data must reach the disk before the rename, or a power loss could leave the hive's name
    // on an incomplete file.
    if (!WriteAll(temporary.Get(), bytes) || ::fsync(temporary.Get()) != 0) {
        ::unlinkat(folderFd, kTemporaryName, 0);
        return ERROR_CANTWRITE;
    }
    temporary.Reset();
    if (::renameat(folderFd, kTemporaryName, folderFd, kHiveName) != 0) {
        ::unlinkat(folderFd, kTemporaryName, 0);
        return ERROR_CANTWRITE;
    }
    ::fsync(folderFd);  // makes the rename itself durable
    state_ = State::Loaded;
    generation_ = generation;
    return ERROR_SUCCESS;
}

// `read` must not change the tree: nothing would save it, and later calls could keep the altered
// copy. It must not call the store either, since the mutex is not recursive.
LONG HiveStore::Read(const std::function<LONG(Hives&)>& read) {
    std::lock_guard guard(lock_);
    UniqueFd folder = OpenWindowsFolder(false);
    if (LONG error = Refresh(folder.Get())) return error;
    return read(hives_);
}

LONG HiveStore::Write(const std::function<LONG(Hives&, bool& changed)>& change) {
    std::lock_guard guard(lock_);
    UniqueFd folder = OpenWindowsFolder(true);
    if (!folder.Valid()) return ERROR_CANTWRITE;
    // Locking before Refresh matters: another program's save between reading and locking would be
    // overwritten.
    WritersLock writers(folder.Get());
    if (!writers.Held()) return ERROR_CANTWRITE;
    if (LONG error = Refresh(folder.Get())) return error;
    bool changed = false;
    LONG result = change(hives_, changed);
    if (result == ERROR_SUCCESS && changed) result = Save(folder.Get());
    // After a failed change or save the tree may differ from the file. A callback must therefore
    // set `changed` whenever it has altered the tree, even if it then fails.
    if (result != ERROR_SUCCESS && changed) state_ = State::Unknown;  // the copy in memory is re-read
    return result;
}

}  // namespace platform::registry
