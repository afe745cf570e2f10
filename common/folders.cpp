// Folder creation along a path, and folder listings by extension.
#include "common/file_utils.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Any existing entry passes, even a file; creating a folder beneath a file then fails at the next
// step.
bool EnsureFolder(LPCWSTR path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES || CreateDirectoryW(path, nullptr);
}

bool IsFile(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The length of the name without its last extension, or -1 when the only dot starts the name
// or there is none.
int StemLength(LPCWSTR name) {
    int dot = -1;
    for (int i = 0; name[i]; ++i) {
        if (name[i] == u'.') dot = i;
    }
    // "a.b.txt" gives 3, the last dot; ".txt" has its dot at 0 and gives -1, so a stem is never
    // empty.
    return dot > 0 ? dot : -1;
}

}  // namespace

// Returns 0 for an empty path or a failure, the attributes when the path already exists, and 1
// when it was created. The buffer must be writable: the path is cut at each backslash in turn and
// restored. For "\a\b" the loop makes "\a" at i = 2 and "\a\b" at i = 4. Starting at 1 keeps the
// leading backslash from counting as a folder.
DWORD CreateFolderPath(LPWSTR path) {
    if (!path || !path[0]) return 0;
    const DWORD existing = GetFileAttributesW(path);
    if (existing != INVALID_FILE_ATTRIBUTES) return existing;
    int end = lstrlenW(path);
    while (end > 0 && path[end - 1] == u'\\') --end;
    bool created = true;
    for (int i = 1; i <= end; ++i) {
        if (i < end && path[i] != u'\\') continue;
        if (path[i - 1] == u'\\') continue;  // a run of backslashes
        const WCHAR saved = path[i];
        path[i] = 0;
        // Only the last result counts, because a missing parent makes every deeper step fail as
        // well.
        created = EnsureFolder(path);
        path[i] = saved;
    }
    return created ? 1 : 0;
}

// Case is ignored and the extension includes its dot: "Note.TXT" with ".txt" gives 4, the length
// of "Note".
int32_t MatchExtension(LPCWSTR name, LPCWSTR extension) {
    if (!name || !extension) return -1;
    const int stem = StemLength(name);
    if (stem < 0 || lstrcmpiW(name + stem, extension) != 0) return -1;
    return stem;
}

// Replaces the contents of `out`. With ".txt", "note.txt" is listed as "note"; with a null
// extension names stay whole. `paired` keeps a file only if another file in the folder bears its
// name without the extension, so "note.txt" needs "note" beside it.
int32_t ListFiles(IDvStringArray& out, LPCWSTR folder, LPCWSTR extension, BOOL paired) {
    out.RemoveAll();
    IDvWideString prefix(folder);
    prefix.EnsureTrailingChar(u'\\');
    IDvWideString pattern;
    pattern.Assign(prefix.Text(), prefix.length);
    pattern.Append(u"*", 1);
    const LPCWSTR suffix = extension ? extension : u".*";
    pattern.Append(suffix, lstrlenW(suffix));

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.Text(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    IDvWideString companion;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        found.cFileName[MAX_PATH - 1] = 0;
        LPCWSTR name = found.cFileName;
        const int stem = StemLength(name);
        if (paired) {
            if (stem < 0) continue;
            companion.Assign(prefix.Text(), prefix.length);
            companion.Append(name, stem);
            if (companion.length > MAX_PATH - 1 || !IsFile(companion.Text())) continue;
        } else if (extension && stem < 0) {
            continue;
        }
        if (extension) {
            companion.Assign(name, stem);
            out.Add(companion.Text());
        } else {
            out.Add(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return out.count;
}

bool IsFolderPath(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    // The first test is needed: INVALID_FILE_ATTRIBUTES has all bits set, so a missing path would
    // otherwise pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
