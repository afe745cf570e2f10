// Loading and saving the settings document. A save never damages the file it replaces.
#include "common/file_replace.h"
#include "common/xml_document.h"
#include "platform/files.h"

// Clears the document first, so a failed open or read leaves it empty. Content is judged by Parse,
// which sets `complete`.
BOOL IDvXmlDocument::Load(LPCWSTR path) {
    Clear();
    RecoverReplacedFile(path);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    IDvByteString bytes;
    // The cap also keeps the int32_t casts below exact; a nonzero high half means 4 GB or more.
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
    // The length is what was read, not the size asked for earlier.
    bytes.SetLength(int32_t(total));
    Parse(bytes.Text(), size_t(bytes.length));
    return TRUE;
}

BOOL IDvXmlDocument::Save(LPCWSTR path) const {
    IDvByteString bytes;
    // The whole text is built in memory first, so a failure here returns before the target is
    // touched.
    if (!path || !Serialize(bytes)) return FALSE;
    return WriteFileReplacing(path, bytes.Text(), bytes.length);
}
