// Writing a whole file without ever damaging the one it replaces: the bytes go to a temporary
// file beside it, which takes the old file's place only once every byte was written.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Nonzero on success. On failure the temporary file is deleted and the old file, if any, is
// left exactly as it was.
BOOL WriteFileReplacing(LPCWSTR path, const char* bytes, int32_t size);

struct IDvReplacedFile {
    LPCWSTR path;
    const char* bytes;
    int32_t size;
};
// Several files that belong together: every temporary file is written before the first one
// replaces its file, so a write that fails leaves all of them as they were. Nonzero on success.
BOOL WriteFilesReplacing(const IDvReplacedFile* files, int32_t count);

// A replacing write that was cut off between its two moves leaves the previous content only in
// the "~old" copy; this puts it back when the file itself is missing. Readers of files written
// with WriteFileReplacing call it before they open the file.
void RecoverReplacedFile(LPCWSTR path);
