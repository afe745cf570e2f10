/*
 * Maps host error numbers to platform ones through a single switch. Several host errors share one
 * result, so the mapping cannot be reversed, and callers that need a finer answer test errno
 * before they call it.
 */
#include "platform/files/host_error.h"

#include <cerrno>

#include "platform/errors.h"

namespace platform::files {

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            // ENOTDIR means that a parent in the path is not a folder, so the path is at fault and
            // not the last name.
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EXDEV:  // a link that leads outside the device root
        case ELOOP:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EBUSY:
            return ERROR_BUSY;
        // Unlisted errors still give a failure code, never ERROR_SUCCESS.
        default:
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace platform::files
