// One path through the shell's file operation, as the file views run it.
#pragma once

#include "platform/shell.h"

// The shell's operation (FO_MOVE, FO_COPY, FO_DELETE, FO_RENAME) on `from`, to `to` (null for a
// delete), each passed as a list of one path. 1 when it was done; 0 when it failed or the user
// refused a question it asked (the last error then tells which).
BOOL RunShellFileOperation(HWND owner, LPCWSTR from, LPCWSTR to, UINT operation, FILEOP_FLAGS flags);

// A name the user typed for an entry of a folder: true when it is one plain entry
// (IsPlainFileName). Otherwise the invalid-character text is shown (owned by `owner`) and the
// last error is ERROR_INVALID_NAME.
bool CheckNewFileName(HWND owner, LPCWSTR name);
