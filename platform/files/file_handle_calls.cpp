// CreateFileW and the calls on an open file handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/files/device_path.h"
#include "platform/files/file_object.h"
#include "platform/files/file_time.h"
#include "platform/files/host_error.h"
#include "platform/files/share_lock.h"
#include "platform/files/stream_device.h"

namespace platform::files {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
// Cleared from kNewFileMode for a file created read-only: 0666 becomes 0444.
constexpr mode_t kWriteBits = 0222;
constexpr int kCreateAttempts = 3;  // a racing creator or deleter makes a case re-resolve

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

BOOL FailBool(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

// The returned pointer shares ownership, so the descriptor stays open while a call uses it, even
// if the handle is closed meanwhile. ReadFile and WriteFile look for a StreamDevice first, because
// a miss here already sets the error.
std::shared_ptr<DeviceFile> LookupFile(HANDLE handle) {
    std::shared_ptr<DeviceFile> file = LookupHandleAs<DeviceFile>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

}  // namespace platform::files

using namespace platform::files;

// Resolves the name, opens or creates the host file, takes the sharing locks, truncates if asked,
// and only then makes a handle. Until InsertHandle the descriptor belongs to the local UniqueFd,
// so an early return closes it.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void*, DWORD creation, DWORD flags, HANDLE) {
    if (!name) return Fail(ERROR_INVALID_PARAMETER);
    // Device names branch off before the creation value is checked, so OpenStreamDevice receives
    // it as the caller gave it.
    if (IsStreamDeviceName(name)) return OpenStreamDevice(name, access, shareMode, creation, flags);
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);
    bool writes = access & GENERIC_WRITE;
    if (creation == TRUNCATE_EXISTING && !writes) return Fail(ERROR_INVALID_PARAMETER);
    bool truncates = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
    // Truncation needs a writable descriptor even when the caller did not ask for GENERIC_WRITE.
    // The descriptor can thus allow more than the handle does, and the later calls go by Access()
    // instead.
    int openFlags = (writes || truncates) ? O_RDWR : O_RDONLY;
    if (flags & FILE_FLAG_WRITE_THROUGH) openFlags |= O_DSYNC;

    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        ResolvedPath path;
        if (DWORD error = ResolveDevicePath(name, NameUse::Plain, &path)) return Fail(error);
        if (path.exists && S_ISDIR(path.info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        if (!path.exists && (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING)) {
            return Fail(ERROR_FILE_NOT_FOUND);
        }
        if (path.exists && creation == CREATE_NEW) return Fail(ERROR_FILE_EXISTS);
        if (path.ReadOnly() && (writes || truncates || !path.exists)) return Fail(ERROR_ACCESS_DENIED);
        // The read-only attribute holds for every caller, root included.
        if (path.exists && (writes || truncates) && !(path.info.st_mode & S_IWUSR))
            return Fail(ERROR_ACCESS_DENIED);

        UniqueFd fd;
        if (path.exists) {
            fd = OpenResolved(path, openFlags);
        } else {
            mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? (kNewFileMode & ~kWriteBits) : kNewFileMode;
            // O_EXCL makes the open fail if the file has appeared since it was resolved, so a file
            // created by someone else is not taken for a new one. A read-only mode does not hinder
            // this descriptor; it counts for later opens.
            fd = OpenResolved(path, O_RDWR | O_CREAT | O_EXCL | (openFlags & O_DSYNC), mode);
        }
        if (!fd.Valid()) {
            int error = errno;
            // The file appeared or vanished after it was resolved, so the next round decides again
            // from the new state. With OPEN_EXISTING, a vanished file then ends as
            // ERROR_FILE_NOT_FOUND. For CREATE_NEW an existing file is already the final answer.
            if ((error == EEXIST || error == ENOENT) && creation != CREATE_NEW) continue;
            return Fail(error == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(error));
        }
        {
            ShareDecision decision;
            if (DWORD error = AcquireShareLocks(fd.Get(), access, shareMode)) return Fail(error);
        }
        // Truncation waits until the sharing locks are held; O_TRUNC in the open would empty a
        // file that another handle refuses to share.
        if (path.exists && truncates && ::ftruncate(fd.Get(), 0) != 0) return Fail(ErrorFromErrno(errno));
        HANDLE handle = platform::InsertHandle(std::make_shared<DeviceFile>(std::move(fd), access));
        bool existed = path.exists && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS);
        // The call succeeds either way; the last error tells the caller of CREATE_ALWAYS or
        // OPEN_ALWAYS whether the file was there before.
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return handle;
    }
    // Reached when each attempt met a file that appeared or vanished between resolving and
    // opening.
    return Fail(ERROR_ACCESS_DENIED);
}

// Reads until the buffer is full or the file ends. The end of the file is a success with a short
// count, or with zero, which is how CopyFileW knows it is done.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped) {
    if (read) *read = 0;
    if (auto device = platform::LookupHandleAs<StreamDevice>(file)) {
        if (overlapped || (!buffer && toRead)) return FailBool(ERROR_INVALID_PARAMETER);
        DWORD done = 0;
        BOOL ok = device->Read(buffer, toRead, &done);
        if (read) *read = done;
        return ok;
    }
    std::shared_ptr<DeviceFile> object = LookupFile(file);
    if (!object) return FALSE;
    if (overlapped || (!buffer && toRead)) return FailBool(ERROR_INVALID_PARAMETER);
    // The host would not refuse this read: a handle opened for writing alone has an O_RDWR
    // descriptor.
    if (!(object->Access() & GENERIC_READ)) return FailBool(ERROR_ACCESS_DENIED);
    DWORD done = 0;
    // A host read may return less than asked. With 60 bytes left and 100 wanted, the first read
    // gives 60, the second 0, and the call returns TRUE with a count of 60.
    while (done < toRead) {
        ssize_t n = ::read(object->Fd(), static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes read before the error have already moved the file position, so the caller is
            // told how many there were.
            if (read) *read = done;
            return FailBool(ErrorFromErrno(errno));
        }
        if (n == 0) break;
        done += DWORD(n);
    }
    if (read) *read = done;
    return TRUE;
}

