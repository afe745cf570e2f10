// The device file system: the CE name space ("\" is the root, no drive letters) over one host
// folder, the device root. Names are case-insensitive and case-preserving; nothing outside the
// device root can be reached.
//
// Names: '\' and '/' both separate components, runs of them count as one, and a path without a
// leading separator starts at the root. A path of MAX_PATH units or more fails with
// ERROR_FILENAME_EXCED_RANGE; a component "." or "..", or one holding < > : " | ? * or a
// control character (wildcards are allowed in the last component of a find pattern), fails
// with ERROR_INVALID_NAME. A missing leaf gives ERROR_FILE_NOT_FOUND and a missing folder on
// the way ERROR_PATH_NOT_FOUND. Symbolic links are followed while they stay inside the device
// root; one that leads outside it (or is absolute) gives ERROR_ACCESS_DENIED.
//
// "\Program Files" holds only "Pelicanterm", the host folder of the running executable,
// read-only: an executable "X" there is also named "X.exe".
//
// Attributes: folders are FILE_ATTRIBUTE_DIRECTORY (storage cards also
// FILE_ATTRIBUTE_TEMPORARY); a file is FILE_ATTRIBUTE_READONLY when its owner may not write it
// (refused to every writer, also to the host's superuser); a name starting with '.' is
// FILE_ATTRIBUTE_HIDDEN; otherwise FILE_ATTRIBUTE_NORMAL. SetFileAttributesW keeps only the
// read-only attribute of files.
//
// Sharing modes hold between all handles of all processes that use the same device root. A
// file that some handle opened without FILE_SHARE_DELETE is neither deleted nor renamed
// (ERROR_SHARING_VIOLATION).
#pragma once

#include "platform/kernel.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_INROM = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY_CARD = FILE_ATTRIBUTE_TEMPORARY;  // a storage card folder
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[MAX_PATH];
};

// COMn: names open serial ports (platform/comm.h); every other name is a device path.
// CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed with ERROR_ALREADY_EXISTS as the
// last error; CREATE_NEW on one fails with ERROR_FILE_EXISTS.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void* security, DWORD creation, DWORD flags,
                   HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);

BOOL DeleteFileW(LPCWSTR name);
// Fails with ERROR_ALREADY_EXISTS when the target exists (a change of case only is a rename).
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
BOOL CreateDirectoryW(LPCWSTR name, void* security);
BOOL RemoveDirectoryW(LPCWSTR name);
DWORD GetFileAttributesW(LPCWSTR name);
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);

// "*" and "?" wildcards with the platform's rules ("*.*" matches every name). The matches are
// taken when the search starts, in case-insensitive name order; none gives
// ERROR_FILE_NOT_FOUND. FindExSearchLimitToDirectories returns folders only.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);

enum FINDEX_INFO_LEVELS { FindExInfoStandard = 0 };
enum FINDEX_SEARCH_OPS { FindExSearchNameMatch = 0, FindExSearchLimitToDirectories = 1 };
HANDLE FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, void* data, FINDEX_SEARCH_OPS search,
                        void* filter, DWORD flags);

// Storage cards: top-level folders of the device root marked as cards: those named by the
// REG_MULTI_SZ value `StorageCards` of HKEY_LOCAL_MACHINE platform::kDeviceConfigKey, else
// "\Storage Card". Only the folders present are found (none: ERROR_NO_MORE_FILES).
HANDLE FindFirstFlashCard(WIN32_FIND_DATAW* data);
BOOL FindNextFlashCard(HANDLE search, WIN32_FIND_DATAW* data);

namespace platform {
// Host path of the device root folder (created with its standard folders on first use, not
// again once removed).
const char* DeviceRootHostPath();
// Points the layer at another device root (tests give each case its own). Not thread-safe
// against file calls in progress.
void SetDeviceRoot(const char* hostPath);
}  // namespace platform
