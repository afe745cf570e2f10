/*
 * Turns sharing modes into file locks that the kernel keeps, so processes need no shared memory.
 * AcquireShareLocks probes the conflicting bytes and then takes its own, while CheckDeletable only
 * probes. Neither locks the root folder itself: the caller has to hold a ShareDecision around the
 * call, or two openers could both pass the probes.
 */
#include "platform/files/share_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/files/device_root.h"

namespace platform::files {
namespace {

// Far beyond any file the device writes, below the largest offset a lock may cover.
constexpr off_t kLockBase = 0x7FFFFFFFFFFF0000;
enum LockByte : off_t { kReader = 0, kWriter = 1, kDeniesRead = 2, kDeniesWrite = 3, kDeniesDelete = 4 };

// A failed query counts as held, so an error refuses the request. Locks of the description behind
// `fd` itself are not reported.
bool Held(int fd, LockByte byte) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kLockBase + byte;
    probe.l_len = 1;
    // Another description's shared lock conflicts with the exclusive probe.
    return ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

bool Take(int fd, LockByte byte) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBase + byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

ShareDecision::ShareDecision() : fd_(OpenDeviceRoot().Release()) {
    if (fd_ >= 0) {
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

ShareDecision::~ShareDecision() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

DWORD AcquireShareLocks(int fd, DWORD access, DWORD shareMode) {
    bool reads = access & GENERIC_READ;
    bool writes = access & GENERIC_WRITE;
    // An existing reader that shares only reading holds bytes 0, 3 and 4: a new writer stops at
    // byte 3, while a second such reader passes.
    if ((reads && Held(fd, kDeniesRead)) || (writes && Held(fd, kDeniesWrite)) ||
        (!(shareMode & FILE_SHARE_READ) && Held(fd, kReader)) ||
        (!(shareMode & FILE_SHARE_WRITE) && Held(fd, kWriter))) {
        return ERROR_SHARING_VIOLATION;
    }
    // Bytes taken before a failure stay locked until the description is closed.
    bool taken = (!reads || Take(fd, kReader)) && (!writes || Take(fd, kWriter)) &&
                 ((shareMode & FILE_SHARE_READ) || Take(fd, kDeniesRead)) &&
                 ((shareMode & FILE_SHARE_WRITE) || Take(fd, kDeniesWrite)) &&
                 ((shareMode & FILE_SHARE_DELETE) || Take(fd, kDeniesDelete));
    return taken ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION;
}

DWORD CheckDeletable(int fd) {
    return Held(fd, kDeniesDelete) ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
}

}  // namespace platform::files
