#include "common/file_replace.h"

#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr WCHAR kNewFileSuffix[] = u"~new";
constexpr WCHAR kOldFileSuffix[] = u"~old";

// path + suffix, or false when it does not fit a path.
bool SuffixedPath(LPCWSTR path, LPCWSTR suffix, WCHAR (&out)[MAX_PATH]) {
    const int length = lstrlenW(path);
    if (length + lstrlenW(suffix) >= MAX_PATH) return false;
    lstrcpyW(out, path);
    lstrcatW(out, suffix);
    return true;
}

bool WriteAll(HANDLE file, const char* bytes, int32_t size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, bytes, DWORD(size), &written, nullptr) || written == 0 ||
            written > DWORD(size)) {
            return false;
        }
        bytes += written;
        size -= int32_t(written);
    }
    return true;
}

// Moves the new file over the target, keeping the old one until the move succeeded. The
// platform's MoveFileW refuses an existing target, so the old file steps aside first; at every
// moment either the target or its "~old" copy holds the previous content.
bool ReplaceFile(LPCWSTR target, LPCWSTR newFile) {
    if (GetFileAttributesW(target) == INVALID_FILE_ATTRIBUTES) return MoveFileW(newFile, target) != 0;
    WCHAR oldFile[MAX_PATH];
    if (!SuffixedPath(target, kOldFileSuffix, oldFile)) return false;
    DeleteFileW(oldFile);
    if (!MoveFileW(target, oldFile)) return false;
    if (!MoveFileW(newFile, target)) {
        MoveFileW(oldFile, target);
        return false;
    }
    DeleteFileW(oldFile);
    return true;
}

}  // namespace

void RecoverReplacedFile(LPCWSTR path) {
    WCHAR oldFile[MAX_PATH];
    if (!path || !SuffixedPath(path, kOldFileSuffix, oldFile)) return;
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(oldFile) != INVALID_FILE_ATTRIBUTES) {
        MoveFileW(oldFile, path);
    }
}

BOOL WriteFileReplacing(LPCWSTR path, const char* bytes, int32_t size) {
    const IDvReplacedFile file{path, bytes, size};
    return WriteFilesReplacing(&file, 1);
}

BOOL WriteFilesReplacing(const IDvReplacedFile* files, int32_t count) {
    constexpr int32_t kMaxFiles = 8;
    if (!files || count < 1 || count > kMaxFiles) return FALSE;
    WCHAR newFiles[kMaxFiles][MAX_PATH];
    int32_t made = 0;  // temporary files created so far
    bool ok = true;
    while (ok && made < count) {
        const IDvReplacedFile& f = files[made];
        if (!f.path || f.size < 0 || !SuffixedPath(f.path, kNewFileSuffix, newFiles[made])) break;
        RecoverReplacedFile(f.path);
        HANDLE file = CreateFileW(newFiles[made], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) break;
        ++made;
        ok = WriteAll(file, f.bytes, f.size) && FlushFileBuffers(file);
        ok = CloseHandle(file) && ok;
    }
    int32_t replaced = 0;
    if (ok && made == count) {
        while (replaced < count && ReplaceFile(files[replaced].path, newFiles[replaced])) ++replaced;
    }
    for (int32_t i = replaced; i < made; ++i) DeleteFileW(newFiles[i]);
    return replaced == count;
}
