// Calls that act on files and folders by name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "platform/files/device_path.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_object.h"
#include "platform/files/host_error.h"
#include "platform/files/share_lock.h"

namespace platform::files {
namespace {

constexpr mode_t kFolderMode = 0777;  // narrowed by the umask
// Size of one round in CopyFileW: a file of 150,000 bytes takes reads of 65,536, 65,536 and 18,928
// bytes, then an empty read that ends the loop.
constexpr size_t kCopyChunkBytes = 64 * 1024;

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Clears what inner calls left in the last error, such as the ERROR_ALREADY_EXISTS that
// CreateFileW sets when CopyFileW overwrites a file.
BOOL Succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Refuses to remove or rename a file while a handle of it does not share deletion. The caller
// keeps the returned decision lock until the entry has been changed.
DWORD CheckOpenHandles(const ResolvedPath& path) {
    // Folders and other entries that are not regular files pass without a check.
    if (!S_ISREG(path.info.st_mode)) return ERROR_SUCCESS;
    // Sharing locks belong to an open file description, so the test needs a new one of its own to
    // see those held by existing handles.
    UniqueFd fd = OpenResolved(path, O_RDONLY);
    if (!fd.Valid()) return ErrorFromErrno(errno);
    return CheckDeletable(fd.Get());
}

// True when both paths lead to the same name in the same host folder. Folders are compared by
// device and inode, because two descriptors of one folder have different numbers. A path without a
// parent folder matches nothing.
bool SameEntry(const ResolvedPath& a, const ResolvedPath& b) {
    struct stat folderA, folderB;
    return a.parentFd.Valid() && b.parentFd.Valid() && a.leaf == b.leaf &&
           ::fstat(a.parentFd.Get(), &folderA) == 0 && ::fstat(b.parentFd.Get(), &folderB) == 0 &&
           folderA.st_dev == folderB.st_dev && folderA.st_ino == folderB.st_ino;
}

// Renames without replacing an existing target.
int RenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
    // EINVAL also means moving a folder into itself. That case passes through the fallback, where
    // renameat reports EINVAL again for MoveFileW to translate.
    if (errno != EINVAL) return -1;
    // File systems without RENAME_NOREPLACE.
    struct stat info;
    // Links are not followed, so a link whose target is gone still counts as an existing name.
    if (::fstatat(toFolder, to, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromFolder, from, toFolder, to);
}

}  // namespace
}  // namespace platform::files

using namespace platform::files;