// TRUE for a file means that all the bytes were written, because short host writes are continued.
// On an error the count says how much went out before it.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped) {
    if (written) *written = 0;
    if (auto device = platform::LookupHandleAs<StreamDevice>(file)) {
        if (overlapped || (!buffer && toWrite)) return FailBool(ERROR_INVALID_PARAMETER);
        DWORD done = 0;
        BOOL ok = device->Write(buffer, toWrite, &done);
        if (written) *written = done;
        return ok;
    }
    std::shared_ptr<DeviceFile> object = LookupFile(file);
    if (!object) return FALSE;
    if (overlapped || (!buffer && toWrite)) return FailBool(ERROR_INVALID_PARAMETER);
    // Needed because CREATE_ALWAYS without GENERIC_WRITE still leaves a writable descriptor behind
    // the handle.
    if (!(object->Access() & GENERIC_WRITE)) return FailBool(ERROR_ACCESS_DENIED);
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(object->Fd(), static_cast<const char*>(buffer) + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written) *written = done;
            return FailBool(ErrorFromErrno(errno));
        }
        done += DWORD(n);
    }
    if (written) *written = done;
    return TRUE;
}

// Works out the absolute target first and seeks once with SEEK_SET, so a rejected distance leaves
// the position where it was.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    std::shared_ptr<DeviceFile> object = LookupFile(file);
    if (!object) return INVALID_SET_FILE_POINTER;
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part, the two halves form one signed 64-bit distance: high -1 and low -10 give
    // -10. Without it, the 32-bit distance keeps its own sign. Both halves go through uint32_t, or
    // a negative low part would spread its sign over the high one.
    int64_t offset =
        distanceHigh ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance)) : distance;
    int64_t base = 0;
    if (whence == SEEK_CUR) base = ::lseek(object->Fd(), 0, SEEK_CUR);
    if (whence == SEEK_END) {
        struct stat info;
        base = ::fstat(object->Fd(), &info) == 0 ? info.st_size : -1;
    }
    if (base < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    // Rejects a target before the start of the file and a sum beyond INT64_MAX. The second test
    // subtracts instead of adding, since the addition itself would overflow.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    off_t position = ::lseek(object->Fd(), off_t(base + offset), SEEK_SET);
    if (position < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = LONG(uint64_t(position) >> 32);
    SetLastError(ERROR_SUCCESS);  // tells a low part of 0xFFFFFFFF from a failure
    return DWORD(uint64_t(position));
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    std::shared_ptr<DeviceFile> object = LookupFile(file);
    if (!object) return INVALID_FILE_SIZE;
    struct stat info;
    if (::fstat(object->Fd(), &info) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    if (sizeHigh) *sizeHigh = DWORD(uint64_t(info.st_size) >> 32);
    // A size whose low part is 0xFFFFFFFF equals INVALID_FILE_SIZE; the cleared last error tells
    // it from a failure.
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(info.st_size));
}

// Makes the current file position the new length. At position 500, a 200-byte file grows to 500
// bytes with zeros in the gap, and an 800-byte file loses its last 300.
BOOL SetEndOfFile(HANDLE file) {
    std::shared_ptr<DeviceFile> object = LookupFile(file);
    if (!object) return FALSE;
    if (!(object->Access() & GENERIC_WRITE)) return FailBool(ERROR_ACCESS_DENIED);
    off_t position = ::lseek(object->Fd(), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(object->Fd(), position) != 0) return FailBool(ErrorFromErrno(errno));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    std::shared_ptr<DeviceFile> object = LookupFile(file);
    if (!object) return FALSE;
    if (!(object->Access() & GENERIC_WRITE)) return FailBool(ERROR_ACCESS_DENIED);
    if (::fsync(object->Fd()) != 0) return FailBool(ErrorFromErrno(errno));
    return TRUE;
}

// Not every host file system keeps a birth time, so the creation time is the last write time,
// here and in searches alike.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    std::shared_ptr<DeviceFile> object = LookupFile(file);
    if (!object) return FALSE;
    struct stat info;
    if (::fstat(object->Fd(), &info) != 0) return FailBool(ErrorFromErrno(errno));
    // Null outputs are skipped; CopyFileW asks for the last write time alone.
    if (creation) *creation = FileTimeFromTimespec(info.st_mtim);
    if (lastAccess) *lastAccess = FileTimeFromTimespec(info.st_atim);
    if (lastWrite) *lastWrite = FileTimeFromTimespec(info.st_mtim);
    return TRUE;
}

// The creation time follows the last write time (see GetFileTime): a separate one is not kept.
BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
    std::shared_ptr<DeviceFile> object = LookupFile(file);
    if (!object) return FALSE;
    if (!(object->Access() & GENERIC_WRITE)) return FailBool(ERROR_ACCESS_DENIED);
    timespec times[2];
    // UTIME_OMIT in the nanosecond field makes futimens leave that time stamp unchanged, so a null
    // argument does not reset it.
    times[0] = lastAccess ? TimespecFromFileTime(*lastAccess) : timespec{0, UTIME_OMIT};
    times[1] = lastWrite ? TimespecFromFileTime(*lastWrite) : timespec{0, UTIME_OMIT};
    if (::futimens(object->Fd(), times) != 0) return FailBool(ErrorFromErrno(errno));
    return TRUE;
}
