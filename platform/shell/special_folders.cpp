// SHGetSpecialFolderPath: the device's fixed folders.
#include <string_view>

#include "platform/files.h"
#include "platform/shell.h"

namespace {

struct SpecialFolder {
    int id;
    // Each path starts with a backslash and has none at its end; CreateFolders relies on both when
    // it cuts the path into prefixes.
    std::u16string_view path;
};

constexpr SpecialFolder kSpecialFolders[] = {
    {CSIDL_PERSONAL, u"\\My Documents"},
    {CSIDL_WINDOWS, u"\\Windows"},
    {CSIDL_PROGRAM_FILES, u"\\Program Files"},
    {CSIDL_STARTMENU, u"\\Windows\\Start Menu"},
    {CSIDL_PROGRAMS, u"\\Windows\\Start Menu\\Programs"},
    {CSIDL_STARTUP, u"\\Windows\\StartUp"},
    {CSIDL_APPDATA, u"\\Application Data"},
};

bool IsFolder(const std::u16string& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes every missing folder of `path`, the root's children first.
bool CreateFolders(std::u16string_view path) {
    // Starting at 1 skips the leading backslash. "\Windows\Start Menu\Programs" gives "\Windows",
    // then "\Windows\Start Menu", then the whole path, when `end` is npos. Parents must come first
    // because CreateDirectoryW makes a single level.
    for (size_t end = path.find(u'\\', 1);; end = path.find(u'\\', end + 1)) {
        std::u16string prefix(path.substr(0, end));
        if (!IsFolder(prefix) && !CreateDirectoryW(prefix.c_str(), nullptr)) return false;
        if (end == std::u16string_view::npos) return true;
    }
}

}  // namespace

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int folder, BOOL create) {
    const SpecialFolder* found = nullptr;
    for (const SpecialFolder& entry : kSpecialFolders) {
        if (entry.id == folder) found = &entry;
    }
    if (!path || !found) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string text(found->path);
    if (!IsFolder(text)) {
        if (!create) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        if (!CreateFolders(text)) return FALSE;
    }
    // copy() writes no terminator, so the next line adds it. No buffer length is passed in: the
    // caller must have room for the longest entry, 28 characters and the NUL.
    text.copy(path, text.size());
    path[text.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
