/*
 * Cuts one path out of a command line and, when given an extension, tests it on disk as typed and
 * then completed.
 */
#include "app/command_argument.h"

#include "platform/files.h"

bool IsExistingFile(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ParseCommandArgument(IDvWideString* argument, LPCWSTR line, LPCWSTR extension) {
    argument->Assign(nullptr, 0);
    if (!line || !line[0]) return false;
    const WCHAR* start = line;
    while (*start && *start <= u' ') ++start;
    if (*start == u'"') {
        ++start;
        const WCHAR* end = start;
        while (*end && *end != u'"') ++end;
        argument->Assign(start, int32_t(end - start));
    } else {
        argument->Assign(start, -1);
    }
    if (!extension) return true;
    if (IsExistingFile(argument->Text())) return true;
    // Kept so that a failed second try can be undone: "a" is tested as "a.pel" and cut back to
    // "a".
    const int32_t length = argument->length;
    argument->Append(extension, int32_t(std::char_traits<WCHAR>::length(extension)));
    if (IsExistingFile(argument->Text())) return true;
    argument->SetLength(length);
    return false;
}
