/*
 * Works out where the program's data lives and creates the folders as a side effect of asking for
 * their paths. The home comes from the registry or a system folder, is checked and shortened by
 * ValidateHomeFolder, and is afterwards read from options.homePath by BuildDataPath, which adds
 * the product folder and a data folder name. Saving writes the registry value alone, so an options
 * object in memory keeps its old home until its homePath is set again.
 */
#include "app/settings/data_home.h"

#include <string>
#include <string_view>

#include "common/application_key.h"
#include "common/file_utils.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/user.h"

namespace {

// By DataFolder, from DATA_OPTIONS on.
constexpr std::u16string_view kFolderNames[] = {
    u"options",   u"address.book", u"colormap", u"keymap",    u"macro",   u"sound",
    u"quillnest", u"sound",        u"ssh",      u"ssh\\keys", u"ssh\\pf",
};

constexpr WCHAR kFolderAccessText[] =
    u"Retrieving file list failed.\n(Invalid folder path or insufficient access rights.)";
constexpr WCHAR kFolderAccessPathText[] = u"Invalid folder path or insufficient access rights.";
constexpr int kCaptionUnits = 128;

void AppendView(IDvWideString& out, std::u16string_view text) {
    out.Append(text.data(), int32_t(text.size()));
}

// An empty path returns 0 without touching the file system; otherwise the result is whatever
// CreateFolderPath reports.
DWORD CreateFolders(IDvWideString& path) {
    if (path.length == 0) return 0;
    return CreateFolderPath(path.data);
}

}  // namespace

DWORD BuildDataPath(const IDvOptions& options, int type, IDvWideString& out) {
    out.Assign(options.homePath.Text(), options.homePath.length);
    if (type >= DATA_OPTIONS) {
        AppendView(out, u"\\Pelicanterm\\");
        // DATA_SSH (10) takes kFolderNames[8] and gives home\Pelicanterm\ssh. A type above
        // DATA_SSH_PF fails this test, so the table is not read past its end and the path stops at
        // the product folder.
        if (type <= DATA_SSH_PF) AppendView(out, kFolderNames[type - DATA_OPTIONS]);
    } else if (type == DATA_PRODUCT) {
        AppendView(out, u"\\Pelicanterm");
    }
    return CreateFolders(out);
}

void GetSshFolderPath(const IDvOptions& options, LPWSTR buffer, int units) {
    if (units <= 0) return;
    IDvWideString path;
    BuildDataPath(options, DATA_SSH, path);
    path.EnsureTrailingChar(u'\\');
    // One unit is kept for the terminator: with units = 10 at most 9 characters are copied. The
    // backslash is added before the cut, so a path that is too long can end without it.
    const int n = path.length < units - 1 ? path.length : units - 1;
    for (int i = 0; i < n; ++i) buffer[i] = path.data[i];
    buffer[n] = 0;
}

void GetDefaultHomeFolder(IDvWideString& out) {
    out.Assign(nullptr, 0);
    WCHAR folder[MAX_PATH] = {};
    if (SHGetSpecialFolderPath(nullptr, folder, CSIDL_PERSONAL, TRUE) && folder[0]) {
        out.Assign(folder, -1);
        return;
    }
    WCHAR module[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // A result of MAX_PATH means the module path was cut, so it is refused and out stays empty
    // rather than naming a wrong folder.
    if (length == 0 || length >= MAX_PATH) return;
    const std::u16string_view path(module, length);
    const size_t slash = path.rfind(u'\\');
    // Keeps the folder part without its last backslash, since BuildDataPath begins what it appends
    // with one.
    out.Assign(module, slash == std::u16string_view::npos ? 0 : int32_t(slash));
}

void LoadHomeFolderPath(IDvWideString& out) {
    out.Assign(nullptr, 0);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        WCHAR buffer[MAX_PATH];
        DWORD type = 0;
        DWORD size = sizeof buffer;
        if (RegQueryValueExW(key, kHomeFolderPathValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            // At most MAX_PATH - 1 characters; a value stored without its NUL keeps its last one.
            int32_t units = int32_t(size / sizeof(WCHAR));
            // A value of 260 units without a NUL fills the buffer completely; the cap brings it
            // down to 259. A value stored with its NUL loses just that NUL in the next step.
            if (units > MAX_PATH - 1) units = MAX_PATH - 1;
            if (units > 0 && buffer[units - 1] == 0) --units;
            out.Assign(buffer, units);
            out.SetLength(-1);  // an embedded NUL ends the text
        }
        RegCloseKey(key);
    }
    if (out.length == 0) GetDefaultHomeFolder(out);
}

void SaveHomeFolderPath(LPCWSTR path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    if (path && path[0]) {
        // The registry counts bytes and includes the terminator: the four characters of D:\x make
        // 5 units, stored as 10 bytes.
        const size_t units = std::char_traits<WCHAR>::length(path) + 1;
        RegSetValueExW(key, kHomeFolderPathValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                       DWORD(units * sizeof(WCHAR)));
    } else {
        // With the value gone, the next LoadHomeFolderPath falls back to the default folder.
        RegDeleteValueW(key, kHomeFolderPathValue);
    }
    RegCloseKey(key);
}

bool ValidateHomeFolder(IDvWideString& out, LPCWSTR path) {
    out.Assign(path, -1);
    bool valid = false;
    const DWORD attributes = out.length > 0 ? GetFileAttributesW(out.Text()) : INVALID_FILE_ATTRIBUTES;
    // A file of that name is no home: its data folders could never be made.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const std::u16string_view text(out.Text(), size_t(out.length));
        const size_t slash = text.rfind(u'\\');
        const std::u16string_view last = slash == std::u16string_view::npos ? text : text.substr(slash + 1);
        // D:\Data\pelicanterm becomes D:\Data, because BuildDataPath adds the product folder
        // itself and would otherwise nest a second one inside it. A bare name without a backslash
        // has no parent to cut to and is kept.
        if (slash != std::u16string_view::npos &&
            lstrcmpiW(std::u16string(last).c_str(), kProductFolderName) == 0)
            out.SetLength(int32_t(slash));
        valid = true;
    } else {
        GetDefaultHomeFolder(out);
    }
    CreateFolders(out);
    return valid;
}

void ShowFolderAccessError(HWND owner, LPCWSTR path) {
    IDvWideString text;
    if (path) {
        text.Assign(kFolderAccessPathText, -1);
        AppendView(text, u"\n(");
        text.Append(path, int32_t(std::char_traits<WCHAR>::length(path)));
        AppendView(text, u")");
    } else {
        text.Assign(kFolderAccessText, -1);
    }
    WCHAR caption[kCaptionUnits + 1] = {};
    // A missing owner, or one whose title is empty or unreadable, gets the program name as the
    // caption instead.
    if (!owner || GetWindowTextW(owner, caption, kCaptionUnits + 1) <= 0) {
        const std::u16string_view program = u"Pelicanterm/Mobile";
        program.copy(caption, program.size());
        caption[program.size()] = 0;
    }
    MessageBoxW(owner, text.Text(), caption, MB_OK | MB_ICONEXCLAMATION);
}
