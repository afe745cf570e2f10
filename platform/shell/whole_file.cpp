/*
 * Loads a file with one read into a vector sized beforehand; after a successful open, success and
 * failure alike reach the single CloseHandle.
 */
#include "platform/shell/whole_file.h"

#include "platform/files.h"

namespace platform::shell {

DWORD ReadWholeFile(LPCWSTR path, DWORD maxBytes, std::vector<BYTE>* bytes) {
    bytes->clear();
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD high = 0;
    // INVALID_FILE_SIZE can also be the low half of a real size, so only the last error, cleared
    // beforehand, tells a failure from it.
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetFileSize(file, &high);
    DWORD error = size == INVALID_FILE_SIZE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_SUCCESS && (high != 0 || size > maxBytes)) error = ERROR_INVALID_DATA;
    if (error == ERROR_SUCCESS) {
        bytes->resize(size);
        DWORD got = 0;
        if (!ReadFile(file, bytes->data(), size, &got, nullptr)) error = GetLastError();
        // Keeps only the bytes that were really read.
        bytes->resize(got);
    }
    CloseHandle(file);
    return error;
}

}  // namespace platform::shell
