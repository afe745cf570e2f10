// The data home: the folder under which everything the program keeps lives, its product folder
// "Pelicanterm" and the data folders below it. The chosen home is the registry value
// `HomeFolderPath`; without one it is the documents folder.
#pragma once

#include "app/settings/options.h"
#include "common/strings.h"
#include "platform/types.h"

enum DataFolder : int {
    DATA_HOME = 0,
    DATA_PRODUCT = 1,
    DATA_OPTIONS = 2,
    DATA_ADDRESS_BOOK = 3,
    DATA_COLORMAP = 4,
    DATA_KEYMAP = 5,
    DATA_MACRO = 6,
    DATA_SOUND = 7,
    DATA_QUILLNEST = 8,
    DATA_SOUND_TOO = 9,
    DATA_SSH = 10,
    DATA_SSH_KEYS = 11,
    DATA_SSH_PF = 12,
};

// REG_SZ under the application key.
constexpr LPCWSTR kHomeFolderPathValue = u"HomeFolderPath";
constexpr LPCWSTR kProductFolderName = u"Pelicanterm";

// The folder's path, created when missing; the result is the folder creation's.
DWORD BuildDataPath(const IDvOptions& options, int type, IDvWideString& out);
// The ssh folder with a trailing backslash, cut to fit the buffer of `units` units.
void GetSshFolderPath(const IDvOptions& options, LPWSTR buffer, int units);

// The stored home folder, or the default folder when the value is missing, empty or no text.
void LoadHomeFolderPath(IDvWideString& out);
// Stores a non-empty path; an empty one removes the value.
void SaveHomeFolderPath(LPCWSTR path);
// out = the path when it exists (a last component "Pelicanterm", any case, is cut off: the home
// is its parent), else the default folder; the folder is created either way. True for the
// path, false for the default.
bool ValidateHomeFolder(IDvWideString& out, LPCWSTR path);
// The documents folder, or the program's own folder when there is none.
void GetDefaultHomeFolder(IDvWideString& out);

// The folder-access message box; with a path, the path in parentheses.
void ShowFolderAccessError(HWND owner, LPCWSTR path);