// Removes a file, or a link itself without touching what it points to. A link therefore skips the
// type, read-only and open-handle checks, and can be deleted even when its target is missing.
BOOL DeleteFileW(LPCWSTR name) {
    ResolvedPath path;
    if (DWORD error = ResolveDevicePath(name, NameUse::Plain, &path)) return Fail(error);
    if (!path.exists && !path.isLink) return Fail(ERROR_FILE_NOT_FOUND);
    if (path.ReadOnly() || path.IsFolderItself()) return Fail(ERROR_ACCESS_DENIED);
    if (!path.isLink) {
        // The host decides an unlink by the folder's permissions, not the file's, so the read-only
        // attribute has to be enforced here.
        if (S_ISDIR(path.info.st_mode) || !(path.info.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
    }
    // Declared outside the check so that it lasts until unlinkat is done; otherwise a new handle
    // could come between the two.
    ShareDecision decision;
    if (!path.isLink) {
        if (DWORD error = CheckOpenHandles(path)) return Fail(error);
    }
    if (::unlinkat(path.parentFd.Get(), path.leaf.c_str(), 0) != 0) return Fail(ErrorFromErrno(errno));
    return Succeed();
}

// Moves or renames an entry but does not replace another one. The exception to an existing target
// is the source itself under a different spelling.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
    ResolvedPath source, target;
    if (DWORD error = ResolveDevicePath(from, NameUse::Plain, &source)) return Fail(error);
    if (!source.exists && !source.isLink) return Fail(ERROR_FILE_NOT_FOUND);
    if (DWORD error = ResolveDevicePath(to, NameUse::Plain, &target)) return Fail(error);
    if (source.ReadOnly() || target.ReadOnly() || source.IsFolderItself()) return Fail(ERROR_ACCESS_DENIED);
    if (target.IsFolderItself()) return Fail(ERROR_ALREADY_EXISTS);
    // Renaming readme.txt to README.TXT can find the source again as the target. That is a change
    // of case, not a collision.
    bool caseChange = (target.exists || target.isLink) && SameEntry(source, target);
    if ((target.exists || target.isLink) && !caseChange) return Fail(ERROR_ALREADY_EXISTS);
    // The requested spelling is the one on the host already, so there is nothing to rename.
    if (caseChange && target.requested == source.leaf) return Succeed();

    ShareDecision decision;
    if (!source.isLink) {
        if (DWORD error = CheckOpenHandles(source)) return Fail(error);
    }
    // A case change goes straight to renameat, as the target that was found is the source. Both
    // forms use the requested spelling, which becomes the new host name.
    int result = caseChange ? ::renameat(source.parentFd.Get(), source.leaf.c_str(), target.parentFd.Get(),
                                         target.requested.c_str())
                            : RenameNoReplace(source.parentFd.Get(), source.leaf.c_str(),
                                              target.parentFd.Get(), target.requested.c_str());
    if (result == 0) return Succeed();
    int error = errno;
    // These cases come before ErrorFromErrno because its general table answers differently:
    // ENOTEMPTY would give ERROR_DIR_NOT_EMPTY, EXDEV ERROR_ACCESS_DENIED and EINVAL
    // ERROR_INVALID_PARAMETER.
    if (error == EEXIST || error == ENOTEMPTY) return Fail(ERROR_ALREADY_EXISTS);
    if (error == EXDEV) return Fail(ERROR_NOT_SAME_DEVICE);  // a storage card on another host file system
    if (error == EINVAL) return Fail(ERROR_ACCESS_DENIED);   // a folder into itself
    return Fail(ErrorFromErrno(error));
}

// Copies through the handle calls of this layer, so sharing, read-only areas and name rules apply
// as they do for any caller. Contents come first, then the last write time, and the read-only
// attribute last.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
    HANDLE source = CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (source == INVALID_HANDLE_VALUE) return FALSE;
    std::shared_ptr<DeviceFile> input = LookupFile(source);
    struct stat info;
    if (!input || ::fstat(input->Fd(), &info) != 0) {
        CloseHandle(source);
        return Fail(ERROR_GEN_FAILURE);
    }
    DWORD attributes = (info.st_mode & S_IWUSR) ? 0 : FILE_ATTRIBUTE_READONLY;
    HANDLE target =
        CreateFileW(to, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        // Saved before CloseHandle, which may change the last error.
        DWORD error = GetLastError();
        CloseHandle(source);
        return Fail(error);
    }
    std::shared_ptr<DeviceFile> output = LookupFile(target);
    std::vector<char> buffer(kCopyChunkBytes);
    DWORD error = ERROR_SUCCESS;
    while (error == ERROR_SUCCESS) {
        DWORD got = 0;
        DWORD put = 0;
        if (!ReadFile(source, buffer.data(), DWORD(buffer.size()), &got, nullptr)) error = GetLastError();
        if (error != ERROR_SUCCESS || got == 0) break;
        // The count in put needs no check, since WriteFile returns TRUE only after writing
        // everything.
        if (!WriteFile(target, buffer.data(), got, &put, nullptr)) error = GetLastError();
    }
    FILETIME lastWrite;
    // Set after the last write, because each write moves the time stamp. A failure here does not
    // fail the copy.
    if (error == ERROR_SUCCESS && GetFileTime(source, nullptr, nullptr, &lastWrite)) {
        SetFileTime(target, nullptr, nullptr, &lastWrite);
    }
    // Both handles close before the cleanup: the target was opened without sharing, so DeleteFileW
    // would refuse it while its handle is open.
    CloseHandle(source);
    CloseHandle(target);
    if (error != ERROR_SUCCESS) {
        DeleteFileW(to);  // no partial copy is left behind
        return Fail(error);
    }
    // Left until the copy has succeeded, because DeleteFileW refuses read-only files and could not
    // remove a partial copy.
    if (attributes) SetFileAttributesW(to, attributes);
    return Succeed();
}

