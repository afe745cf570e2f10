// Loading and saving the settings document. A save never damages the file it replaces: the
// document goes to a temporary file beside it, which replaces the old file only once every
// byte was written.
#include "common/xml_document.h"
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

// Moves the new file over the target, keeping the old one until the move succeeded.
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

BOOL IDvXmlDocument::Load(LPCWSTR path) {
    Clear();
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    IDvByteString bytes;
    bool ok = size != INVALID_FILE_SIZE && sizeHigh == 0 && size <= kMaxXmlFileSize;
    if (ok && !bytes.GetBuffer(int32_t(size))) ok = false;
    DWORD total = 0;
    while (ok && total < size) {
        DWORD read = 0;
        if (!ReadFile(file, bytes.data + total, size - total, &read, nullptr)) ok = false;
        if (read == 0) break;  // the file became shorter
        total += read;
    }
    CloseHandle(file);
    if (!ok) return FALSE;
    bytes.SetLength(int32_t(total));
    Parse(bytes.Text(), size_t(bytes.length));
    return TRUE;
}

BOOL IDvXmlDocument::Save(LPCWSTR path) const {
    IDvByteString bytes;
    WCHAR newFile[MAX_PATH];
    if (!path || !Serialize(bytes) || !SuffixedPath(path, kNewFileSuffix, newFile)) return FALSE;
    HANDLE file =
        CreateFileW(newFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    bool ok = WriteAll(file, bytes.Text(), bytes.length) && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    if (!ok || !ReplaceFile(path, newFile)) {
        DeleteFileW(newFile);
        return FALSE;
    }
    return TRUE;
}
