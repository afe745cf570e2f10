/*
 * Opens host paths below a folder descriptor and leaves the confinement to the kernel. OpenBeneath
 * first asks openat2; after an ENOSYS it uses OpenWithoutLinks, a walk one component at a time,
 * for the rest of the process. Both report failure as an invalid descriptor with the cause in
 * errno.
 */
#include "platform/files/beneath_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <string_view>

namespace platform::files {
namespace {

// Goes only from false to true. A thread that still reads false merely repeats a call that ends in
// ENOSYS, so relaxed order is enough.
std::atomic<bool> g_noOpenat2{false};

// Without openat2 (old kernels, filtered system calls) every component is opened without
// following links, so a link is refused rather than followed unchecked.
UniqueFd OpenWithoutLinks(int rootFd, const std::string& relative, int flags, unsigned mode) {
    UniqueFd current(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (!current.Valid()) return current;
    std::string_view rest(relative);
    while (true) {
        size_t slash = rest.find('/');
        std::string part(rest.substr(0, slash));
        // O_NOFOLLOW does not stop "..", which could climb above rootFd.
        if (part == "..") {
            errno = EXDEV;
            return UniqueFd();
        }
        bool last = slash == std::string::npos;
        int partFlags =
            last ? (flags | O_NOFOLLOW | O_CLOEXEC) : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        UniqueFd next(::openat(current.Get(), part.empty() ? "." : part.c_str(), partFlags, mode));
        if (!next.Valid()) return next;
        current = std::move(next);
        if (last) return current;
        rest.remove_prefix(slash + 1);
    }
}

}  // namespace

UniqueFd OpenBeneath(int rootFd, const std::string& relative, int flags, unsigned mode) {
    const char* path = relative.empty() ? "." : relative.c_str();
    if (!g_noOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = uint64_t(flags | O_CLOEXEC);
        // openat2 refuses a mode without a creating flag (EINVAL), where openat ignores it.
        how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, rootFd, path, &how, sizeof how);
        if (fd >= 0) return UniqueFd(int(fd));
        if (errno != ENOSYS) return UniqueFd();
        g_noOpenat2.store(true, std::memory_order_relaxed);
    }
    return OpenWithoutLinks(rootFd, relative, flags, mode);
}

}  // namespace platform::files