BOOL CreateDirectoryW(LPCWSTR name, void*) {
    ResolvedPath path;
    if (DWORD error = ResolveDevicePath(name, NameUse::Plain, &path)) return Fail(error);
    // Tested before the read-only area, so an existing folder there reports ERROR_ALREADY_EXISTS
    // and not ERROR_ACCESS_DENIED.
    if (path.exists || path.isLink) return Fail(ERROR_ALREADY_EXISTS);
    if (path.ReadOnly()) return Fail(ERROR_ACCESS_DENIED);
    if (path.IsFolderItself()) return Fail(ERROR_ALREADY_EXISTS);
    if (::mkdirat(path.parentFd.Get(), path.leaf.c_str(), kFolderMode) != 0)
        return Fail(ErrorFromErrno(errno));
    return Succeed();
}

BOOL RemoveDirectoryW(LPCWSTR name) {
    ResolvedPath path;
    if (DWORD error = ResolveDevicePath(name, NameUse::Plain, &path)) return Fail(error);
    if (!path.exists) return Fail(ERROR_FILE_NOT_FOUND);
    if (path.ReadOnly() || path.IsFolderItself()) return Fail(ERROR_ACCESS_DENIED);
    if (!S_ISDIR(path.info.st_mode)) return Fail(ERROR_DIRECTORY);
    // A link to a folder is removed itself; its target stays.
    if (::unlinkat(path.parentFd.Get(), path.leaf.c_str(), path.isLink ? 0 : AT_REMOVEDIR) != 0) {
        // The host may report a folder that is not empty as EEXIST or ENOTEMPTY. The table handles
        // the second but would turn the first into ERROR_ALREADY_EXISTS.
        return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno));
    }
    return Succeed();
}

DWORD GetFileAttributesW(LPCWSTR name) {
    ResolvedPath path;
    DWORD error = ResolveDevicePath(name, NameUse::Plain, &path);
    if (error == ERROR_SUCCESS && !path.exists) error = ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::vector<std::u16string> cards;
    // AttributesOf consults the card list only for top-level folders, so the registry is left
    // alone for other entries.
    if (path.topLevel && S_ISDIR(path.info.st_mode)) cards = StorageCardNames();
    return AttributesOf(path.area, path.topLevel, path.name, path.info, cards);
}

// Only FILE_ATTRIBUTE_READONLY is kept, as the host's write permission of a file. Hidden
// follows the name, and the other attributes have no host counterpart: they are accepted and
// not kept.
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
    ResolvedPath path;
    if (DWORD error = ResolveDevicePath(name, NameUse::Plain, &path)) return Fail(error);
    if (!path.exists) return Fail(ERROR_FILE_NOT_FOUND);
    if (path.ReadOnly()) return Fail(ERROR_ACCESS_DENIED);
    if (S_ISDIR(path.info.st_mode)) {
        // A folder's write permission would stop the owner creating files in it, unlike the
        // platform's read-only folders.
        return (attributes & FILE_ATTRIBUTE_READONLY) ? Fail(ERROR_ACCESS_DENIED) : Succeed();
    }
    UniqueFd fd = OpenResolved(path, O_RDONLY);
    if (!fd.Valid()) return Fail(ErrorFromErrno(errno));
    mode_t mode = path.info.st_mode & 07777;
    // Read-only clears the write bits of owner, group and others; the reverse gives back only the
    // owner's. A file of mode 0664 becomes 0444 and then 0644.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (::fchmod(fd.Get(), mode) != 0) return Fail(ErrorFromErrno(errno));
    return Succeed();
}
